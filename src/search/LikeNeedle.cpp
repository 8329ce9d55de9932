/*
 * Finds a "%text%" pattern in raw UTF-8 without folding the whole title. prepare gathers every
 * code point whose fold equals the first folded letter, records their UTF-8 spellings, and keeps
 * up to four distinct last bytes of those spellings. foundIn scans the text for those bytes, 16 at
 * a time with SSE2 or one by one otherwise. At each hit, matchesAt checks that a full spelling
 * ends there and then folds the following characters one by one against the rest of the search
 * text. foundIn relies on prepare having returned true.
 */
#include "search/LikeNeedle.h"

#include <unicode/uset.h>

#include <algorithm>
#include <cstring>

bool LikeNeedle::prepare(std::u32string folded) {
    m_folded = std::move(folded);
    // front() needs a non-empty string; the header makes that a precondition of prepare.
    const char32_t first = m_folded.front();
    if (first == kReplacementCharacter)
        return false;
    USet* set = uset_openEmpty();
    uset_add(set, UChar32(first));
    // foldCodePoint turns ё into е, but ICU's case closure of е would not reach ё, so ё is added
    // before closing.
    if (first == 0x435)
        uset_add(set, 0x451);
    // Adds every case variant. For k this brings in K and the Kelvin sign U+212A.
    uset_closeOver(set, USET_CASE_INSENSITIVE);
    for (int32_t k = 0, items = uset_getItemCount(set); k < items; ++k) {
        UChar32 from = 0;
        UChar32 to = -1;
        UErrorCode status = U_ZERO_ERROR;
        // uset_getItem returns a string's length and 0 for a range. Multi-character strings cannot
        // be one spelling of a single letter, so they are skipped.
        if (uset_getItem(set, k, &from, &to, nullptr, 0, &status) != 0) // strings: not single letters
            continue;
        for (UChar32 c = from; c <= to; ++c) {
            // The closure can hold code points that fold to something other than first. Only those
            // that fold to first are spellings.
            if (foldCodePoint(char32_t(c)) != first)
                continue;
            Spelling spelling;
            spelling.length = int(putUtf8(reinterpret_cast<char*>(spelling.bytes), char32_t(c)) -
                                  reinterpret_cast<char*>(spelling.bytes));
            m_spellings.push_back(spelling);
        }
    }
    uset_close(set);
    // Collects the distinct last bytes. For k they are 0x6B, 0x4B and 0xAA, the last byte of E2 84
    // AA, which makes three. A fifth distinct byte makes prepare fail, because the scan compares
    // against four.
    std::array<unsigned char, 4> lastBytes{};
    int count = 0;
    for (const Spelling& spelling : m_spellings) {
        const unsigned char last = spelling.last();
        if (std::find(lastBytes.begin(), lastBytes.begin() + count, last) != lastBytes.begin() + count)
            continue;
        if (count == int(lastBytes.size()))
            return false;
        lastBytes[std::size_t(count++)] = last;
    }
    if (count == 0)
        return false;
    // Unused slots repeat the first byte, so all four comparisons in foundIn stay valid and a
    // duplicate hit does no harm.
    for (int k = count; k < int(lastBytes.size()); ++k)
        lastBytes[std::size_t(k)] = lastBytes[0];
    m_lastBytes = lastBytes;
#if defined(__SSE2__)
    for (std::size_t k = 0; k < lastBytes.size(); ++k)
        m_lastByteVectors[k] = _mm_set1_epi8(char(lastBytes[k]));
#endif
    return true;
}

bool LikeNeedle::foundIn(const unsigned char* text, int n) const {
#if defined(__SSE2__)
    // Bit j of the result is set when byte j of the 16 loaded bytes equals any of the four last
    // bytes.
    const auto hits = [this](const unsigned char* at) {
        const __m128i v = _mm_loadu_si128(reinterpret_cast<const __m128i*>(at));
        const __m128i hit = _mm_or_si128(
            _mm_or_si128(_mm_cmpeq_epi8(v, m_lastByteVectors[0]), _mm_cmpeq_epi8(v, m_lastByteVectors[1])),
            _mm_or_si128(_mm_cmpeq_epi8(v, m_lastByteVectors[2]), _mm_cmpeq_epi8(v, m_lastByteVectors[3])));
        return unsigned(_mm_movemask_epi8(hit));
    };
    // Visits the set bits from lowest to highest; bits &= bits - 1 clears the lowest bit each
    // time.
    const auto anyAt = [&](int base, unsigned bits) {
        for (; bits != 0; bits &= bits - 1) {
            if (matchesAt(text, n, base + __builtin_ctz(bits)))
                return true;
        }
        return false;
    };
    // The mask (1u << n) - 1 drops the zero padding: with n = 5 only bits 0-4 count, and with n =
    // 0 nothing is checked.
    if (n < 16) { // short title: scanned from a padded copy, never reading past its end
        alignas(16) unsigned char padded[16] = {};
        std::memcpy(padded, text, std::size_t(n));
        return anyAt(0, hits(padded) & ((1u << n) - 1));
    }
    // For n = 20 the loop scans bytes 0-15 and leaves j = 16. The tail then loads bytes 4-19, and
    // the mask ~0xFFF clears bits 0-11, so only bytes 16-19 are checked.
    int j = 0;
    for (; j + 16 <= n; j += 16) {
        if (anyAt(j, hits(text + j)))
            return true;
    }
    // The last block overlaps the one before; bytes already scanned are masked out.
    return j < n && anyAt(n - 16, hits(text + n - 16) & ~((1u << (16 - (n - j))) - 1));
#else
    for (int j = 0; j < n; ++j) {
        const unsigned char b = text[j];
        if ((b == m_lastBytes[0] || b == m_lastBytes[1] || b == m_lastBytes[2] || b == m_lastBytes[3]) &&
            matchesAt(text, n, j))
            return true;
    }
    return false;
#endif
}

// text[last] may end a spelling of the first letter: then the rest must follow it.
bool LikeNeedle::matchesAt(const unsigned char* text, int n, int last) const {
    for (const Spelling& spelling : m_spellings) {
        // A spelling fits only when it ends at text[last] and starts no earlier than text[0], that
        // is when last + 1 >= length.
        if (spelling.last() != text[last] || last + 1 < spelling.length)
            continue;
        bool same = true;
        // Compares the spelling's earlier bytes backwards from the byte before last.
        for (int k = 1; k < spelling.length; ++k)
            same = same && spelling.bytes[spelling.length - 1 - k] == text[last - k];
        if (!same)
            continue;
        // Folds the text after the spelling character by character against the search text from
        // its second letter, and stops at the first difference or at the end of the text.
        int i = last + 1;
        std::size_t k = 1;
        while (k < m_folded.size() && i < n && nextFolded(*m_folds, text, i, n) == m_folded[k])
            ++k;
        if (k == m_folded.size())
            return true;
    }
    return false;
}
