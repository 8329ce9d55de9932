#include "search/QuerySnapshot.h"

#include "base/Failure.h"
#include "search/CaseFolding.h"
#include "search/SpillingBuffer.h"
#include "search/TextFile.h"

#include <algorithm>
#include <climits>
#include <cstdint>
#include <cstring>
#include <sqlite3.h>
#include <sys/mman.h>

#if defined(__SSE2__)
#include <emmintrin.h>
#endif

using namespace Qt::StringLiterals;

namespace {

// Closes the statement on every way out.
struct Statement {
    sqlite3_stmt* stmt = nullptr;
    ~Statement() { sqlite3_finalize(stmt); }
};

QString engineMessage(sqlite3* db) {
    return QString::fromUtf8(sqlite3_errmsg(db));
}

bool declaredAsNumber(const char* declType) {
    if (!declType)
        return false;
    const QString type = QString::fromUtf8(declType).toUpper();
    if (type.contains(u"CHAR"_s) || type.contains(u"TEXT"_s) || type.contains(u"CLOB"_s))
        return false;
    static const char16_t* const numeric[] = {u"INT", u"REAL", u"FLOA", u"DOUB",
                                              u"NUM", u"DEC",  u"BOOL", u"DATE"};
    return std::any_of(std::begin(numeric), std::end(numeric),
                       [&](const char16_t* word) { return type.contains(QStringView(word)); });
}

// The length a text column is declared with ("TEXT(255)", "VARCHAR(40)"), or -1.
// (A plain scan: it runs for every list read, on the readers' threads too, and needs no shared
// pattern object.)
int declaredLength(const char* declType) {
    if (!declType)
        return -1;
    const std::string_view type(declType);
    for (std::size_t open = type.find('('); open != std::string_view::npos; open = type.find('(', open + 1)) {
        std::size_t at = type.find_first_not_of(" \t\n\v\f\r", open + 1);
        const std::size_t digits = at;
        long long value = 0;
        while (at < type.size() && type[at] >= '0' && type[at] <= '9' && value <= INT_MAX)
            value = value * 10 + (type[at++] - '0');
        if (at == digits || at == std::string_view::npos || value > INT_MAX)
            continue;
        at = type.find_first_not_of(" \t\n\v\f\r", at);
        if (at != std::string_view::npos && type[at] == ')')
            return static_cast<int>(value);
    }
    return -1;
}

// Number of bytes of the first maxChars UTF-16 units of a UTF-8 text.
int utf8PrefixBytes(const char* utf8, int bytes, int maxChars) {
    int units = 0;
    int i = 0;
    while (i < bytes) {
        const auto lead = static_cast<unsigned char>(utf8[i]);
        const int length = lead < 0x80 ? 1 : lead < 0xE0 ? 2 : lead < 0xF0 ? 3 : 4;
        const int width = length == 4 ? 2 : 1;
        if (units + width > maxChars)
            break;
        units += width;
        i = std::min(bytes, i + length);
    }
    return i;
}

// The first place of needle (two bytes or more) in [from, end), or nullptr. Blocks of 16 places
// are tested at once for the needle's first and last bytes together, which in folded Cyrillic text
// (where half the bytes are the same two lead bytes) leaves few places to compare in full.
const char* findBytes(const char* from, const char* end, std::string_view needle) {
    const std::size_t k = needle.size();
    if (k == 1)
        return static_cast<const char*>(std::memchr(from, needle[0], std::size_t(end - from)));
    if (std::size_t(end - from) < k)
        return nullptr;
    const char* const last = end - k; // the last place the needle may start
    const char* at = from;
#if defined(__SSE2__)
    const __m128i first = _mm_set1_epi8(needle.front());
    const __m128i final = _mm_set1_epi8(needle.back());
    for (; at + 16 <= last + 1; at += 16) {
        const __m128i a = _mm_loadu_si128(reinterpret_cast<const __m128i*>(at));
        const __m128i b = _mm_loadu_si128(reinterpret_cast<const __m128i*>(at + k - 1));
        unsigned bits =
            unsigned(_mm_movemask_epi8(_mm_and_si128(_mm_cmpeq_epi8(a, first), _mm_cmpeq_epi8(b, final))));
        for (; bits != 0; bits &= bits - 1) {
            const char* place = at + __builtin_ctz(bits);
            if (std::memcmp(place + 1, needle.data() + 1, k - 2) == 0)
                return place;
        }
    }
#endif
    for (; at <= last; ++at) {
        if (at[0] == needle.front() && at[k - 1] == needle.back() &&
            std::memcmp(at + 1, needle.data() + 1, k - 2) == 0)
            return at;
    }
    return nullptr;
}

// A buffer of many megabytes is filled from start to end: in pages of 2 MiB, where the system has
// them, it costs a few page faults instead of one per 4 KiB.
void adviseLargePages([[maybe_unused]] void* data, [[maybe_unused]] std::size_t bytes) {
#if defined(MADV_HUGEPAGE)
    constexpr std::uintptr_t large = std::uintptr_t(2) << 20;
    const auto begin = (reinterpret_cast<std::uintptr_t>(data) + large - 1) & ~(large - 1);
    const auto end = (reinterpret_cast<std::uintptr_t>(data) + bytes) & ~(large - 1);
    if (end > begin)
        madvise(reinterpret_cast<void*>(begin), end - begin, MADV_HUGEPAGE);
#endif
}

constexpr char foldEnd = '\xFF';

// Appends a title's fold to `out`, whose first byte is byte `before` of all the folds.
void appendFold(std::string& out, std::vector<qint32>& starts, qint64 before, const unsigned char* utf8,
                int bytes) {
    const std::size_t start = out.size();
    starts.push_back(static_cast<qint32>(before + qint64(start)));
    if (utf8) {
        out.resize(start + 3 * std::size_t(bytes));
        out.resize(std::size_t(foldUtf8(utf8, bytes, out.data() + start) - out.data()));
    }
    out.push_back(foldEnd);
}

// Where the declared fields are among a result's columns.
struct ResultColumns {
    int key = -1;
    int title = -1;
    int address = -1;
};

// Matches the declared fields to the result's columns by name and kind; a field missing or a text
// field declared as a number is the query's failure.
ResultColumns matchColumns(sqlite3_stmt* stmt, const QueryFields& fields, const QString& queryName) {
    ResultColumns found;
    for (int c = 0; c < sqlite3_column_count(stmt); ++c) {
        const QString column = QString::fromUtf8(sqlite3_column_name(stmt, c));
        if (found.key < 0 && column.compare(fields.key, Qt::CaseInsensitive) == 0)
            found.key = c;
        else if (found.title < 0 && column.compare(fields.title, Qt::CaseInsensitive) == 0)
            found.title = c;
        else if (found.address < 0 && column.compare(fields.address, Qt::CaseInsensitive) == 0)
            found.address = c;
    }
    const std::pair<int, const QString*> wanted[] = {
        {found.key, &fields.key}, {found.title, &fields.title}, {found.address, &fields.address}};
    for (const auto& [column, field] : wanted) {
        if (column < 0)
            throw Failure(u"%1: Field '%2' not found"_s.arg(queryName, *field));
    }
    for (int column : {found.title, found.address}) {
        if (declaredAsNumber(sqlite3_column_decltype(stmt, column)))
            throw Failure(u"%1: Type mismatch for field '%2', expecting: WideString"_s.arg(
                queryName, QString::fromUtf8(sqlite3_column_name(stmt, column))));
    }
    return found;
}

// Where a result's texts and its titles' folds go while it is read.
class ResultBytes {
public:
    ResultBytes(QuerySnapshot& snapshot, const QuerySnapshot::Reading& how)
        : m_snapshot(snapshot), m_ownFolds(!how.folded && !how.textFolder.isEmpty()
                                               ? std::optional<QuerySnapshot::FoldedTitles>(std::in_place)
                                               : std::nullopt),
          m_folded(how.folded   ? how.folded
                   : m_ownFolds ? &*m_ownFolds
                                : nullptr),
          m_rows(snapshot.rows.heap(), how.textFolder), m_texts(snapshot.text, how.textFolder),
          m_folds(m_folded ? m_folded->bytes : m_noFolds, how.textFolder),
          m_starts(m_folded ? m_folded->starts.heap() : m_noStarts, how.textFolder) {}

    // The rows read so far.
    [[nodiscard]] std::size_t rowCount() const { return m_rowCount; }
    void append(const QuerySnapshot::Row& row) {
        m_rows.heap().push_back(row);
        ++m_rowCount;
    }

    // A text of the row being read (of a column that is not NULL), cut to maxChars unless -1.
    QuerySnapshot::Slice text(const char* utf8, int bytes, int maxChars) {
        QuerySnapshot::Slice slice = QuerySnapshot::appendText(m_texts.heap(), utf8, bytes, maxChars);
        slice.offset += static_cast<qint32>(m_texts.written());
        return slice;
    }

    // The full title of the row being read, folded where folds are made.
    void fold(const unsigned char* utf8, int bytes) {
        if (m_folded)
            appendFold(m_folds.heap(), m_starts.heap(), m_folds.written(), utf8, bytes);
    }

    void rowDone() {
        m_rows.moveFullChunk();
        m_texts.moveFullChunk();
        if (m_folded) {
            m_folds.moveFullChunk();
            m_starts.moveFullChunk();
        }
    }

    // The texts and folds where the snapshot keeps them.
    void finish() {
        if (std::optional<TextFile::Mapping> mapped = m_rows.finish()) {
            const auto* const rows = reinterpret_cast<const QuerySnapshot::Row*>(mapped->text.constData());
            m_snapshot.rows = QuerySnapshot::Rows::mapped(rows, m_rowCount, mapped->keeper);
        }
        if (std::optional<TextFile::Mapping> mapped = m_texts.finish()) {
            m_snapshot.text = std::move(mapped->text);
            m_snapshot.textMapping = std::move(mapped->keeper);
        }
        if (!m_folded)
            return;
        if (std::optional<TextFile::Mapping> mapped = m_folds.finish()) {
            m_folded->mapped = std::string_view(mapped->text.constData(), std::size_t(mapped->text.size()));
            m_folded->mapping = std::move(mapped->keeper);
        }
        if (std::optional<TextFile::Mapping> mapped = m_starts.finish()) {
            const auto* const starts = reinterpret_cast<const qint32*>(mapped->text.constData());
            m_folded->starts = MappedArray<qint32>::mapped(starts, m_rowCount, mapped->keeper);
        }
        // The folds made for the list's first search are kept where they went to a file: otherwise
        // that search makes them.
        if (m_ownFolds && m_ownFolds->mapping)
            m_snapshot.folds = std::move(m_ownFolds);
    }

private:
    QuerySnapshot& m_snapshot;
    std::optional<QuerySnapshot::FoldedTitles> m_ownFolds;
    QuerySnapshot::FoldedTitles* m_folded;
    std::string m_noFolds;
    std::vector<qint32> m_noStarts;
    std::size_t m_rowCount = 0;
    SpillingBuffer<std::vector<QuerySnapshot::Row>> m_rows;
    SpillingBuffer<QByteArray> m_texts;
    SpillingBuffer<std::string> m_folds;
    SpillingBuffer<std::vector<qint32>> m_starts;
};

} // namespace

// Raw SQLite on purpose, not SQLiteCpp: the statement runs on whichever connection the caller hands
// over (a search reads three at once, each on its own connection), and the row loop reads every
// text with one call that also tells NULL apart, where SQLiteCpp's Column copies a shared pointer
// per cell and reads NULL as empty text; a keystroke may read 100,000 rows.
QuerySnapshot QuerySnapshot::read(sqlite3* db, const QString& statement, const QStringList& parameters,
                                  const QString& queryName, const QueryFields& fields, const Reading& how) {
    Statement st;
    const QByteArray utf8 = statement.toUtf8();
    if (sqlite3_prepare_v2(db, utf8.constData(), static_cast<int>(utf8.size()), &st.stmt, nullptr) !=
        SQLITE_OK)
        throw Failure(engineMessage(db));
    for (int i = 0; i < parameters.size(); ++i) {
        const QByteArray value = parameters[i].toUtf8();
        sqlite3_bind_text(st.stmt, i + 1, value.constData(), static_cast<int>(value.size()),
                          SQLITE_TRANSIENT);
    }

    // The first step comes before the columns are read: a statement prepared before another
    // connection changed the tables is prepared again there, and only then are its columns those
    // of the rows it gives.
    int rc = sqlite3_step(st.stmt);
    if (rc != SQLITE_ROW && rc != SQLITE_DONE)
        throw Failure(engineMessage(db));

    const ResultColumns columns = matchColumns(st.stmt, fields, queryName);
    const int keyColumn = columns.key, titleColumn = columns.title, addressColumn = columns.address;

    QuerySnapshot snapshot;
    snapshot.titleLimit = declaredLength(sqlite3_column_decltype(st.stmt, titleColumn));
    snapshot.addressLimit = declaredLength(sqlite3_column_decltype(st.stmt, addressColumn));
    snapshot.rows.reserve(how.rowsHint);
    snapshot.text.reserve(how.textHint);
    adviseLargePages(snapshot.rows.heap().data(), snapshot.rows.heap().capacity() * sizeof(Row));
    adviseLargePages(snapshot.text.data(), std::size_t(snapshot.text.capacity()));
    ResultBytes bytes(snapshot, how);
    for (; rc == SQLITE_ROW && bytes.rowCount() < how.maxRows; rc = sqlite3_step(st.stmt)) {
        Row row;
        row.key = sqlite3_column_int64(st.stmt, keyColumn);
        // sqlite3_column_text gives no pointer for NULL: no separate type test per column.
        const auto column = [&](int index, int limit) {
            const auto* value = reinterpret_cast<const char*>(sqlite3_column_text(st.stmt, index));
            return value ? bytes.text(value, sqlite3_column_bytes(st.stmt, index), limit) : Slice{};
        };
        row.title = column(titleColumn, snapshot.titleLimit);
        row.address = column(addressColumn, snapshot.addressLimit);
        bytes.append(row);
        bytes.fold(sqlite3_column_text(st.stmt, titleColumn), sqlite3_column_bytes(st.stmt, titleColumn));
        bytes.rowDone();
    }
    if (rc != SQLITE_DONE && rc != SQLITE_ROW)
        throw Failure(engineMessage(db));
    // Kept for as long as the list shows it: no room left from growing.
    bytes.finish();
    snapshot.rows.shrink_to_fit();
    return snapshot;
}

QuerySnapshot::Slice QuerySnapshot::appendText(QByteArray& buffer, const char* utf8, int bytes,
                                               int maxChars) {
    if (maxChars >= 0 && bytes > maxChars)
        bytes = utf8PrefixBytes(utf8, bytes, maxChars);
    Slice slice{static_cast<qint32>(buffer.size()), bytes};
    buffer.append(utf8, bytes);
    return slice;
}

std::optional<QuerySnapshot::FoldedTitles> QuerySnapshot::foldTitles(const Rows& rows, const QByteArray& text,
                                                                     int titleLimit) {
    FoldedTitles folded;
    folded.starts.reserve(rows.size());
    // Room for the folds at once (about as long as the titles, which are less than the texts). Not
    // in large pages: the threads that fold have room in their heaps from reading the lists, and
    // a large page's fault may wait for the system to compact memory (the first search in a new
    // process took up to 40 ms where it otherwise takes 11 to 19).
    folded.bytes.reserve(std::size_t(text.size()) + rows.size());
    const auto* const bytes = reinterpret_cast<const unsigned char*>(text.constData());
    for (const Row& row : rows) {
        if (row.title.length < 0) {
            appendFold(folded.bytes, folded.starts.heap(), 0, nullptr, 0);
            continue;
        }
        const char* const title = text.constData() + row.title.offset;
        // As many UTF-16 units as the column holds: perhaps the title went on in the file.
        if (titleLimit >= 0 && row.title.length >= titleLimit &&
            utf8PrefixBytes(title, row.title.length, titleLimit - 1) < row.title.length)
            return std::nullopt;
        appendFold(folded.bytes, folded.starts.heap(), 0, bytes + row.title.offset, row.title.length);
    }
    return folded;
}

QuerySnapshot QuerySnapshot::matching(const FoldedTitles& folded, std::string_view foldedNeedle) const {
    QuerySnapshot out;
    out.text = text;
    out.textMapping = textMapping;
    out.titleLimit = titleLimit;
    out.addressLimit = addressLimit;
    // Plain pointers and a plain vector in the loops: the rows may lie in a mapping.
    const Row* const source = rows.data();
    std::vector<Row>& kept = out.rows.heap();
    const auto keep = [&](std::size_t row) {
        if (source[row].title.length >= 0) // NULL LIKE anything is NULL
            kept.push_back(source[row]);
    };
    // Room for every row at once: only the pages the hits fill are touched, where growing by
    // doubling would touch and copy twice as many, each page a fault (the first search of a long
    // list spent most of its time there).
    kept.reserve(rows.size());
    if (foldedNeedle.empty()) {
        for (std::size_t row = 0; row < rows.size(); ++row)
            keep(row);
        return out;
    }
    // One search over all titles at once; a hit never spans two titles, as the needle holds no 0xFF.
    const std::string_view folds = folded.all();
    const qint32* const starts = folded.starts.data();
    const std::size_t titles = folded.starts.size();
    const char* const all = folds.data();
    const char* const end = all + folds.size();
    const char* from = all;
    std::size_t row = 0;
    while (const char* hit = findBytes(from, end, foldedNeedle)) {
        const auto at = static_cast<qint32>(hit - all);
        // Hits come in order: the row is found by walking on, not by a search.
        while (row + 1 < titles && starts[row + 1] <= at)
            ++row;
        keep(row);
        if (++row >= titles)
            break;
        from = all + starts[row];
    }
    return out;
}
