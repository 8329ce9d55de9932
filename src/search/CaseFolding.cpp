#include "search/CaseFolding.h"

#include <unicode/uchar.h>
#include <unicode/utf8.h>

#include <cstring>

#if defined(__SSE2__)
#include <emmintrin.h>
#endif

namespace {

#if !defined(__SSE2__)
constexpr std::uint64_t kOnes = 0x0101010101010101ull;

// Lower-cases eight ASCII bytes at once (every byte below 0x80, so no carry crosses a byte).
std::uint64_t lowerAscii8(std::uint64_t w) {
    const std::uint64_t atLeastA = w + kOnes * (0x80 - 'A');
    const std::uint64_t aboveZ = w + kOnes * (0x80 - 'Z' - 1);
    const std::uint64_t upper = atLeastA & ~aboveZ & (kOnes * 0x80);
    return w | (upper >> 2);
}
#else
// Folds 16 bytes at once when they hold only ASCII and whole Cyrillic letters of U+0400-U+045F
// (Russian, Ukrainian, Belarusian, Serbian …), what nearly every title is made of: ASCII A-Z, the
// capitals U+0400-U+042F and ё/Ё each move by a fixed distance, the rest stays. Writes 16 bytes to
// out and returns how many of them are folded: 16, or 15 when the last byte starts a letter; 0 when
// the block holds anything else (each character then goes its own way).
int foldCyrillicBlock(const unsigned char* s, char* out) {
    const auto byte = [](unsigned b) { return _mm_set1_epi8(static_cast<char>(b)); };
    const __m128i v = _mm_loadu_si128(reinterpret_cast<const __m128i*>(s));
    const __m128i d0 = _mm_cmpeq_epi8(v, byte(0xD0));
    const __m128i d1 = _mm_cmpeq_epi8(v, byte(0xD1));
    const __m128i lead = _mm_or_si128(d0, d1);
    // Signed bytes: 0x80-0xBF are the smallest, then 0xC0-0xFF, then ASCII.
    const __m128i continuation = _mm_cmplt_epi8(v, byte(0xC0));
    const __m128i ascii = _mm_cmpgt_epi8(v, byte(0xFF));
    const __m128i afterD0 = _mm_slli_si128(d0, 1);
    const __m128i afterD1 = _mm_slli_si128(d1, 1);
    const __m128i below90 = _mm_cmplt_epi8(v, byte(0x90));
    const __m128i belowA0 = _mm_cmplt_epi8(v, byte(0xA0));
    const __m128i belowB0 = _mm_cmplt_epi8(v, byte(0xB0));
    // Every byte ASCII, a lead or a continuation; a continuation exactly after each lead; after D1
    // nothing beyond U+045F (the historic letters there fold in pairs).
    const __m128i known = _mm_or_si128(_mm_or_si128(lead, ascii), continuation);
    const __m128i paired = _mm_cmpeq_epi8(continuation, _mm_or_si128(afterD0, afterD1));
    const __m128i historic = _mm_andnot_si128(belowA0, afterD1);
    if (_mm_movemask_epi8(_mm_and_si128(known, paired)) != 0xFFFF || _mm_movemask_epi8(historic) != 0)
        return 0;
    const __m128i capitalYo = _mm_and_si128(afterD0, _mm_cmpeq_epi8(v, byte(0x81)));           // Ё: е
    const __m128i smallYo = _mm_and_si128(afterD1, _mm_cmpeq_epi8(v, byte(0x91)));             // ё: е
    const __m128i capitals0400 = _mm_andnot_si128(capitalYo, _mm_and_si128(afterD0, below90)); // Ѐ-Џ: ѐ-џ
    const __m128i capitals0410 = _mm_and_si128(afterD0, _mm_andnot_si128(below90, belowA0));   // А-П: а-п
    const __m128i capitals0420 = _mm_and_si128(afterD0, _mm_andnot_si128(belowA0, belowB0));   // Р-Я: р-я
    const __m128i asciiCapitals =
        _mm_and_si128(_mm_cmpgt_epi8(v, byte('A' - 1)), _mm_cmplt_epi8(v, byte('Z' + 1)));
    __m128i delta = _mm_and_si128(capitals0400, byte(0x10));
    delta = _mm_or_si128(delta, _mm_and_si128(capitals0410, byte(0x20)));
    delta = _mm_or_si128(delta, _mm_and_si128(capitals0420, byte(0xE0))); // -0x20
    delta = _mm_or_si128(delta, _mm_and_si128(capitalYo, byte(0xB5 - 0x81)));
    delta = _mm_or_si128(delta, _mm_and_si128(smallYo, byte(0xB5 - 0x91)));
    delta = _mm_or_si128(delta, _mm_and_si128(asciiCapitals, byte(0x20)));
    // Letters whose lead changes: D0 to D1 (+1) for Ѐ-Џ and Р-Я, D1 to D0 (-1) for ё; the change is
    // worked out at the continuation and moved onto the lead before it.
    const __m128i leadUp = _mm_and_si128(_mm_or_si128(capitals0400, capitals0420), byte(1));
    const __m128i leadDelta = _mm_srli_si128(_mm_or_si128(leadUp, smallYo), 1);
    _mm_storeu_si128(reinterpret_cast<__m128i*>(out), _mm_add_epi8(_mm_add_epi8(v, delta), leadDelta));
    return (_mm_movemask_epi8(lead) & 0x8000) != 0 ? 15 : 16;
}

// The last n (< 16) bytes as a block, padded with NUL: folded to out when foldCyrillicBlock takes
// them. Returns n, or 0.
int foldCyrillicTail(const unsigned char* s, int n, char* out) {
    unsigned char block[16] = {};
    char folded[16];
    std::memcpy(block, s, std::size_t(n));
    if (foldCyrillicBlock(block, folded) < n)
        return 0;
    std::memcpy(out, folded, std::size_t(n));
    return n;
}
#endif

} // namespace

char32_t foldCodePoint(char32_t c) {
    const auto folded = static_cast<char32_t>(u_foldCase(static_cast<UChar32>(c), U_FOLD_CASE_DEFAULT));
    return folded == 0x451 ? 0x435 : folded; // ё (and Ё, already folded to ё) is searched as е
}

char* putUtf8(char* out, char32_t c) {
    if (c < 0x80) {
        *out++ = char(c);
    } else if (c < 0x800) {
        *out++ = char(0xC0 | (c >> 6));
        *out++ = char(0x80 | (c & 0x3F));
    } else if (c < 0x10000) {
        *out++ = char(0xE0 | (c >> 12));
        *out++ = char(0x80 | ((c >> 6) & 0x3F));
        *out++ = char(0x80 | (c & 0x3F));
    } else {
        *out++ = char(0xF0 | (c >> 18));
        *out++ = char(0x80 | ((c >> 12) & 0x3F));
        *out++ = char(0x80 | ((c >> 6) & 0x3F));
        *out++ = char(0x80 | (c & 0x3F));
    }
    return out;
}

const std::array<SmallFold, 0x800>& smallFolds() {
    static const auto table = [] {
        std::array<SmallFold, 0x800> folds{};
        for (char32_t c = 0; c < 0x800; ++c) {
            SmallFold& f = folds[c];
            f.codePoint = foldCodePoint(c);
            f.length = std::uint8_t(putUtf8(f.bytes, f.codePoint) - f.bytes);
        }
        return folds;
    }();
    return table;
}

char* foldUtf8(const unsigned char* s, int n, char* out) {
    const auto& folds = smallFolds();
    int i = 0;
#if defined(__SSE2__)
    int oneByOneUntil = 0; // after a block the fast way refused: its characters one by one
#endif
    while (i < n) {
#if defined(__SSE2__)
        // Room: out has at least 3 * (n - i) bytes left, and 16 is no more when n - i >= 16.
        if (i >= oneByOneUntil) {
            const int done =
                n - i >= 16 ? foldCyrillicBlock(s + i, out) : foldCyrillicTail(s + i, n - i, out);
            if (done > 0) {
                out += done;
                i += done;
                continue;
            }
            oneByOneUntil = i + 16;
        }
#else
        if (n - i >= 8) {
            std::uint64_t w;
            std::memcpy(&w, s + i, 8);
            if ((w & (kOnes * 0x80)) == 0) {
                w = lowerAscii8(w);
                std::memcpy(out, &w, 8);
                out += 8;
                i += 8;
                continue;
            }
        }
#endif
        const unsigned char b = s[i];
        if (b < 0x80) {
            *out++ = char(b >= 'A' && b <= 'Z' ? b + 0x20 : b);
            ++i;
            continue;
        }
        if (b >= 0xC2 && b < 0xE0 && i + 1 < n && (s[i + 1] & 0xC0) == 0x80) {
            const SmallFold& f = folds[((b & 0x1Fu) << 6) | (s[i + 1] & 0x3Fu)];
            std::memcpy(out, f.bytes, 3);
            out += f.length;
            i += 2;
            continue;
        }
        UChar32 c;
        U8_NEXT(s, i, n, c);
        out = putUtf8(out, c < 0 ? kReplacementCharacter : foldCodePoint(char32_t(c)));
    }
    return out;
}

void foldCodePoints(const unsigned char* s, int n, std::u32string& out) {
    const auto& folds = smallFolds();
    out.clear();
    int i = 0;
    while (i < n) {
        UChar32 c;
        U8_NEXT(s, i, n, c);
        if (c < 0)
            out.push_back(kReplacementCharacter);
        else if (c < 0x800)
            out.push_back(folds[std::size_t(c)].codePoint);
        else
            out.push_back(foldCodePoint(char32_t(c)));
    }
}

char32_t nextFoldedWide(const unsigned char* text, int& i, int n) {
    UChar32 c;
    U8_NEXT(text, i, n, c);
    return c < 0 ? kReplacementCharacter : foldCodePoint(char32_t(c));
}
