#pragma once

#include "base/Failure.h"
#include "search/TextFile.h"

#include <QByteArray>
#include <QString>

#include <cstring>
#include <memory>
#include <optional>
#include <utility>

namespace SpillingDetail {

inline void releaseRoom(QByteArray& bytes) {
    bytes.squeeze();
}
template <typename Sequence> void releaseRoom(Sequence& elements) {
    elements.shrink_to_fit();
}

template <typename Sequence> qsizetype byteSize(const Sequence& elements) {
    return static_cast<qsizetype>(elements.size()) * qsizetype(sizeof(typename Sequence::value_type));
}

// Puts bytes before the elements (the bytes hold whole elements).
inline void prependBytes(QByteArray& elements, const char* bytes, qint64 size) {
    elements.prepend(bytes, qsizetype(size));
}
template <typename Sequence> void prependBytes(Sequence& elements, const char* bytes, qint64 size) {
    using Element = typename Sequence::value_type;
    if (size <= 0)
        return;
    Sequence before(std::size_t(size) / sizeof(Element), Element{});
    std::memcpy(before.data(), bytes, std::size_t(size));
    elements.insert(elements.begin(), before.begin(), before.end());
}

} // namespace SpillingDetail

// Elements of a result being read, its rows, texts or titles' folds (a std::vector, QByteArray or
// std::string): on the heap, and where the reading names a folder, every 256 KiB written on to a
// TextFile there, which is mapped when the read is done. Should the disk refuse a write, what went
// to the file comes back to the heap and the read goes on there.
template <typename Sequence> class SpillingBuffer {
public:
    SpillingBuffer(Sequence& heap, QString folder) : m_heap(heap), m_folder(std::move(folder)) {}

    Sequence& heap() { return m_heap; }
    // The bytes in the file, which come before those on the heap.
    [[nodiscard]] qint64 written() const { return m_written; }

    // Between rows: a full chunk goes to the file (the heap's room is used again).
    void moveFullChunk() {
        if (m_folder.isEmpty() || SpillingDetail::byteSize(m_heap) < chunk)
            return;
        if (!m_file)
            m_file = TextFile::create(m_folder);
        if (!m_file) {
            m_folder.clear(); // no file to be had there: the heap keeps everything
            return;
        }
        if (!m_file->append(reinterpret_cast<const char*>(m_heap.data()), SpillingDetail::byteSize(m_heap))) {
            bringBack();
            return;
        }
        m_written = m_file->size();
        m_heap.resize(0);
    }

    // All the bytes mapped from the file; or nothing, and they are on the heap with no room left over.
    std::optional<TextFile::Mapping> finish() {
        if (m_file &&
            m_file->append(reinterpret_cast<const char*>(m_heap.data()), SpillingDetail::byteSize(m_heap))) {
            if (std::optional<TextFile::Mapping> mapped = m_file->map()) {
                Sequence().swap(m_heap);
                return mapped;
            }
        }
        if (m_file)
            bringBack();
        SpillingDetail::releaseRoom(m_heap);
        return std::nullopt;
    }

private:
    static constexpr qsizetype chunk = qsizetype(256) << 10;

    void bringBack() {
        std::optional<QByteArray> written = m_file->readBack();
        if (!written)
            throw Failure(QStringLiteral("данные списка не удалось прочитать из временного файла"));
        SpillingDetail::prependBytes(m_heap, written->constData(), m_written);
        m_file.reset();
        m_folder.clear();
        m_written = 0;
    }

    Sequence& m_heap;
    QString m_folder;
    std::unique_ptr<TextFile> m_file;
    qint64 m_written = 0;
};
