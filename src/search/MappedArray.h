#pragma once

#include <cstddef>
#include <memory>
#include <stdexcept>
#include <type_traits>
#include <utility>
#include <vector>

// The elements of a result kept long (a list's rows): in a vector on the heap, or read from a
// TextFile's mapping, where only the pages read are in memory. The first change copies mapped
// elements to the heap.
template <typename T> class MappedArray {
    static_assert(std::is_trivially_copyable_v<T>, "mapped elements are plain bytes");

public:
    MappedArray() = default;
    // Not explicit: a vector of the elements is such an array, on the heap.
    MappedArray(std::vector<T> elements) : m_heap(std::move(elements)) {}
    // `size` elements at `data`, readable for as long as a copy of `keeper` lives.
    static MappedArray mapped(const T* data, std::size_t size, const std::shared_ptr<const void>& keeper) {
        MappedArray array;
        array.m_mapped = data;
        array.m_mappedSize = size;
        array.m_keeper = keeper;
        return array;
    }

    [[nodiscard]] bool isMapped() const { return m_keeper != nullptr; }
    [[nodiscard]] std::size_t size() const { return isMapped() ? m_mappedSize : m_heap.size(); }
    [[nodiscard]] bool empty() const { return size() == 0; }
    [[nodiscard]] const T* data() const { return isMapped() ? m_mapped : m_heap.data(); }
    [[nodiscard]] const T* begin() const { return data(); }
    [[nodiscard]] const T* end() const { return data() + size(); }
    [[nodiscard]] const T& operator[](std::size_t i) const { return data()[i]; }
    [[nodiscard]] const T& at(std::size_t i) const {
        if (i >= size())
            throw std::out_of_range("MappedArray::at");
        return data()[i];
    }

    // The elements to change, on the heap from now on.
    std::vector<T>& heap() {
        if (isMapped()) {
            m_heap.assign(m_mapped, m_mapped + m_mappedSize);
            m_keeper.reset();
            m_mapped = nullptr;
            m_mappedSize = 0;
        }
        return m_heap;
    }
    void push_back(const T& element) { heap().push_back(element); }
    void pop_back() { heap().pop_back(); }
    void erase(std::size_t index) { heap().erase(heap().begin() + std::ptrdiff_t(index)); }
    void reserve(std::size_t size) { heap().reserve(size); }
    void shrink_to_fit() {
        if (!isMapped())
            m_heap.shrink_to_fit();
    }
    void clear() { *this = MappedArray(); }

private:
    std::vector<T> m_heap;
    const T* m_mapped = nullptr;
    std::size_t m_mappedSize = 0;
    std::shared_ptr<const void> m_keeper;
};
