/*
 * Exercises CatalogLists against throwaway SQLite catalogs made by TempCatalog. The tests import
 * playlist bytes or files into the Tv, Radio and Video lists, read rows back, export them and
 * create new catalog files. Each test builds its own catalog from schema SQL and imports into it.
 * It then checks the ImportResult counts and problem texts against what rows(), ItemFacts and the
 * raw file bytes show afterwards. Tv rows are stored as a video tag around the address, Radio rows
 * as the address alone, and request headers and archive attributes are kept beside a row and come
 * back through ItemFacts. Problem texts are compared word for word, so they pin each Russian
 * message and its file:line prefix.
 */
#include "playlists/CatalogLists.h"
#include "base/Failure.h"
#include "catalog/Catalog.h"
#include "catalog/ItemFacts.h"
#include "support/Failures.h"
#include "support/FakePorts.h"
#include "support/FileBytes.h"
#include "support/TempCatalog.h"

#include <QFile>
#include <gtest/gtest.h>

using namespace Qt::StringLiterals;

namespace {

// Flattens a kind's rows to "title | address" in the order rows() returns them, so a whole table
// compares as one list; for Tv the address part is the stored fragment, not the bare stream.
QStringList rowsOf(CatalogLists& catalog, MediaKind kind) {
    QStringList out;
    for (const CatalogRow& row : catalog.rows(kind))
        out << row.title + u" | "_s + row.address;
    return out;
}

// Uses each problem's full toString(), which carries the file:line prefix, so both the place and
// the wording are checked.
QStringList texts(const QList<CatalogProblem>& problems) {
    QStringList out;
    for (const CatalogProblem& p : problems)
        out << p.toString();
    return out;
}

TEST(CatalogLists, StoresEachKindAsTheProgramPlaysItAndSkipsRowsItAlreadyHas) {
    TempCatalog db(TempCatalog::schemaSql());
    CatalogLists catalog(db.path());
    // The query holds & and double quotes so the Tv row can be seen to escape them as &amp; and
    // &quot; when it wraps the address in a video tag.
    const QByteArray channels = "#EXTM3U\n#EXTINF:-1,Канал\nhttp://tv.example/a.m3u8?x=1&y=\"2\"\n";
    const QByteArray stations = "[playlist]\nFile1=http://r.example/1\nTitle1=Станция\n";

    ImportResult tv = catalog.import(MediaKind::Tv, {{u"ch.m3u"_s, channels}});
    ImportResult radio = catalog.import(MediaKind::Radio, {{u"st.pls"_s, stations}});
    EXPECT_EQ(tv.added, 1);
    EXPECT_EQ(radio.added, 1);
    EXPECT_EQ(
        rowsOf(catalog, MediaKind::Tv),
        QStringList{
            u"Канал | <video controls autoplay src=\"http://tv.example/a.m3u8?x=1&amp;y=&quot;2&quot;\">"
            u"</video>"_s});
    // Radio keeps the address exactly as read, with no markup.
    EXPECT_EQ(rowsOf(catalog, MediaKind::Radio), QStringList{u"Станция | http://r.example/1"_s});

    // The same list again, with one new station: only that one is added.
    radio = catalog.import(MediaKind::Radio, {{u"st.pls"_s, stations + "File2=http://r.example/2\n"},
                                              {u"again.m3u"_s, "http://r.example/2\n"}});
    // Two duplicates: File1 matches the row stored by the first import, and again.m3u's address
    // matches File2 from this same call, so duplicates count within one import as well as against
    // the table.
    EXPECT_EQ(radio.added, 1);
    EXPECT_EQ(radio.duplicates, 2);
    EXPECT_EQ(rowsOf(catalog, MediaKind::Radio).size(), 2);
}

TEST(CatalogLists, TakesWhatItCanAndNamesEveryEntryLeftOutWhileTheProgramHasTheFileOpen) {
    TempCatalog db;
    FakeDialogs dialogs;
    // The program opens the same file first, so the imports below must write while another Catalog
    // holds it open.
    Catalog program(db.path());
    program.open(dialogs);
    const int before = program.stations.recordCount();
    // Taken before any import so the all-or-nothing attempt can be compared with the whole file
    // byte for byte.
    const QByteArray original = fileBytes(db.path());
    CatalogLists catalog(db.path());
    const QList<PlaylistSource> lists{
        {u"good.m3u"_s, "http://r.example/1\nhttp://r.example/2\n"},
        {u"bad.csv"_s, "Раз,http://r.example/3\nДва,r.example/4\nТри,ftp://r.example/5\n"}};

    // All or nothing: one bad entry anywhere leaves the file untouched, and every problem is named.
    const ImportResult refused = catalog.import(MediaKind::Radio, lists, ImportMode::AllOrNothing);
    EXPECT_EQ(texts(refused.errors),
              (QStringList{
                  u"bad.csv:2: неверный адрес «r.example/4»: нужен полный адрес со схемой и узлом, например "
                  u"http://example.com/stream"_s,
                  u"bad.csv:3: адрес «ftp://r.example/5»: схема ftp не для потоков; нужен адрес http, "
                  u"https, rtsp, rtmp, udp или mms"_s}));
    EXPECT_EQ(refused.added, 0);
    EXPECT_EQ(fileBytes(db.path()), original);

    // Taking what fits: the same two problems, and the three good entries are stored.
    const ImportResult taken = catalog.import(MediaKind::Radio, lists);
    EXPECT_EQ(texts(taken.errors), texts(refused.errors));
    EXPECT_EQ(taken.added, 3);

    // A fragment that would not fit its column is left out at its line, found in the same pass
    // as a bad address; a title that would not fit is cut between two characters (never inside
    // "ё" written as е + U+0308).
    const QString longTitle = QString(254, u'ж') + u"е\u0308 хвост"_s;
    const QByteArray longAddress = "http://tv.example/" + QByteArray(2000, 'a') + "&b";
    const ImportResult tv = catalog.import(
        MediaKind::Tv, {{u"tv.m3u"_s, "#EXTINF:-1," + longTitle.toUtf8() + "\nhttp://tv.example/ok\n\n" +
                                          "#EXTINF:-1,Длинный\n" + longAddress + "\nnot/an/address\n"}});
    ASSERT_EQ(tv.errors.size(), 2);
    EXPECT_TRUE(tv.errors[0].toString().startsWith(u"tv.m3u:6: неверный адрес"_s));
    EXPECT_TRUE(tv.errors[1].toString().startsWith(u"tv.m3u:5: адрес слишком длинный"_s));
    ASSERT_EQ(tv.warnings.size(), 1);
    EXPECT_TRUE(tv.warnings[0].toString().startsWith(u"tv.m3u:2: название сокращено до длины 254"_s));
    EXPECT_EQ(tv.added, 1);
    // rows() lists rows in the order they were stored, so last() is the ok entry from tv.m3u,
    // under its shortened title.
    EXPECT_EQ(catalog.rows(MediaKind::Tv).last().title, QString(254, u'ж'));

    // The program sees the new rows at its next search.
    program.search(QString());
    // The three new rows are the Radio ones from the default-mode import; the all-or-nothing
    // attempt added none.
    EXPECT_EQ(program.stations.recordCount(), before + 3);
}

// The schema of the catalogs people have had for years: every column 255 characters long.
QString oldSchemaSql() {
    // Every TEXT(2048) column of the sample schema becomes TEXT(255).
    return TempCatalog::schemaSql().replace(u"TEXT(2048)"_s, u"TEXT(255)"_s);
}

TEST(CatalogLists, KeepsTheHeadersAStreamWantsBesideItsRow) {
    // Short enough for the oldest columns alone, too long with its headers written into it.
    const QString address = u"http://tv.example/"_s + QString(150, u'a') + u".m3u8"_s;
    const QByteArray list =
        "#EXTM3U\n#EXTINF:-1,Канал\n#EXTVLCOPT:http-referrer=http://site.example/?a=1&b=\"2\"\n" +
        address.toUtf8() + "|User-Agent=Player/1.0 (X11)\n#EXTINF:-1,Другой\nhttp://tv.example/2\n";
    const StreamHeaders headers{u"http://site.example/?a=1&b=\"2\""_s, u"Player/1.0 (X11)"_s};
    TempCatalog db(oldSchemaSql());
    CatalogLists catalog(db.path());
    const ItemFacts facts(db.path());
    // Each kind takes both entries even under 255-wide columns, which holds only because the
    // headers are not written into the address column.
    EXPECT_EQ(catalog.import(MediaKind::Tv, {{u"tv.m3u"_s, list}}).added, 2);
    EXPECT_EQ(catalog.import(MediaKind::Radio, {{u"r.m3u"_s, list}}).added, 2);
    const ImportResult video = catalog.import(MediaKind::Video, {{u"v.m3u"_s, list}});
    EXPECT_EQ(video.added, 2);
    EXPECT_EQ(video.warnings.size(), 1); // a web page is read with the program's own request
    // The rows hold the streams alone; played, they come with their headers.
    const QString fragment = CatalogLists::tvFragment(address);
    EXPECT_EQ(rowsOf(catalog, MediaKind::Tv),
              (QStringList{u"Канал | "_s + fragment,
                           u"Другой | "_s + CatalogLists::tvFragment(u"http://tv.example/2"_s)}));
    EXPECT_EQ(rowsOf(catalog, MediaKind::Radio),
              (QStringList{u"Канал | "_s + address, u"Другой | http://tv.example/2"_s}));
    // playedRow finds the Tv row by its fragment and the Radio row by the bare address, and the
    // headers come back from where they are kept beside the row.
    EXPECT_EQ(RowStream::of(facts.playedRow(MediaKind::Tv, fragment)).headers, headers);
    EXPECT_EQ(RowStream::of(facts.playedRow(MediaKind::Radio, address)).headers, headers);
    // An entry that had no headers plays exactly as stored.
    EXPECT_EQ(facts.playedRow(MediaKind::Radio, u"http://tv.example/2"_s), u"http://tv.example/2"_s);
    // Exported, the list says them again.
    QList<CatalogProblem> warnings;
    const QByteArray exported = catalog.exportList(MediaKind::Tv, CatalogLists::ListFormat::M3u, warnings);
    // Reading the export with the importer's own reader checks that the M3U form carries the
    // headers in a way imports understand.
    const Playlist back = PlaylistReader::read(exported);
    ASSERT_EQ(back.entries.size(), 2) << exported.toStdString();
    EXPECT_EQ(back.entries[0].headers, headers);
    // The same list again adds nothing; nor does it beside rows that carry their headers in
    // themselves, as older imports stored them.
    EXPECT_EQ(catalog.import(MediaKind::Tv, {{u"tv.m3u"_s, list}}).duplicates, 2);
    EXPECT_EQ(catalog.import(MediaKind::Radio, {{u"r.m3u"_s, list}}).duplicates, 2);
    // A catalog whose Radio row already holds the address joined with its headers, as older
    // imports wrote it.
    TempCatalog older(TempCatalog::schemaSql() +
                      u"INSERT INTO radiolist (radio, radiolink) VALUES ('Канал', '%1');"_s.arg(
                          HeadedAddress::join(address, headers)));
    CatalogLists olderCatalog(older.path());
    // Канал matches the joined row and is the one duplicate; Другой has no row in this catalog
    // yet.
    EXPECT_EQ(olderCatalog.import(MediaKind::Radio, {{u"r.m3u"_s, list}}).duplicates, 1);
    EXPECT_EQ(RowStream::of(
                  ItemFacts(older.path()).playedRow(MediaKind::Radio, HeadedAddress::join(address, headers)))
                  .headers,
              headers);
}

TEST(CatalogLists, KeepsToTheLengthTheFileDeclares) {
    // Only radiolist exists, with an 8-wide title and a 30-wide address, so the limits come from
    // the declared column types.
    TempCatalog db(u"CREATE TABLE radiolist (key INTEGER PRIMARY KEY AUTOINCREMENT, radio TEXT(8), radiolink "
                   u"VARCHAR(30));"_s);
    CatalogLists catalog(db.path());
    const ImportResult result = catalog.import(
        MediaKind::Radio,
        {{u"a.csv"_s, "Короткое,http://r.example/1\nОчень длинное,http://r.example/2/3/4/5/6/7/8/\n"}});
    // The refused address is 7 + 9 + 15 = 31 characters, one over the declared 30.
    EXPECT_EQ(
        texts(result.errors),
        QStringList{
            u"a.csv:2: адрес слишком длинный: его длина 31, а столбец radiolink вмещает не более 30"_s});
    // Короткое is exactly 8 characters and fits; the second entry is gone because of its address.
    EXPECT_EQ(rowsOf(catalog, MediaKind::Radio), QStringList{u"Короткое | http://r.example/1"_s});
    // This file has no table for Video, and the import throws Failure instead of reporting
    // per-entry problems.
    EXPECT_THROW((void)catalog.import(MediaKind::Video, {{u"v.m3u"_s, "http://v.example/\n"}}), Failure);
}

TEST(CatalogLists, CreatesTheSixTablesButNeverOverAnExistingFile) {
    QTemporaryDir dir;
    const QString path = dir.filePath(u"new.db"_s);
    // The path does not exist yet; the catalog opened on it right after has an empty list of every
    // kind.
    CatalogLists::create(path);
    CatalogLists created(path);
    for (MediaKind kind : {MediaKind::Video, MediaKind::Tv, MediaKind::Radio})
        EXPECT_TRUE(created.rows(kind).isEmpty());
    TempCatalog reference; // the sample catalog's own statements
    // Joins the CREATE statements of every user table, leaving out SQLite's own, so the new file
    // is compared statement by statement with the sample schema.
    const QString tables =
        u"SELECT group_concat(sql, ';') FROM sqlite_master WHERE type = 'table' AND name NOT "
        u"LIKE 'sqlite%'"_s;
    EXPECT_EQ(TempCatalog::scalarAt(path, tables), reference.scalar(tables));

    TempCatalog existing;
    const QByteArray before = fileBytes(existing.path());
    // failureOf yields the message of the thrown Failure; the existing file must keep every byte.
    EXPECT_EQ(failureOf([&] { CatalogLists::create(existing.path()); }),
              u"файл уже есть, каталог не создан"_s);
    EXPECT_EQ(fileBytes(existing.path()), before);
    // A path in a missing directory fails and leaves no file behind.
    EXPECT_TRUE(failureOf([&] {
                    CatalogLists::create(dir.filePath(u"no/such/dir.db"_s));
                }).startsWith(u"файл не создаётся"_s));
    EXPECT_FALSE(QFile::exists(dir.filePath(u"no/such/dir.db"_s)));
}

TEST(CatalogLists, ExportsAListThatImportsBackTheSame) {
    // This row is an iframe rather than the video tag imports write, so export cannot take an
    // address from it.
    TempCatalog db(
        TempCatalog::schemaSql() +
        u"INSERT INTO bdtv (tv, http) VALUES ('Чужой', '<iframe src=\"http://x.example/\"></iframe>');"_s);
    CatalogLists catalog(db.path());
    // Three CSV records: a quoted title with a comma, a quoted title with spaces and doubled
    // quotes, and a quoted address whose pipe tail carries %26 and a comma in the User-Agent.
    ASSERT_EQ(
        catalog
            .import(MediaKind::Tv, {{u"a.csv"_s, "\"Раз, два\",http://tv.example/1?a=1&b=2\n"
                                                 "\" Три \"\"3\"\"\",http://tv.example/3\n"
                                                 "Четыре,\"http://tv.example/4|Referer=http://s.example/%26&"
                                                 "User-Agent=A/1 (B, C)\"\n"}})
            .added,
        3);
    for (const auto format : {CatalogLists::CatalogLists::ListFormat::M3u, CatalogLists::ListFormat::Csv}) {
        QList<CatalogProblem> warnings;
        const QByteArray list = catalog.exportList(MediaKind::Tv, format, warnings);
        // In each format the iframe row is the one warning, and its text names row 1 and the
        // title.
        ASSERT_EQ(warnings.size(), 1);
        EXPECT_TRUE(warnings[0].toString().contains(u":1: «Чужой»"_s))
            << warnings[0].toString().toStdString();

        TempCatalog copy(TempCatalog::schemaSql());
        CatalogLists again(copy.path());
        EXPECT_EQ(again.import(MediaKind::Tv, {{u"list"_s, list}}).added, 3) << list.toStdString();
        // mid(1) drops the iframe row, stored first; the other three return with the same titles
        // and stored addresses after export and import into a fresh catalog.
        EXPECT_EQ(rowsOf(again, MediaKind::Tv), rowsOf(catalog, MediaKind::Tv).mid(1));
    }
}

} // namespace

TEST(CatalogLists, KeepsAChannelsArchiveBesideItsRow) {
    TempCatalog db(TempCatalog::schemaSql());
    CatalogLists catalog(db.path());
    ASSERT_EQ(
        catalog
            .import(MediaKind::Tv, {{u"tv.m3u"_s, "#EXTM3U\n#EXTINF:-1 catchup=\"default\" catchup-source="
                                                  "\"http://a.example/{utc}\" catchup-days=\"3\" "
                                                  "catchup-correction=\"1.5\" tvg-shift=\"-2\",Канал\n"
                                                  "http://tv.example/1.m3u8\n"}})
            .added,
        1);
    // channelOf looks up the attributes by kind and the bare stream address, not by the stored
    // video tag.
    const ChannelAttributes kept =
        ItemFacts(db.path()).channelOf(MediaKind::Tv, u"http://tv.example/1.m3u8"_s);
    EXPECT_EQ(kept.catchup, u"default"_s);
    EXPECT_EQ(kept.catchupSource, u"http://a.example/{utc}"_s);
    // Each value is parsed from its quoted text: days as an integer, correction as a decimal,
    // shift as a signed integer.
    EXPECT_EQ(kept.catchupDays, 3);
    EXPECT_EQ(kept.catchupCorrection, 1.5);
    EXPECT_EQ(kept.guideShift, -2);
    // tvChannels() reports the same attributes for the first channel.
    EXPECT_EQ(ItemFacts(db.path()).tvChannels().value(0).attributes.catchupSource, kept.catchupSource);
}

TEST(CatalogLists, ImportsPublicListsAsTheirAuthorsMeantThem) {
    // Lists as they are published (see the README beside them): entry counts, the lines left
    // out, and the entries that keep a Referer or User-Agent for their stream.
    struct Case {
        const char* file;
        MediaKind kind;
        int added;
        QStringList leftOut; // "LINE: start of the reason"
        int warnings;
        int withHeaders;
        // Entries that only the 255-wide columns refuse; the old-schema run expects them as extra
        // left-out lines and fewer rows added.
        QStringList tooLongForOldColumns = {}; // addresses longer than 255 characters themselves
    };
    // Each case reads: file, kind, rows added, left-out lines, warning count, rows with headers,
    // and entries refused only by the old columns.
    const Case cases[] = {
        {"iptv-org-ir.m3u", MediaKind::Tv, 112, {}, 0, 18},
        {"iptv-playlist-parser-base.m3u",
         MediaKind::Tv,
         4,
         {u"8: неверный адрес"_s, u"20: неверный адрес"_s},
         1,
         1,
         {u"16: адрес слишком"_s}},
        {"iptv-playlist-parser-pipe.m3u", MediaKind::Tv, 2, {}, 0, 2},
        {"openstations.pls", MediaKind::Radio, 18, {}, 0, 0},
    };
    // A catalog of the oldest columns takes the same rows as a new one: headers cost no row.
    for (const Case& c : cases)
        for (const QString& schema : {TempCatalog::schemaSql(), oldSchemaSql()}) {
            // The two traces label a failure with the file and the schema that ran.
            SCOPED_TRACE(c.file);
            SCOPED_TRACE(schema.contains(u"TEXT(2048)"_s) ? "new columns" : "old columns");
            TempCatalog db(schema);
            CatalogLists catalog(db.path());
            // The directory comes from a compile-time definition and holds the published lists.
            const QString path = QStringLiteral(KVELTO_PUBLIC_LISTS "/") + QString::fromLatin1(c.file);
            const ImportResult result = catalog.importFiles(c.kind, {path});
            const bool old = !schema.contains(u"TEXT(2048)"_s);
            // For the base list under old columns: 4 − 1 = 3 rows added.
            EXPECT_EQ(result.added, c.added - (old ? c.tooLongForOldColumns.size() : 0));
            QStringList leftOut;
            for (const CatalogProblem& problem : result.errors)
                leftOut << u"%1: %2"_s.arg(problem.line).arg(problem.text.section(u' ', 0, 1));
            // Column refusals follow the reader's errors, so for the base list under old columns
            // the order is 8, 20, then 16.
            EXPECT_EQ(leftOut, c.leftOut + (old ? c.tooLongForOldColumns : QStringList()));
            EXPECT_EQ(result.warnings.size(), c.warnings);
            int withHeaders = 0;
            const ItemFacts facts(db.path());
            for (const CatalogRow& row : catalog.rows(c.kind))
                withHeaders += RowStream::of(facts.playedRow(c.kind, row.address)).headers.isEmpty() ? 0 : 1;
            EXPECT_EQ(withHeaders, c.withHeaders);
        }
}
