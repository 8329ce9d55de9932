/*
 * Tests a Catalog and its six queries against temporary catalog files: opening with their start
 * statements, error boxes for a missing file or a broken table, title lengths taken from declared
 * column types, searching, sorting, immediate inserts and deletes, and bound current-item holders.
 * Each test builds a TempCatalog from SQL and opens a Catalog on its path, with FakeDialogs
 * collecting the boxes shown. Failures thrown by an operation are caught as text through
 * failureOf. The search tests show that a search runs over the lists in order and stops at the
 * first one refused, leaving the later ones as they were.
 */
#include "base/Failure.h"
#include "catalog/Catalog.h"
#include "support/Failures.h"
#include "support/FakePorts.h"
#include "support/TempCatalog.h"

#include <QFile>
#include <QSignalSpy>
#include <gtest/gtest.h>

using namespace Qt::StringLiterals;

namespace {

// Marks a NULL title as "<null>", so that it can be told apart from an empty title in the expected
// lists.
QStringList titles(const Query& q) {
    QStringList out;
    for (int i = 0; i < q.recordCount(); ++i)
        out << (q.titleIsNull(i) ? u"<null>"_s : q.title(i));
    return out;
}

// Five films, one with a NULL title and one with a NULL address, and four stations, one with an
// apostrophe, in mixed case and scripts for the search and sort cases; every other table stays
// empty.
const QString fixture =
    TempCatalog::schemaSql() +
    u"INSERT INTO bdf (films, fhttp) VALUES ('Яблоко', 'http://a/1'), (NULL, 'http://a/2'),"
    u" ('арбуз', NULL), ('Ёж', 'http://a/4'), ('Бобр', 'http://a/5');"
    u"INSERT INTO radiolist (radio, radiolink) VALUES ('Новое радио', 'http://r/1'),"
    u" ('Rock FM', 'http://r/2'), ('НОВОСТИ', 'http://r/3'), ('It''s jazz', 'http://r/4');"_s;

// A catalog file opened by the catalog, with the main window's current items bound.
struct OpenCatalog {
    // Members are built in declaration order, so db has made the file before data opens it; the
    // holders are bound before open(), and the holders test expects them to show the first current
    // rows once construction ends.
    explicit OpenCatalog(const QString& sql) : db(sql), data(db.path()) {
        data.bindCurrentItems(holders, &context);
        data.open(dialogs);
    }
    TempCatalog db;
    Catalog data;
    CurrentItems holders;
    QObject context;
    FakeDialogs dialogs;
};

} // namespace

TEST(Catalog, OpensAllSixQueriesWithTheirStartStatements) {
    OpenCatalog catalog(fixture);
    // Gives the test short names for the members of the one OpenCatalog it uses.
    auto& [db, data, holders, context, dialogs] = catalog;
    EXPECT_TRUE(dialogs.shown.isEmpty()) << dialogs.shown.join(u'\n').toStdString();
    // The start statement keeps its CRLF line ends, and the search tests compare against the same
    // form.
    EXPECT_EQ(data.videos.statementText(), u"SELECT*\r\nFROM bdf\r\n"_s);
    EXPECT_EQ(titles(data.videos), (QStringList{u"Яблоко"_s, u"<null>"_s, u"арбуз"_s, u"Ёж"_s, u"Бобр"_s}));
    EXPECT_EQ(data.videos.currentRow(), 0);
    // An empty list is still active, with no current row, shown as -1.
    EXPECT_EQ(data.channels.recordCount(), 0);
    EXPECT_EQ(data.channels.currentRow(), -1);
    for (Query* q : {&data.videos, &data.channels, &data.stations, &data.favoriteVideos,
                     &data.favoriteChannels, &data.favoriteStations})
        EXPECT_TRUE(q->isActive()) << q->name().toStdString();
    // NULL reads as empty text.
    data.videos.setCurrentRow(2);
    // Row 2 is 'арбуз', whose address was stored as NULL.
    EXPECT_EQ(data.videos.currentAddress(), QString());
    EXPECT_EQ(data.videos.headerData(0, Qt::Horizontal, Qt::DisplayRole).toString(), u"Видео"_s);
}

TEST(Catalog, MissingFileGivesSevenErrorBoxesAndCreatesNothing) {
    QTemporaryDir dir;
    const QString path = dir.filePath(u"bdv.db"_s);
    Catalog data(path);
    FakeDialogs dialogs;
    data.open(dialogs);
    // The file is missing, so open() shows seven boxes with one text, ending in a period, and
    // leaves no file behind.
    ASSERT_EQ(dialogs.shown.size(), 7);
    for (const QString& box : dialogs.shown)
        EXPECT_EQ(box, u"error: unable to open database file."_s);
    EXPECT_FALSE(QFile::exists(path));
    EXPECT_FALSE(data.videos.isActive());
    // Every operation on a closed query names it.
    EXPECT_EQ(failureOf([&] { data.channels.sort(u"tv"_s); }),
              u"ADOQuery2: Cannot perform this operation on a closed dataset"_s);
    // Each failure names its query as the expected text spells it, followed by the same
    // closed-dataset message.
    EXPECT_EQ(failureOf([&] { data.favoriteChannels.insertRecord(u"a"_s, u"b"_s); }),
              u"FavoriteTVQuery: Cannot perform this operation on a closed dataset"_s);
    EXPECT_EQ(failureOf([&] { data.favoriteStations.deleteCurrent(); }),
              u"FavoriteRadioQuery: Cannot perform this operation on a closed dataset"_s);
    // A search meets the same failure at the video list.
    EXPECT_EQ(failureOf([&] { data.search(u"a"_s); }), u"unable to open database file"_s);
}

// Each case drops bdtv and creates a broken replacement; the empty replacement leaves the table
// missing altogether.
TEST(Catalog, ABrokenTableFailsOnlyItsOwnQuery) {
    const struct {
        const char16_t* replaceBdtv;
        const char16_t* message;
    } cases[] = {
        {u"CREATE TABLE bdtv (key INTEGER PRIMARY KEY, name TEXT, http TEXT);",
         u"ADOQuery2: Field 'tv' not found"},
        {u"CREATE TABLE bdtv (key INTEGER PRIMARY KEY, tv INTEGER, http TEXT);",
         u"ADOQuery2: Type mismatch for field 'tv', expecting: WideString"},
        {u"", u"no such table: bdtv"},
    };
    for (const auto& c : cases) {
        TempCatalog db(TempCatalog::schemaSql());
        db.exec(u"DROP TABLE bdtv;"_s + QString::fromUtf16(c.replaceBdtv));
        Catalog data(db.path());
        FakeDialogs dialogs;
        data.open(dialogs);
        // Only one box is shown, the message wrapped in "error: " and a final period; the queries
        // of the other tables stay open.
        EXPECT_EQ(dialogs.shown, QStringList{u"error: "_s + QString::fromUtf16(c.message) + u"."_s});
        EXPECT_FALSE(data.channels.isActive());
        EXPECT_TRUE(data.videos.isActive());
        EXPECT_TRUE(data.stations.isActive());
    }
}

// A single length in parentheses cuts the nine-letter 'Кинофильм' to that many characters:
// VARCHAR(5) gives 'Киноф' and TEXT(0) gives empty text. Spaces inside the parentheses still
// count, while two numbers, or a length too large for any limit, leave the title whole.
TEST(Query, AShorterDeclaredColumnShortensTheField) {
    const struct {
        const char* type;
        QString title;
    } cases[] = {
        {"VARCHAR(5)", u"Киноф"_s},
        {"NVARCHAR ( 3 )", u"Кин"_s},
        {"TEXT(0)", u""_s},
        {"VARCHAR(4, 2)", u"Кинофильм"_s},     // two numbers: no length
        {"TEXT(99999999999)", u"Кинофильм"_s}, // beyond any length: no limit
        {"TEXT", u"Кинофильм"_s},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.type);
        OpenCatalog catalog(TempCatalog::schemaSql() +
                            u"DROP TABLE bdf;"
                            u"CREATE TABLE bdf (key INTEGER PRIMARY KEY, films "_s +
                            QString::fromLatin1(c.type) +
                            u", fhttp TEXT);"
                            u"INSERT INTO bdf (films, fhttp) VALUES ('Кинофильм', 'x');"_s);
        auto& [db, data, holders, context, dialogs] = catalog;
        EXPECT_EQ(data.videos.title(0), c.title);
    }
}

// The text is bound as a parameter: '%' and '_' still act as LIKE wildcards, so 'а%и' finds
// 'радио', while quotes and SQL text are matched only as data. 'нов' also finds 'НОВОСТИ', so
// matching ignores case in Cyrillic too.
TEST(Query, SearchUsesTheTextAsAParameter) {
    OpenCatalog catalog(fixture);
    auto& [db, data, holders, context, dialogs] = catalog;
    const struct {
        QString text;
        QStringList radio;
    } cases[] = {
        {u"нов"_s, {u"Новое радио"_s, u"НОВОСТИ"_s}},
        {u"'"_s, {u"It's jazz"_s}},
        {u"%"_s, {u"Новое радио"_s, u"Rock FM"_s, u"НОВОСТИ"_s, u"It's jazz"_s}},
        {u"а%и"_s, {u"Новое радио"_s}},
        {u"'; DROP TABLE radiolist; --"_s, {}},
        {u"\\"_s, {}},
        {QString(1000, u'x'), {}},
        {u""_s, {u"Новое радио"_s, u"Rock FM"_s, u"НОВОСТИ"_s, u"It's jazz"_s}},
    };
    for (const auto& c : cases) {
        data.search(c.text);
        EXPECT_EQ(titles(data.stations), c.radio) << c.text.toStdString();
    }
    EXPECT_EQ(data.stations.statementText(),
              u"SELECT*\r\nFROM radiolist\r\nWHERE radio LIKE '%' || ? || '%'\r\n"_s);
    // After any search a NULL title is gone, also with the empty text.
    EXPECT_EQ(titles(data.videos), (QStringList{u"Яблоко"_s, u"арбуз"_s, u"Ёж"_s, u"Бобр"_s}));
    // The text shaped like an injection dropped nothing, and the table still holds all four rows.
    EXPECT_EQ(db.scalar(u"SELECT count(*) FROM radiolist"_s), u"4"_s);
}

// Row 4 is 'Бобр'; after sorting it sits at index 2 and is still current, so the current record
// follows its row, not its index.
TEST(Query, SortOrdersTheSnapshotAndKeepsTheCurrentRecord) {
    OpenCatalog catalog(fixture);
    auto& [db, data, holders, context, dialogs] = catalog;
    Query& q = data.videos;
    q.setCurrentRow(4); // Бобр
    QSignalSpy changes(&q, &Query::dataChange);
    q.sort(u"films"_s);
    // NULL sorts first, and 'арбуз' comes before 'Бобр', so the order ignores case.
    EXPECT_EQ(titles(q), (QStringList{u"<null>"_s, u"арбуз"_s, u"Бобр"_s, u"Ёж"_s, u"Яблоко"_s}));
    EXPECT_EQ(q.currentTitle(), u"Бобр"_s);
    // The whole sort is reported through a single dataChange signal.
    EXPECT_EQ(changes.count(), 1);
    // The next run of the statement brings back the engine's order.
    data.search(QString());
    // The empty search reruns the statement, which also drops the NULL title.
    EXPECT_EQ(titles(q), (QStringList{u"Яблоко"_s, u"арбуз"_s, u"Ёж"_s, u"Бобр"_s}));
}

TEST(Query, InsertAndDeleteAreWrittenAtOnce) {
    OpenCatalog catalog(fixture);
    auto& [db, data, holders, context, dialogs] = catalog;
    Query& fav = data.favoriteStations;
    fav.insertRecord(u"Станция"_s, u"http://s/1"_s);
    // The row written for the empty title reads back as NULL in the file.
    fav.insertRecord(QString(), u"http://s/2"_s); // an empty title is left unset
    fav.insertRecord(u"Третья"_s, u"http://s/3"_s);
    EXPECT_EQ(fav.currentRow(), 2);
    EXPECT_EQ(db.scalar(u"SELECT count(*) FROM fbdr"_s), u"3"_s);
    EXPECT_EQ(db.scalar(u"SELECT radio FROM fbdr WHERE http = 'http://s/2'"_s), u"NULL"_s);

    fav.setCurrentRow(1);
    fav.deleteCurrent(); // the following row becomes current
    EXPECT_EQ(fav.currentTitle(), u"Третья"_s);
    fav.deleteCurrent(); // the last row: the new last row becomes current
    EXPECT_EQ(fav.currentTitle(), u"Станция"_s);
    fav.deleteCurrent();
    EXPECT_EQ(fav.currentRow(), -1);
    EXPECT_EQ(db.scalar(u"SELECT count(*) FROM fbdr"_s), u"0"_s);
    // failureOf gives "<no failure>" only when nothing was thrown, so deleting from an emptied
    // list fails.
    EXPECT_NE(failureOf([&] { fav.deleteCurrent(); }), u"<no failure>"_s);
}

TEST(Query, ARefusedInsertStoresNothingAndKeepsTheSnapshot) {
    OpenCatalog catalog(fixture);
    auto& [db, data, holders, context, dialogs] = catalog;
    db.exec(u"CREATE TRIGGER no_insert BEFORE INSERT ON fbdf BEGIN SELECT RAISE(ABORT, 'attempt to write a "
            u"readonly database'); END;"_s);
    // A trigger refuses the insert; the failure carries the trigger's message and the snapshot
    // gains no row.
    EXPECT_EQ(failureOf([&] { catalog.data.favoriteVideos.insertRecord(u"a"_s, u"b"_s); }),
              u"attempt to write a readonly database"_s);
    EXPECT_EQ(data.favoriteVideos.recordCount(), 0);
}

TEST(Catalog, CurrentItemsFollowTheCurrentRowUntilWrittenOver) {
    OpenCatalog catalog(fixture);
    auto& [db, data, holders, context, dialogs] = catalog;
    EXPECT_EQ(holders.videoTitle.text(), u"Яблоко"_s);
    EXPECT_EQ(holders.videoPage.text(), u"http://a/1"_s);
    EXPECT_EQ(holders.stationAddress.text(), u"http://r/1"_s);

    // A value bound by hand stays until the current row really changes: setting the row that is
    // already current keeps it, and moving away and back restores the row's address.
    holders.videoPage.bind(u"favorite"_s);
    data.videos.setCurrentRow(0); // the row that is already current: nothing changes
    EXPECT_EQ(holders.videoPage.text(), u"favorite"_s);
    data.videos.setCurrentRow(1);
    data.videos.setCurrentRow(0);
    EXPECT_EQ(holders.videoPage.text(), u"http://a/1"_s);

    // A search that finds nothing leaves no current row, and the holders read empty.
    data.search(u"nothing matches this"_s);
    EXPECT_EQ(holders.videoTitle.text(), QString());
    EXPECT_EQ(holders.videoPage.text(), QString());
}

TEST(Catalog, ASearchStopsAtTheRefusedListAndLeavesTheLaterOnesAlone) {
    // The channel's fragment '<p>' is stored as its address; the holders test below reads it as
    // channelFragment.
    OpenCatalog catalog(fixture + u"INSERT INTO bdtv (tv, http) VALUES ('Канал', '<p>');"_s);
    auto& [db, data, holders, context, dialogs] = catalog;
    ASSERT_EQ(holders.channelTitle.text(), u"Канал"_s);
    data.stations.setCurrentRow(2);
    // Another process renames the TV title column away.
    db.exec(u"ALTER TABLE bdtv RENAME COLUMN tv TO name;"_s);
    // Videos are searched first ('Ёж' has no 'б', and the NULL title goes), then channels fail and
    // close with their holders emptied, and stations, after them, keep their rows, current row and
    // start statement.
    EXPECT_EQ(failureOf([&] { catalog.data.search(u"б"_s); }), u"no such column: tv"_s);
    EXPECT_EQ(titles(data.videos), (QStringList{u"Яблоко"_s, u"арбуз"_s, u"Бобр"_s}));
    EXPECT_FALSE(data.channels.isActive());
    EXPECT_EQ(holders.channelTitle.text(), QString());
    EXPECT_EQ(holders.channelFragment.text(), QString());
    EXPECT_EQ(data.stations.recordCount(), 4); // untouched, its current row too
    EXPECT_EQ(holders.stationTitle.text(), u"НОВОСТИ"_s);
    EXPECT_EQ(data.stations.currentRow(), 2);
    EXPECT_EQ(data.stations.statementText(), u"SELECT*\r\nFROM radiolist\r\n"_s);
}

TEST(Catalog, ASearchConnectionThatCannotBeOpenedRefusesTheVideoList) {
    OpenCatalog catalog(fixture);
    auto& [db, data, holders, context, dialogs] = catalog;
    data.stations.setCurrentRow(1);
    // The file goes away while the program keeps its own connection: a search's extra
    // connections (opened at the first search the statements answer, here one with a wildcard)
    // cannot be opened any more.
    ASSERT_TRUE(QFile::rename(db.path(), db.path() + u".gone"_s));
    // Renaming the file leaves the program's own connection working, but the search fails at
    // videos, the first list; every list after it keeps its statement, rows and current row.
    EXPECT_EQ(failureOf([&] { catalog.data.search(u"б_"_s); }), u"unable to open database file"_s);
    EXPECT_FALSE(data.videos.isActive());
    EXPECT_EQ(holders.videoTitle.text(), QString());
    EXPECT_EQ(data.channels.statementText(), u"SELECT*\r\nFROM bdtv\r\n"_s); // untouched
    EXPECT_TRUE(data.channels.isActive());
    EXPECT_EQ(data.stations.recordCount(), 4);
    EXPECT_EQ(data.stations.currentRow(), 1);
}
