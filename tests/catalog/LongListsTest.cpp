// A long list shows its first rows at open(), already counting all of them, and gets the others
// afterwards: once they are in, the lists, current rows and error boxes are those a plain open
// gives, also when another process changed the file in between.
#include "catalog/Catalog.h"
#include "catalog/Database.h"
#include "search/QuerySnapshot.h"
#include "support/FakePorts.h"
#include "support/TempCatalog.h"

#include <QDir>
#include <QFile>
#include <QSignalSpy>
#include <QTemporaryDir>
#include <SQLiteCpp/Database.h>
#include <algorithm>
#include <csignal>
#include <fcntl.h>
#include <functional>
#include <gtest/gtest.h>
#include <linux/magic.h>
#include <sys/resource.h>
#include <sys/vfs.h>
#include <unistd.h>

using namespace Qt::StringLiterals;

namespace {

// Every list holds two rows or more: with one first row, each of them is a long list.
const QString everyListLong =
    TempCatalog::schemaSql() +
    u"INSERT INTO bdf (films, fhttp) VALUES ('Яблоко', 'http://a/1'), (NULL, 'http://a/2'), ('Ёж', NULL);"
    u"INSERT INTO bdtv (tv, http) VALUES ('Первый', 'http://t/1'), ('Второй', 'http://t/2');"
    u"INSERT INTO radiolist (radio, radiolink) VALUES ('Rock FM', 'http://r/1'), ('Эхо', 'http://r/2');"
    u"INSERT INTO fbdf (films, http) VALUES ('Ёж', 'http://a/3'), ('Яблоко', 'http://a/1');"
    u"INSERT INTO fbdtv (tv, http) VALUES ('Первый', 'http://t/1'), ('Спорт', 'http://t/3');"
    u"INSERT INTO fbdr (radio, http) VALUES ('Маяк', 'http://f/1'), ('Эхо', 'http://r/2');"_s;

QList<Query*> lists(Catalog& data) {
    return {&data.videos,         &data.channels,         &data.stations,
            &data.favoriteVideos, &data.favoriteChannels, &data.favoriteStations};
}

// What the user can see of an opened catalog: the boxes in order, then each query's state.
QStringList seen(Catalog& data, const FakeDialogs& dialogs) {
    QStringList seen = dialogs.shown;
    for (Query* q : lists(data)) {
        QString line =
            q->name() + (q->isActive() ? u" open, current %1:"_s.arg(q->currentRow()) : u" closed:"_s);
        for (int i = 0; i < q->recordCount(); ++i)
            line += u' ' + (q->titleIsNull(i) ? u"<null>"_s : q->title(i)) + u'|' + q->address(i);
        seen << line;
    }
    return seen;
}

// Opened showing `firstRows` rows of each list; `between` runs after the rest was read and before
// it is brought.
QStringList opened(const QString& path, int firstRows, const std::function<void()>& between = {}) {
    Catalog data(path);
    data.setFirstRows(firstRows);
    FakeDialogs dialogs;
    data.open(dialogs);
    if (!data.listsComplete()) { // the rest read before the file changes
        QSignalSpy read(&data, &Catalog::restRead);
        data.readRest();
        EXPECT_TRUE(read.wait(5000));
    }
    if (between)
        between();
    data.completeLists();
    EXPECT_TRUE(data.listsComplete());
    return seen(data, dialogs);
}

struct ChangeCase {
    const char* name;
    QString change; // SQL another process runs on the file; empty: none
};

// 70,000 films: more than 256 KiB of rows, texts, folds and the folds' starts; among them a title and
// an address left NULL.
const QString filmsOverMegabytes =
    TempCatalog::schemaSql() +
    u"WITH RECURSIVE n(i) AS (SELECT 1 UNION ALL SELECT i + 1 FROM n WHERE i < 70000)"
    u" INSERT INTO bdf (films, fhttp) SELECT CASE i WHEN 12345 THEN NULL ELSE"
    u" printf('Фильм номер %05d, снятый в году %d', i, 1900 + i % 120) END,"
    u" CASE i WHEN 23456 THEN NULL ELSE 'http://films.example/watch/' || i END FROM n;"_s;

// A folder of the test's own in its working folder, in the build tree, on disk.
// (Empty where the build tree is in memory itself, or its file system takes no files without a name.)
QString diskFolder(const QTemporaryDir& dir) {
    const QByteArray path = QFile::encodeName(dir.path());
    struct statfs system {};
    if (statfs(path.constData(), &system) != 0 || system.f_type == TMPFS_MAGIC ||
        system.f_type == RAMFS_MAGIC)
        return {};
    const int unnamed = ::open(path.constData(), O_TMPFILE | O_RDWR | O_CLOEXEC, 0600);
    if (unnamed < 0)
        return {};
    ::close(unnamed);
    return dir.path();
}

QStringList rowsOf(const QuerySnapshot& read) {
    const auto text = [&](const QuerySnapshot::Slice& slice) {
        return slice.length < 0 ? u"<null>"_s
                                : QString::fromUtf8(read.text.constData() + slice.offset, slice.length);
    };
    QStringList rows;
    for (const QuerySnapshot::Row& row : read.rows)
        rows << QString::number(row.key) + u'|' + text(row.title) + u'|' + text(row.address);
    return rows;
}

// Files a process may write at most `bytes` long, while it lives (a disk that fills up).
struct FileSizeLimit {
    explicit FileSizeLimit(rlim_t bytes) {
        getrlimit(RLIMIT_FSIZE, &before);
        struct rlimit limited = before;
        limited.rlim_cur = bytes;
        setrlimit(RLIMIT_FSIZE, &limited);
        signalBefore = std::signal(SIGXFSZ, SIG_IGN);
    }
    ~FileSizeLimit() {
        setrlimit(RLIMIT_FSIZE, &before);
        std::signal(SIGXFSZ, signalBefore);
    }
    struct rlimit before {};
    void (*signalBefore)(int) = nullptr;
};

} // namespace

// A long list's texts go to a file without a name in a folder on disk and are read through a
// mapping, which its search results keep; everywhere else, and when the disk refuses them midway,
// the same texts stay on the heap.
TEST(LongLists, TextsAndFoldsOfALongListAreReadFromAFileInTheFolderGivenWhereThereIsOne) {
    TempCatalog catalog(filmsOverMegabytes);
    Database database(catalog.path());
    database.connect();
    const auto read = [&](const QString& folder) {
        QuerySnapshot::Reading how;
        how.textFolder = folder;
        return QuerySnapshot::read(database.handle().getHandle(), u"SELECT * FROM bdf"_s, {}, u"films"_s,
                                   {u"key"_s, u"films"_s, u"fhttp"_s, {}}, how);
    };
    const QuerySnapshot onHeap = read({});
    const QStringList expected = rowsOf(onHeap);
    ASSERT_EQ(expected.size(), 70000);
    const std::optional<QuerySnapshot::FoldedTitles> expectedFolds =
        QuerySnapshot::foldTitles(onHeap.rows, onHeap.text, onHeap.titleLimit);
    ASSERT_TRUE(expectedFolds);
    EXPECT_EQ(expected[12344], u"12345|<null>|http://films.example/watch/12345"_s);

    const QTemporaryDir dir(QDir::current().filePath(u"texts-XXXXXX"_s));
    const QString onDisk = diskFolder(dir);
    struct FolderCase {
        const char* name;
        QString folder;
        bool mapped;
        rlim_t fileLimit = RLIM_INFINITY;
    };
    const FolderCase cases[] = {
        {"on_disk", onDisk, !onDisk.isEmpty()},
        {"in_memory", u"/dev/shm"_s, false},
        {"missing", dir.filePath(u"missing"_s), false},
        {"disk_full_after_512_KiB", onDisk, false, rlim_t(1) << 19},
    };
    for (const FolderCase& c : cases) {
        SCOPED_TRACE(c.name);
        std::optional<FileSizeLimit> limit;
        if (c.fileLimit != RLIM_INFINITY)
            limit.emplace(c.fileLimit);
        const QuerySnapshot snapshot = read(c.folder);
        limit.reset();
        EXPECT_EQ(snapshot.rows.isMapped(), c.mapped);
        EXPECT_EQ(snapshot.textMapping != nullptr, c.mapped);
        EXPECT_EQ(rowsOf(snapshot), expected);
        // The titles' folds for the first search, made while reading, go to a file too.
        ASSERT_EQ(snapshot.folds.has_value(), c.mapped);
        if (snapshot.folds) {
            EXPECT_EQ(snapshot.folds->all(), expectedFolds->all());
            EXPECT_TRUE(std::equal(snapshot.folds->starts.begin(), snapshot.folds->starts.end(),
                                   expectedFolds->starts.begin(), expectedFolds->starts.end()));
            EXPECT_TRUE(snapshot.folds->starts.isMapped());
        }
    }
    if (onDisk.isEmpty())
        GTEST_SKIP() << "no folder on disk in the working folder";

    // A search's rows outlive the list they were found in, and the folds it was found with.
    std::optional<QuerySnapshot> list = read(onDisk);
    std::optional<QuerySnapshot::FoldedTitles> folds = std::move(list->folds);
    const QuerySnapshot found = list->matching(*folds, "номер 2999");
    list.reset();
    folds.reset();
    EXPECT_EQ(rowsOf(found), expected.mid(29989, 10));
}

// Searched, written to and sorted, a list whose texts lie in a file is what one on the heap is.
TEST(LongLists, AListReadFromItsFileIsSearchedWrittenAndSortedAsAnyOther) {
    TempCatalog catalog(filmsOverMegabytes);
    const QTemporaryDir dir(QDir::current().filePath(u"catalog-XXXXXX"_s));
    const QString onDisk = diskFolder(dir);
    if (onDisk.isEmpty())
        GTEST_SKIP() << "no folder on disk in the working folder";
    const QString path = dir.filePath(u"bdv.db"_s);
    ASSERT_TRUE(QFile::copy(catalog.path(), path));
    Catalog data(path);
    data.setFirstRows(1);
    FakeDialogs dialogs;
    data.open(dialogs);
    data.completeLists();
    Query& films = data.videos;
    ASSERT_EQ(films.recordCount(), 70000);

    // The first search, from the folds read with the list; the emptied box keeps the rows with a title.
    data.search(u"НОМЕР 2999"_s);
    ASSERT_EQ(films.recordCount(), 10);
    EXPECT_EQ(films.title(0), u"Фильм номер 29990, снятый в году 2010"_s);
    EXPECT_EQ(films.title(9), u"Фильм номер 29999, снятый в году 2019"_s);
    data.search(QString());
    ASSERT_EQ(films.recordCount(), 69999);

    films.insertRecord(u"Фильм номер 70001"_s, u"http://films.example/watch/70001"_s);
    EXPECT_EQ(films.title(0), u"Фильм номер 00001, снятый в году 1901"_s);
    EXPECT_EQ(films.address(69998), u"http://films.example/watch/70000"_s);
    EXPECT_EQ(films.title(69999), u"Фильм номер 70001"_s);

    films.sort(u"fhttp"_s);
    EXPECT_EQ(films.address(0), QString()); // the NULL address sorts first
    EXPECT_EQ(films.title(0), u"Фильм номер 23456, снятый в году 1956"_s);
    EXPECT_EQ(films.address(1), u"http://films.example/watch/1"_s);

    data.search(u"НОМЕР 7000"_s);
    ASSERT_EQ(films.recordCount(), 2);
    EXPECT_EQ(films.title(0), u"Фильм номер 70000, снятый в году 1940"_s);
    EXPECT_EQ(films.title(1), u"Фильм номер 70001"_s);

    // A row deleted from a list read anew, whose rows lie in the file now.
    Catalog again(path);
    again.setFirstRows(1);
    again.open(dialogs);
    again.completeLists();
    again.videos.deleteCurrent();
    ASSERT_EQ(again.videos.recordCount(), 70000);
    EXPECT_EQ(again.videos.currentTitle(), u"Фильм номер 00002, снятый в году 1902"_s);
    EXPECT_EQ(again.videos.address(69999), u"http://films.example/watch/70001"_s);
    EXPECT_TRUE(dialogs.shown.isEmpty()) << dialogs.shown.join(u'\n').toStdString();
}

TEST(LongLists, ShowTheirFirstRowsCountingAllAndBringTheRestWhenNeeded) {
    TempCatalog catalog(everyListLong);
    Catalog data(catalog.path());
    data.setFirstRows(1);
    FakeDialogs dialogs;
    data.open(dialogs);
    EXPECT_TRUE(dialogs.shown.isEmpty());
    EXPECT_FALSE(data.listsComplete());
    Query& video = data.videos;
    // What the window shows at once: the first row, current, and room for all three.
    EXPECT_EQ(video.rowCount(), 3);
    EXPECT_EQ(video.currentRow(), 0);
    EXPECT_EQ(video.currentTitle(), u"Яблоко"_s);
    EXPECT_EQ(video.data(video.index(0, 0), Qt::DisplayRole).toString(), u"Яблоко"_s);
    EXPECT_TRUE(video.awaitsRows());
    // Reading a row not shown yet brings every list's rest first.
    EXPECT_EQ(video.title(2), u"Ёж"_s);
    EXPECT_TRUE(data.listsComplete());
    EXPECT_EQ(data.favoriteStations.recordCount(), 2);
    EXPECT_EQ(data.favoriteStations.title(1), u"Эхо"_s);
    EXPECT_EQ(video.currentRow(), 0);

    // Read in the background, told when read, then brought without waiting.
    Catalog later(catalog.path());
    later.setFirstRows(1);
    later.open(dialogs);
    QSignalSpy read(&later, &Catalog::restRead);
    later.readRest();
    ASSERT_TRUE(read.wait(5000));
    EXPECT_FALSE(later.listsComplete());
    later.completeLists();
    EXPECT_TRUE(later.listsComplete());
    EXPECT_EQ(seen(later, dialogs), seen(data, dialogs));

    // Sorting and adding work on the whole lists.
    Catalog busy(catalog.path());
    busy.setFirstRows(1);
    busy.open(dialogs);
    busy.stations.sort(u"radio"_s);
    // (Cyrillic comes first in the Russian order.)
    EXPECT_EQ(busy.stations.title(0), u"Эхо"_s);
    EXPECT_EQ(busy.stations.title(1), u"Rock FM"_s);
    busy.favoriteChannels.insertRecord(u"Новости"_s, u"http://t/4"_s);
    EXPECT_EQ(busy.favoriteChannels.recordCount(), 3);
    EXPECT_EQ(busy.favoriteChannels.currentRow(), 2);
    EXPECT_TRUE(dialogs.shown.isEmpty());
}

TEST(LongLists, OnceCompleteEqualAPlainOpenAlsoAfterAnotherProcessChangedTheFile) {
    const ChangeCase cases[] = {
        {"unchanged", {}},
        {"row_inserted", u"INSERT INTO bdtv (tv, http) VALUES ('Новый', 'http://t/5')"_s},
        {"row_deleted", u"DELETE FROM bdf WHERE films = 'Яблоко'"_s},
        {"title_changed", u"UPDATE radiolist SET radio = 'Маяк FM' WHERE radio = 'Эхо'"_s},
        {"column_renamed", u"ALTER TABLE radiolist RENAME COLUMN radio TO station"_s},
        {"table_dropped", u"DROP TABLE fbdtv"_s},
    };
    for (const ChangeCase& c : cases) {
        SCOPED_TRACE(c.name);
        TempCatalog plain(everyListLong), early(everyListLong);
        if (!c.change.isEmpty())
            plain.exec(c.change);
        const QStringList expected = opened(plain.path(), 1000);
        const QStringList seen = opened(early.path(), 1, [&] {
            if (!c.change.isEmpty())
                early.exec(c.change);
        });
        EXPECT_EQ(seen, expected);
    }
}

TEST(LongLists, BrokenCatalogsGiveTheSameBoxesInTheSameOrder) {
    const ChangeCase cases[] = {
        {"table_missing", u"DROP TABLE bdtv; DROP TABLE fbdf"_s},
        {"title_column_missing", u"ALTER TABLE bdf RENAME COLUMN films TO name"_s},
        {"title_a_number",
         u"DROP TABLE radiolist; CREATE TABLE radiolist (key INTEGER PRIMARY KEY, "
         u"radio INTEGER, radiolink TEXT(255)); INSERT INTO radiolist (radio) VALUES (1), (2)"_s},
    };
    for (const ChangeCase& c : cases) {
        SCOPED_TRACE(c.name);
        TempCatalog catalog(everyListLong);
        catalog.exec(c.change);
        const QStringList expected = opened(catalog.path(), 1000);
        ASSERT_FALSE(expected.size() == 6) << "the case refuses nothing";
        EXPECT_EQ(opened(catalog.path(), 1), expected);
    }
    // No file at all, and a file that is no database.
    QTemporaryDir dir;
    const QString missing = dir.filePath(u"bdv.db"_s);
    EXPECT_EQ(opened(missing, 1), opened(missing, 1000));
    EXPECT_FALSE(QFile::exists(missing));
    const QString garbage = dir.filePath(u"garbage.db"_s);
    QFile file(garbage);
    ASSERT_TRUE(file.open(QIODevice::WriteOnly));
    file.write(QByteArray(4096, 'x'));
    file.close();
    EXPECT_EQ(opened(garbage, 1), opened(garbage, 1000));
}
