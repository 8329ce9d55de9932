/*
 * Drives the main window and the favorites window by key presses and button clicks over a
 * temporary catalog, with FakeDialogs recording each box shown and answering questions from a
 * queue. Each test starts a MainWindowFixture, clears the recorded boxes so that only the step
 * under test counts, and queues an answer before each action that asks. It then compares the whole
 * list of boxes and reads row counts straight from the file through app.db.scalar, so both the
 * screen and the stored rows are checked.
 */
#include "support/FormWidgets.h"
#include "support/MainWindowFixture.h"

#include <QFile>
#include <QProcess>
#include <QTest>
#include <gtest/gtest.h>

using namespace Qt::StringLiterals;

namespace {
// The exact texts FakeDialogs records, each prefixed by the kind of box; whole lists are compared,
// so a changed wording or an extra box fails the test.
const QString addQuestion = u"question: Вы действительно хотите добавить запись в Избранное?"_s;
const QString added = u"message: Запись успешно добавлена!"_s;
const QString deleteQuestion = u"question: Вы действительно хотите удалить запись?"_s;
const QString cannotDelete = u"message: Нет возможности удалить запись!"_s;
} // namespace

// For each list, a No stores nothing, then a Yes through the button and a Yes through Insert store
// two rows; three questions but only two success messages are expected.
TEST(AddToFavorites, StoresTheActiveListsItemOnYesOnly) {
    MainWindowFixture app;
    app.start();
    const struct {
        Qt::Key listKey;
        const char16_t* table;
        const char16_t* title;
        const char16_t* address;
    } kinds[] = {
        {Qt::Key_F6, u"fbdf", u"Ночь живых мертвецов (1968)",
         u"https://archive.org/details/night_of_the_living_dead"},
        {Qt::Key_F7, u"fbdtv", u"TRT World", nullptr},
        {Qt::Key_F8, u"fbdr", u"Радио Рекорд", u"https://radiorecord.hostingradio.ru/rr_main96.aacp"},
    };
    for (const auto& kind : kinds) {
        const QString table = QString::fromUtf16(kind.table);
        const QString countSql = u"SELECT count(*) FROM "_s + table;
        const QString before = app.db.scalar(countSql);
        // Each favorites table keeps its title under a different column: fbdr under radio, fbdtv
        // under tv and fbdf under films.
        const QString titleColumn = table == u"fbdr"_s    ? u"radio"_s
                                    : table == u"fbdtv"_s ? u"tv"_s
                                                          : u"films"_s;
        // Counting rows with exactly this title proves that both new rows carry the listed item's
        // title, not merely that two rows appeared.
        const QString sameTitleSql = u"SELECT count(*) FROM %1 WHERE %2 = '%3'"_s.arg(
            table, titleColumn, QString::fromUtf16(kind.title));
        const int sameTitleBefore = app.db.scalar(sameTitleSql).toInt();
        // The list key makes that list active, and Insert takes the current item of the active
        // list.
        QTest::keyClick(app.window, kind.listKey);
        app.dialogs.shown.clear();
        app.dialogs.answers.enqueue(false);
        QTest::keyClick(app.window, Qt::Key_Insert);
        EXPECT_EQ(app.db.scalar(countSql), before);
        app.dialogs.answers.enqueue(true);
        MainWindowWidgets(app.window).AddToFavoritesBitBtn->click();
        app.dialogs.answers.enqueue(true);
        // Nothing refuses a duplicate, so the same item stored twice gives two rows.
        QTest::keyClick(app.window, Qt::Key_Insert); // the same item twice: two rows
        EXPECT_EQ(app.dialogs.shown, (QStringList{addQuestion, addQuestion, added, addQuestion, added}));
        EXPECT_EQ(app.db.scalar(countSql).toInt(), before.toInt() + 2) << table.toStdString();
        EXPECT_EQ(app.db.scalar(sameTitleSql).toInt(), sameTitleBefore + 2);
        if (kind.address) {
            // With key DESC the first row returned is the highest key, which is the row stored
            // last.
            EXPECT_EQ(app.db.scalar(u"SELECT http FROM %1 ORDER BY key DESC"_s.arg(table)),
                      QString::fromUtf16(kind.address));
        }
    }
    // The new row is the current favorite of its list; the window's tab is untouched.
    EXPECT_EQ(app.favorites->favoriteItems().stationTitle.text(), u"Радио Рекорд"_s);
    EXPECT_EQ(app.favorites->activeList(), MediaKind::Video);
}

// A search that matches nothing leaves the holders empty: the question is still asked, but after
// Yes no row is stored and no message follows, so fbdf keeps its single sample row.
TEST(AddToFavorites, EmptyHoldersStoreNothingAndSayNothing) {
    MainWindowFixture app;
    app.start();
    QTest::keyClicks(MainWindowWidgets(app.window).FindEdit, u"no such title"_s);
    app.dialogs.shown.clear();
    app.dialogs.answers.enqueue(true);
    QTest::keyClick(app.window, Qt::Key_Insert);
    EXPECT_EQ(app.dialogs.shown, QStringList{addQuestion});
    EXPECT_EQ(app.db.scalar(u"SELECT count(*) FROM fbdf"_s), u"1"_s);
}

TEST(AddToFavorites, ARefusedInsertShowsTheEngineMessageAndStoresNothing) {
    MainWindowFixture app;
    app.start();
    // Another process holds a write lock longer than the busy time-out.
    QProcess locker;
    // The sqlite3 shell runs as a separate process; waiting for its 'locked' output makes sure the
    // exclusive lock is held before Insert runs.
    locker.start(u"sqlite3"_s, {app.db.path()});
    locker.write("BEGIN EXCLUSIVE;\nSELECT 'locked';\n");
    ASSERT_TRUE(locker.waitForReadyRead(10000));
    app.dialogs.shown.clear();
    app.dialogs.answers.enqueue(true);
    QTest::keyClick(app.window, Qt::Key_Insert);
    // The lock is released only after Insert returns, so the insert must have given up on its own
    // busy time-out.
    locker.write("ROLLBACK;\n.quit\n");
    locker.waitForFinished();
    EXPECT_EQ(app.dialogs.shown, (QStringList{addQuestion, u"error: database is locked."_s}));
    EXPECT_EQ(app.db.scalar(u"SELECT count(*) FROM fbdf"_s), u"1"_s);
    // The list in memory also keeps one row, so the refused insert left no row that exists on
    // screen only.
    EXPECT_EQ(app.catalog->favoriteVideos.recordCount(), 1);
}

// The test runs itself twice: the parent starts the same binary filtered to this test with the
// variable set, and that child takes the branch below.
TEST(AddToFavorites, AStoredFavoriteSurvivesAKilledProcess) {
    // The child adds a favorite and is killed right after the success message.
    if (qEnvironmentVariableIsSet("KVELTO_ADD_AND_DIE")) {
        MainWindowFixture app;
        app.start();
        app.dialogs.answers.enqueue(true);
        QTest::keyClick(app.window, Qt::Key_Insert);
        // The report holds the catalog path on its first line and the last box shown on its
        // second; the parent reads both.
        QFile out(qEnvironmentVariable("KVELTO_ADD_AND_DIE"));
        if (out.open(QIODevice::WriteOnly))
            out.write(app.db.path().toUtf8() + '\n' + app.dialogs.shown.last().toUtf8());
        out.close();
        std::_Exit(9); // no destructors, no flushing: like a killed process
    }
    QTemporaryDir dir;
    const QString report = dir.filePath(u"report"_s);
    QProcess child;
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    env.insert(u"KVELTO_ADD_AND_DIE"_s, report);
    env.insert(u"TMPDIR"_s, dir.path()); // what the killed child leaves goes with our folder
    child.setProcessEnvironment(env);
    child.start(QCoreApplication::applicationFilePath(),
                {u"--gtest_filter=AddToFavorites.AStoredFavoriteSurvivesAKilledProcess"_s});
    child.waitForFinished(60000);
    QFile file(report);
    ASSERT_TRUE(file.open(QIODevice::ReadOnly));
    const QList<QByteArray> lines = file.readAll().split('\n');
    // Exactly two lines means the child got as far as writing its report before it exited.
    ASSERT_EQ(lines.size(), 2);
    EXPECT_EQ(QString::fromUtf8(lines[1]), added);
    // The temporary folder of the killed child is still there: read its catalog.
    Catalog data(QString::fromUtf8(lines[0]));
    FakeDialogs dialogs;
    data.open(dialogs);
    // Two rows, the sample favorite and the new one, read through a fresh Catalog, so they come
    // from the file the child left.
    EXPECT_EQ(data.favoriteVideos.recordCount(), 2);
}

// The extra row gives three radio favorites, so deleting the last row leaves a different row as
// the new last one.
TEST(FavoritesWindow, DeletesAfterTheQuestionAndSaysWhenItCannot) {
    MainWindowFixture app(TempCatalog::sampleSql() +
                          u"INSERT INTO fbdr (radio, http) VALUES ('Третья', 'c');"_s);
    app.start();
    const FavoritesWindowWidgets ui(app.favorites);
    // Ctrl+A shows the favorites window, as the later test checks by its visibility.
    QTest::keyClick(app.window, Qt::Key_A, Qt::ControlModifier);
    ui.sPageControl1->setCurrentWidget(ui.sTabSheet3);
    Query& radio = app.catalog->favoriteStations;
    radio.setCurrentRow(2); // the last row
    app.dialogs.shown.clear();

    // A No deletes nothing, so the count stays at 3.
    app.dialogs.answers.enqueue(false);
    QTest::keyClick(ui.sDBGrid3, Qt::Key_Escape); // Escape runs delete
    EXPECT_EQ(radio.recordCount(), 3);
    app.dialogs.answers.enqueue(true);
    QTest::keyClick(ui.sDBGrid3, Qt::Key_Escape);
    EXPECT_EQ(radio.recordCount(), 2);
    EXPECT_EQ(radio.currentTitle(), u"Радио Маяк"_s); // the new last row
    EXPECT_EQ(app.favorites->favoriteItems().stationTitle.text(), u"Радио Маяк"_s);
    EXPECT_EQ(app.db.scalar(u"SELECT count(*) FROM fbdr"_s), u"2"_s);
    EXPECT_EQ(app.dialogs.shown, (QStringList{deleteQuestion, deleteQuestion}));

    // Down to the empty list, then once more: the question, then the refusal.
    for (int i = 0; i < 3; ++i) {
        // Three Yes answers: two deletes empty the list, and the third asks its question and then
        // refuses with cannotDelete.
        app.dialogs.answers.enqueue(true);
        ui.DelsBitBtn->click();
    }
    EXPECT_EQ(radio.recordCount(), 0);
    EXPECT_EQ(app.dialogs.shown.mid(2),
              (QStringList{deleteQuestion, deleteQuestion, deleteQuestion, cannotDelete}));
    // The video favorites were not touched.
    EXPECT_EQ(app.catalog->favoriteVideos.recordCount(), 1);
}

// The alphabetical sort applies only to the channel list on the chosen tab; after closing and
// reopening, the position, the TV tab and the sort order remain.
TEST(FavoritesWindow, KeepsItsTabPositionAndSortAcrossClosing) {
    MainWindowFixture app(TempCatalog::sampleSql() + u"INSERT INTO fbdtv (tv, http) VALUES ('Арт', 'x');"_s);
    app.start();
    const FavoritesWindowWidgets ui(app.favorites);
    MainWindowWidgets(app.window).FavoritesBitBtn->click();
    ASSERT_TRUE(app.favorites->isVisible());
    ui.sPageControl1->setCurrentWidget(ui.sTabSheet2);
    ui.ABCsBitBtn->click();
    EXPECT_EQ(app.catalog->favoriteChannels.title(0), u"Арт"_s);
    EXPECT_EQ(app.catalog->favoriteStations.title(0), u"Radio Paradise"_s); // other lists keep their order
    app.favorites->move(40, 50);
    const QPoint where = app.favorites->pos();
    ui.ClosesBitBtn->click();
    EXPECT_FALSE(app.favorites->isVisible());
    QTest::keyClick(app.window, Qt::Key_A, Qt::ControlModifier);
    EXPECT_TRUE(app.favorites->isVisible());
    EXPECT_EQ(app.favorites->pos(), where);
    EXPECT_EQ(app.favorites->activeList(), MediaKind::Tv);
    EXPECT_EQ(app.catalog->favoriteChannels.title(0), u"Арт"_s);
}

TEST(FavoritesWindow, PlayingAFavoriteMakesItTheMainWindowsCurrentItem) {
    MainWindowFixture app;
    app.start();
    const FavoritesWindowWidgets ui(app.favorites);
    MainWindowWidgets(app.window).FavoritesBitBtn->click();
    CurrentItems& main = app.window->currentItems();

    // Video: the holders take the favorite even when its page cannot be downloaded.
    ui.StartsBitBtn->click();
    // The holders take the favorite even when the download fails, while the status text still
    // shows the main list's item.
    EXPECT_EQ(main.videoPage.text(), u"https://archive.org/details/TheGeneral720p1926"_s);
    EXPECT_EQ(main.videoTitle.text(), u"Генерал (1926)"_s);
    EXPECT_EQ(app.dialogs.shown.last(), u"message: Произошла ошибка подключения!"_s);
    EXPECT_EQ(app.window->statusText(), u"Ночь живых мертвецов (1968)"_s);

    // TV: only channelFragment takes the fragment, with CR LF line breaks.
    app.db.exec(u"UPDATE fbdtv SET http = 'a\nb'"_s);
    app.favorites->favoriteItems().channelAddress.bind(u"a\nb"_s);
    ui.sPageControl1->setCurrentWidget(ui.sTabSheet2);
    ui.StartsBitBtn->click();
    EXPECT_EQ(main.channelFragment.text(), u"a\r\nb"_s);
    EXPECT_EQ(app.playerPageBytes(), QByteArray("a\r\nb"));
    EXPECT_TRUE(main.channelLink.text().startsWith(u"<video"_s));

    // Radio, by a double-click on the favorite.
    ui.sPageControl1->setCurrentWidget(ui.sTabSheet3);
    app.catalog->favoriteStations.setCurrentRow(1);
    // Double-clicks the centre of the current row's cell, which is the row just set.
    QTest::mouseDClick(ui.sDBGrid3->viewport(), Qt::LeftButton, {},
                       ui.sDBGrid3->visualRect(ui.sDBGrid3->currentIndex()).center());
    EXPECT_EQ(main.stationTitle.text(), u"Радио Маяк"_s);
    EXPECT_TRUE(
        app.playerPageBytes().contains("value=\"https://icecast-vgtrk.cdnvideo.ru/mayakfm_mp3_192kbps\""));

    // Insert now stores the favorite again; moving in the main list restores the catalog item.
    QTest::keyClick(app.window, Qt::Key_F8);
    app.dialogs.answers.enqueue(true);
    QTest::keyClick(app.favorites, Qt::Key_Insert);
    EXPECT_EQ(app.db.scalar(u"SELECT count(*) FROM fbdr WHERE radio = 'Радио Маяк'"_s), u"2"_s);
    // Moving the main list's current row puts the catalog item back into the holder in place of
    // the favorite.
    app.catalog->stations.setCurrentRow(1);
    EXPECT_EQ(main.stationTitle.text(), u"Европа Плюс"_s);
}

TEST(FavoritesWindow, WithoutDatabaseEveryCommandReportsTheClosedList) {
    MainWindowFixture app;
    // Without a database, Insert gives the question and then the closed-list error, the sort gives
    // the same error, and delete gives its question and then only the refusal.
    app.start(false);
    app.dialogs.shown.clear();
    app.dialogs.answers.enqueue(true);
    QTest::keyClick(app.window, Qt::Key_Insert);
    const FavoritesWindowWidgets ui(app.favorites);
    ui.ABCsBitBtn->click();
    app.dialogs.answers.enqueue(true);
    ui.DelsBitBtn->click();
    EXPECT_EQ(app.dialogs.shown,
              (QStringList{addQuestion,
                           u"error: FavoriteVideoQuery: Cannot perform this operation on a closed dataset."_s,
                           u"error: FavoriteVideoQuery: Cannot perform this operation on a closed dataset."_s,
                           deleteQuestion, cannotDelete}));
}
