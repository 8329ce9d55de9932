/*
 * Tests the Unicode LIKE and RUSSIAN collation that installUnicodeText adds to an SQLite
 * connection, each against an independent reference. Connection opens an in-memory database and
 * turns any statement into a list of first-column strings, with NULL as "NULL" and engine errors
 * as "error: ..." lines, so every check compares plain QStringLists. The search fixture loads a
 * table of titles and runs the catalog's LIKE statement with the typed text bound. Other tests
 * compare against SQLite's built-in LIKE on ASCII, against Qt's case folding with ё read as е, and
 * against RussianCollator's compare and sortKey.
 */
#include "search/UnicodeText.h"
#include "base/Failure.h"
#include "search/RussianCollator.h"
#include "support/QtPrinters.h"

#include <QStringList>
#include <algorithm>
#include <gtest/gtest.h>
#include <optional>
#include <sqlite3.h>
#include <vector>

using namespace Qt::StringLiterals;

namespace {

// A fresh in-memory connection, with or without our LIKE and collation.
class Connection {
public:
    // With unicode false the connection keeps SQLite's built-in LIKE, which
    // AgreesWithSqliteOnAscii uses as its reference.
    explicit Connection(bool unicode = true) {
        if (sqlite3_open(":memory:", &m_db) != SQLITE_OK)
            throw Failure(u"cannot open an in-memory database"_s);
        if (unicode)
            installUnicodeText(m_db);
    }
    ~Connection() { sqlite3_close(m_db); }
    // Copying is refused because both copies would close the same handle in their destructors.
    Connection(const Connection&) = delete;
    Connection& operator=(const Connection&) = delete;

    // A fatal assertion here returns only from exec, not from the calling test, so later checks in
    // that test still run.
    void exec(const char* sql) {
        ASSERT_EQ(sqlite3_exec(m_db, sql, nullptr, nullptr, nullptr), SQLITE_OK) << error().toStdString();
    }

    // Runs sql with the given text parameters (nullopt binds NULL) and returns the first column of
    // every row, "NULL" for a NULL value; an engine error comes back as "error: <message>".
    QStringList query(const char* sql, const std::vector<std::optional<QString>>& params = {}) {
        sqlite3_stmt* statement = nullptr;
        // A prepare failure returns the message alone, with no rows and nothing to finalize.
        if (sqlite3_prepare_v2(m_db, sql, -1, &statement, nullptr) != SQLITE_OK)
            return {u"error: "_s + error()};
        for (std::size_t k = 0; k < params.size(); ++k) {
            // SQLite parameter indexes start at 1, so params[0] binds ?1 or the first bare ?.
            const int index = int(k) + 1;
            if (params[k]) {
                const QByteArray utf8 = params[k]->toUtf8();
                // SQLITE_TRANSIENT makes SQLite copy the bytes, needed because utf8 is destroyed
                // at the end of this block, before sqlite3_step runs.
                sqlite3_bind_text(statement, index, utf8.constData(), int(utf8.size()), SQLITE_TRANSIENT);
            } else {
                sqlite3_bind_null(statement, index);
            }
        }
        QStringList rows;
        int rc = SQLITE_ROW;
        while ((rc = sqlite3_step(statement)) == SQLITE_ROW) {
            // sqlite3_column_text gives null for a NULL value, which is how NULL cells become the
            // "NULL" string; the byte count is taken after it, so it measures the UTF-8 form.
            const auto* text = reinterpret_cast<const char*>(sqlite3_column_text(statement, 0));
            rows << (text ? QString::fromUtf8(text, sqlite3_column_bytes(statement, 0)) : u"NULL"_s);
        }
        // An error while stepping drops any rows already read, so the caller sees only the single
        // error line.
        if (rc != SQLITE_DONE)
            rows = QStringList{u"error: "_s + error()};
        sqlite3_finalize(statement);
        return rows;
    }

private:
    QString error() const { return QString::fromUtf8(sqlite3_errmsg(m_db)); }
    sqlite3* m_db = nullptr;
};

// 2000 UTF-8 bytes, far beyond the 255 in the column declaration, which SQLite does not enforce;
// it checks long titles and long typed text.
const QString kLong = QString(1000, u'Ж');

// Titles of the search fixture, inserted in this order; key = position + 1.
const std::vector<std::optional<QString>> kTitles{
    u"Новый год"_s, u"НОВОСТИ дня"_s, u"Ёлки"_s, u"елка зелёная"_s,
    u"Rock FM"_s,   u"rocket"_s,      u"it's"_s, u"100% хит"_s,
    u"a_b"_s,       u"abc\\"_s,       u""_s,     std::nullopt,
    u"ΟΔΥΣΣΕΑΣ"_s,  u"STRAẞE"_s,      u"Ключ"_s, kLong};

// Each test gets a fresh Connection member, so the titles are inserted anew before every test.
class SearchFixture : public ::testing::Test {
protected:
    void SetUp() override {
        // The AUTOINCREMENT key starts at 1 and follows insertion order, so search's ORDER BY key
        // returns matches in kTitles order; the nullopt title is stored as SQL NULL.
        m_db.exec(
            "CREATE TABLE bdf(key INTEGER PRIMARY KEY AUTOINCREMENT, films TEXT(255), fhttp TEXT(255))");
        for (const auto& title : kTitles)
            ASSERT_EQ(m_db.query("INSERT INTO bdf(films, fhttp) VALUES (?, 'x')", {title}), QStringList{});
    }

    // The search statement as the catalog runs it, with the typed text as a bound parameter.
    QStringList search(const QString& typed) {
        // The typed text is joined to the percent signs inside SQL, so a quote in it stays data,
        // while its own % and _ still act as wildcards. The CR LF breaks are plain whitespace to
        // SQLite.
        return m_db.query("SELECT films\r\nFROM bdf\r\nWHERE films LIKE '%' || ? || '%'\r\nORDER BY key",
                          {typed});
    }

    Connection m_db;
};

// NULL never matches LIKE, so the NULL title is always left out, along with the titles named in
// left.
QStringList allTitlesBut(const QStringList& left) {
    QStringList titles;
    for (const auto& title : kTitles) {
        if (title && !left.contains(*title))
            titles << *title;
    }
    return titles;
}

// "a%b" finds "a_b" and "abc\" because % spans any run between a and b; "_" finds every title but
// the empty one; "strasse" finds nothing because simple folding maps ẞ to ß, not to "ss"; the
// quote-and-OR text finds nothing because it is bound as data.
TEST_F(SearchFixture, MatchesTypedTextInAnyCaseAndAlphabet) {
    const struct {
        QString typed;
        QStringList found;
    } cases[] = {
        {u"нов"_s, {u"Новый год"_s, u"НОВОСТИ дня"_s}},
        {u"НОВ"_s, {u"Новый год"_s, u"НОВОСТИ дня"_s}},
        {u"ёлк"_s, {u"Ёлки"_s, u"елка зелёная"_s}},
        {u"ЕЛК"_s, {u"Ёлки"_s, u"елка зелёная"_s}},
        {u"зеленая"_s, {u"елка зелёная"_s}},
        {u"ROCK"_s, {u"Rock FM"_s, u"rocket"_s}},
        {u"rock "_s, {u"Rock FM"_s}},
        {u"ключ"_s, {u"Ключ"_s}},
        {u"'"_s, {u"it's"_s}},
        {u"c\\"_s, {u"abc\\"_s}},
        {u"a%b"_s, {u"a_b"_s, u"abc\\"_s}},
        {u"%"_s, allTitlesBut({})},
        {u""_s, allTitlesBut({})},
        {u"_"_s, allTitlesBut({u""_s})},
        {u"0%х"_s, {u"100% хит"_s}},
        {u"ς"_s, {u"ΟΔΥΣΣΕΑΣ"_s}},
        {u"οδυσσεας"_s, {u"ΟΔΥΣΣΕΑΣ"_s}},
        {u"straße"_s, {u"STRAẞE"_s}},
        {u"strasse"_s, {}},
        {QString(1000, u'ж'), {kLong}},
        {QString(1000, u'я'), {}},
        {u"новый' OR 1=1 --"_s, {}},
    };
    // The failure label is cut to 40 characters so the 1000-letter cases stay readable.
    for (const auto& c : cases)
        EXPECT_EQ(search(c.typed), c.found) << c.typed.left(40).toStdString();
}

// Pattern binds ?1, text ?2 and escape ?3, so "?2 LIKE ?1" puts the text on the left as LIKE
// expects.
TEST(UnicodeLike, OperandsWildcardsAndEscapes) {
    Connection db;
    const std::optional<QString> null;
    const struct {
        std::optional<QString> pattern, text, escape;
        QString result;
    } cases[] = {
        {u"a%b"_s, u"ab"_s, null, u"1"_s},
        {u"a%b"_s, u"xab"_s, null, u"0"_s},
        {u"a%b"_s, u"abx"_s, null, u"0"_s},
        {u"abc"_s, u"ABC"_s, null, u"1"_s},
        {u""_s, u""_s, null, u"1"_s},
        {u""_s, u"a"_s, null, u"0"_s},
        {u"_"_s, u""_s, null, u"0"_s},
        {u"_"_s, u"ё"_s, null, u"1"_s},
        {u"__"_s, u"ё"_s, null, u"0"_s},
        {u"Ё_"_s, u"еж"_s, null, u"1"_s},
        {u"%е%"_s, u"ЁЛКА"_s, null, u"1"_s},
        {u"%%"_s, u""_s, null, u"1"_s},
        {u"%x%y%"_s, u"yx"_s, null, u"0"_s},
        {u"%x_y%"_s, u"..XяY.."_s, null, u"1"_s},
        {u"%"_s, null, null, u"NULL"_s},
        {null, u"a"_s, null, u"NULL"_s},
        {u"10\\%"_s, u"10%"_s, u"\\"_s, u"1"_s},
        {u"10\\%"_s, u"100"_s, u"\\"_s, u"0"_s},
        {u"a\\_c"_s, u"a_c"_s, u"\\"_s, u"1"_s},
        {u"a\\_c"_s, u"abc"_s, u"\\"_s, u"0"_s},
        {u"aЁ"_s, u"aЁ"_s, u"Ё"_s, u"0"_s},  // a lone escape at the end never matches
        {u"ЁЁ%"_s, u"ёX"_s, u"Ё"_s, u"1"_s}, // an escaped letter still ignores case
        {u"%"_s, u"%"_s, u"%"_s, u"0"_s},    // "%" as the escape is no longer a wildcard
        {u"a"_s, u"a"_s, null, u"1"_s},
        {u"a"_s, u"a"_s, u"ab"_s, u"error: ESCAPE expression must be a single character"_s},
    };
    for (const auto& c : cases) {
        // Cases without an escape use the two-operand form, because passing a NULL escape would
        // make every result NULL.
        const QStringList got = c.escape
                                    ? db.query("SELECT ?2 LIKE ?1 ESCAPE ?3", {c.pattern, c.text, c.escape})
                                    : db.query("SELECT ?2 LIKE ?1", {c.pattern, c.text});
        EXPECT_EQ(got, QStringList{c.result}) << c.pattern.value_or(u"NULL"_s).toStdString() << " / "
                                              << c.text.value_or(u"NULL"_s).toStdString();
    }
    // A NULL escape gives NULL, as SQLite's own LIKE does.
    EXPECT_EQ(db.query("SELECT 'a' LIKE 'a' ESCAPE NULL"), QStringList{u"NULL"_s});
}

// Returns all words over alphabet from length 0 to maxLength, shortest first: five letters up to
// length 3 give 1+5+25+125 = 156 words.
QStringList wordsUpTo(const QString& alphabet, int maxLength) {
    QStringList words{u""_s};
    QStringList last = words;
    for (int length = 1; length <= maxLength; ++length) {
        QStringList longer;
        for (const QString& w : last) {
            for (const QChar c : alphabet)
                longer << w + c;
        }
        words += longer;
        last = longer;
    }
    return words;
}

// On ASCII our LIKE must agree with SQLite's own, wildcards, anchoring and escapes included.
TEST(UnicodeLike, AgreesWithSqliteOnAscii) {
    // 156 words, so the cross join makes 24336 comparisons for each of the two LIKE forms.
    const QStringList words = wordsUpTo(u"aB%_\\"_s, 3);
    // Each connection yields one row holding every result digit, without and then with the
    // backslash escape, so the two engines are compared as a single string.
    const char* sql =
        "SELECT group_concat(t.w LIKE p.w, '') || '|' || group_concat(t.w LIKE p.w ESCAPE '\\', '') "
        "FROM words p, words t";
    QStringList results;
    // The same words and statement run first with the installed LIKE, then with SQLite's own.
    for (const bool unicode : {true, false}) {
        Connection db(unicode);
        db.exec("CREATE TABLE words(w TEXT)");
        for (const QString& w : words)
            ASSERT_EQ(db.query("INSERT INTO words VALUES (?)", {w}), QStringList{});
        results << db.query(sql);
    }
    ASSERT_EQ(results.size(), 2);
    EXPECT_EQ(results[0], results[1]);
}

// The three ways a pattern is matched (scan for the first letter, search in folded text, letter by
// letter) must all agree with plain folding: Qt's simple case folding, then ё read as е.
TEST(UnicodeLike, EveryMatcherAgreesWithSimpleCaseFolding) {
    // Eight letters give 73 patterns up to length 2 and 585 texts up to length 3.
    const QString alphabet = u"яЯёЕ\u212Akς\u03A3"_s; // Kelvin sign folds to k, final sigma to σ
    const QStringList patterns = wordsUpTo(alphabet, 2);
    const QStringList texts = wordsUpTo(alphabet, 3);
    const auto fold = [](const QString& s) { return s.toCaseFolded().replace(u'ё', u'е'); };
    // Digits are built pattern-major, matching ORDER BY p.rowid, t.rowid below, where rowids
    // follow insertion order.
    QString expected;
    for (const QString& p : patterns) {
        for (const QString& t : texts)
            expected += fold(t).contains(fold(p)) ? u'1' : u'0';
    }

    Connection db;
    db.exec("CREATE TABLE patterns(w TEXT)");
    db.exec("CREATE TABLE texts(w TEXT)");
    for (const QString& w : patterns)
        ASSERT_EQ(db.query("INSERT INTO patterns VALUES (?)", {w}), QStringList{});
    for (const QString& w : texts)
        ASSERT_EQ(db.query("INSERT INTO texts VALUES (?)", {w}), QStringList{});
    // All three forms mean "contains": a trailing %% equals %, and "%p%_" OR "%p" covers p
    // followed by at least one character or p at the end.
    const char* forms[] = {
        "t.w LIKE '%' || p.w || '%'",
        "t.w LIKE '%' || p.w || '%%'",
        "t.w LIKE '%' || p.w || '%_' OR t.w LIKE '%' || p.w",
    };
    for (const char* form : forms) {
        const QByteArray sql = "SELECT group_concat(r, '') FROM (SELECT (" + QByteArray(form) +
                               ") AS r FROM patterns p, texts t ORDER BY p.rowid, t.rowid)";
        EXPECT_EQ(db.query(sql.constData()), QStringList{expected}) << form;
    }
}

// One byte over SQLite's default 50000-byte LIKE pattern limit; the engine's own error is
// expected, so the installed LIKE keeps that limit.
TEST(UnicodeLike, PatternLongerThanTheEngineLimitIsRefused) {
    Connection db;
    EXPECT_EQ(db.query("SELECT 'a' LIKE ?", {QString(50001, u'a')}),
              QStringList{u"error: LIKE or GLOB pattern too complex"_s});
}

// Е and Ё count as one letter regardless of case: "Еда" before "Ёж" because д precedes ж, "Ёж"
// before "ежевика" because the shorter word wins after "еж". Cyrillic comes before Latin, and the
// empty string comes first.
const QStringList kSorted{u""_s,     u"абрикос"_s, u"Банан"_s,  u"Еда"_s,   u"Ёж"_s,   u"ежевика"_s,
                          u"ёлка"_s, u"Жук"_s,     u"яблоко"_s, u"Apple"_s, u"zebra"_s};

TEST(RussianOrder, CollationSortsCyrillicCaseInsensitivelyWithEmptyFirst) {
    Connection db;
    db.exec("CREATE TABLE t(title TEXT)");
    QStringList scrambled = kSorted;
    std::reverse(scrambled.begin(), scrambled.end());
    std::rotate(scrambled.begin(), scrambled.begin() + 4, scrambled.end());
    for (const QString& title : scrambled)
        ASSERT_EQ(db.query("INSERT INTO t VALUES (?)", {title}), QStringList{});
    EXPECT_EQ(db.query("SELECT title FROM t ORDER BY title COLLATE RUSSIAN"), kSorted);
    // COLLATE RUSSIAN on = ignores case, so 'БАНАН' equals the stored "Банан" and counts once.
    EXPECT_EQ(db.query("SELECT count(*) FROM t WHERE title = 'БАНАН' COLLATE RUSSIAN"), QStringList{u"1"_s});
}

TEST(RussianOrder, CollatorGivesTheSameOrderAndKeepsCaseTiesStable) {
    const RussianCollator collator;
    QStringList titles = kSorted;
    titles << u"банан"_s << u"БАНАН"_s;
    std::reverse(titles.begin(), titles.end());
    std::stable_sort(titles.begin(), titles.end(),
                     [&](const QString& a, const QString& b) { return collator.compare(a, b) < 0; });
    QStringList expected = kSorted;
    expected.insert(2, u"БАНАН"_s); // ties keep their order from before the sort (reversed input)
    expected.insert(3, u"банан"_s);
    EXPECT_EQ(titles, expected);

    QStringList byKey = kSorted;
    std::reverse(byKey.begin(), byKey.end());
    // The sort keys compared with < must give the same order as compare.
    std::stable_sort(byKey.begin(), byKey.end(), [&](const QString& a, const QString& b) {
        return collator.sortKey(a) < collator.sortKey(b);
    });
    EXPECT_EQ(byKey, kSorted);
    EXPECT_EQ(collator.compare(u"Ёлка"_s, u"ёлка"_s), 0);
    EXPECT_LT(collator.compare(u""_s, u"\u0001"_s), 0); // empty stays first even before ignorables
}

} // namespace
