/*
 * Tests the main window end to end through MainWindowFixture: its starting layout and state, the
 * start page and hidden windows that wait for the first paint, the boxes shown without a database,
 * and every menu key. They also cover how the search box reacts to keys and tab clicks, the status
 * line tracking only the active list, exit, and the keys resting while a modal window is open.
 * Fakes record the player's and guide's targets, the shell's opened links, the dialog boxes and
 * the server's requests, and the tests compare those records.
 */
#include "support/FormWidgets.h"
#include "support/MainWindowFixture.h"

#include "player/StartPage.h"

#include <QApplication>
#include <QFile>
#include <QStatusBar>
#include <QTabBar>
#include <QTest>
#include <gtest/gtest.h>

using namespace Qt::StringLiterals;

namespace {

QString current(const QTabWidget* tabs) {
    return tabs->currentWidget()->objectName();
}

// Clicks the tab as a user would, so the handlers for tab clicks run. setCurrentIndex alone would
// not run them.
void clickTab(QTabWidget* tabs, int index) {
    QTabBar* bar = tabs->tabBar();
    QTest::mouseClick(bar, Qt::LeftButton, {}, bar->tabRect(index).center());
}

} // namespace

TEST(MainWindow, StartsWithItsLayoutTheFirstVideoAndTheStartPage) {
    MainWindowFixture app;
    app.start();
    const MainWindowWidgets ui(app.window);
    EXPECT_EQ(app.window->windowTitle(), u"Kvelto 7"_s);
    EXPECT_EQ(app.window->size(), QSize(799, 531));
    EXPECT_EQ(ui.sPageControl1->geometry(), QRect(5, 15, 580, 430));
    EXPECT_EQ(ui.sPageControl2->geometry(), QRect(592, 15, 200, 410));
    EXPECT_EQ(ui.sBitBtn1->geometry(), QRect(595, 472, 200, 35));
    EXPECT_EQ(current(ui.sPageControl1), u"sTabSheet1"_s);
    EXPECT_EQ(current(ui.sPageControl2), u"sTabSheet3"_s);
    EXPECT_TRUE(app.dialogs.shown.isEmpty()) << app.dialogs.shown.join(u" | "_s).toStdString();
    EXPECT_EQ(app.window->statusText(), u"Ночь живых мертвецов (1968)"_s);
    // The start page is asked for once, and the only server request is the update check.
    EXPECT_EQ(app.player.targets, QStringList{app.siteBase() + u"/popup.php"_s});
    EXPECT_EQ(app.server.requests().size(), 1); // the update check
    EXPECT_TRUE(app.window->startPage()->timer().isActive());
    EXPECT_EQ(ui.sDBGrid2->model()->rowCount(), 5);
    EXPECT_EQ(ui.sDBGrid1->model()->rowCount(), 11);
    EXPECT_EQ(ui.sComboBox1->currentIndex(), -1);
    EXPECT_EQ(ui.sEdit1->text(), u"0"_s);
    EXPECT_EQ(ui.sEdit2->text(), u"0"_s);
    EXPECT_FALSE(ui.sCheckBox1->isChecked());
    // Starting reads the config and creates no file.
    EXPECT_EQ(app.configText(), u"<none>"_s); // reading creates nothing
}

TEST(MainWindow, TheStartPageAndHiddenWindowsWaitForTheFirstPaintOrComeBeforeInput) {
    // The favorites and add-ons windows are found among the top-level widgets by object name.
    const auto hiddenWindows = [] {
        QStringList names;
        for (const QWidget* window : QApplication::topLevelWidgets())
            if (window->objectName() == u"FavoriteForm"_s || window->objectName() == u"Form5"_s)
                names << window->objectName();
        return names;
    };
    {
        MainWindowFixture painted;
        // start returns before any paint: the start page has not been asked for and the two
        // windows do not exist yet.
        painted.waitForFirstPaint = false;
        painted.start();
        EXPECT_TRUE(painted.player.targets.isEmpty());
        EXPECT_TRUE(painted.window->startPage()->timer().isActive());
        EXPECT_TRUE(hiddenWindows().isEmpty());
        QTRY_COMPARE_WITH_TIMEOUT(painted.player.targets, QStringList{painted.siteBase() + u"/popup.php"_s},
                                  5000);
        EXPECT_EQ(hiddenWindows().size(), 2);
    }

    // A key pressed before the first paint finds the start page asked for and the windows built.
    MainWindowFixture early;
    early.waitForFirstPaint = false;
    early.start();
    // F4 before the first paint first runs the deferred work, so popup.php comes before tales.htm.
    QTest::keyClick(early.window, Qt::Key_F4);
    EXPECT_EQ(early.player.targets,
              (QStringList{early.siteBase() + u"/popup.php"_s, early.siteBase() + u"/player/tales.htm"_s}));
    EXPECT_EQ(hiddenWindows().size(), 2);
}

TEST(MainWindow, WithoutDatabaseShowsSevenBoxesThenEmptyLists) {
    MainWindowFixture app;
    // Starting without a database gives seven error boxes, the first being the database error; all
    // three grids are empty.
    app.start(false);
    ASSERT_EQ(app.dialogs.shown.size(), 7);
    EXPECT_TRUE(app.dialogs.shown.front().startsWith(u"error: unable to open database file"_s));
    const MainWindowWidgets ui(app.window);
    for (QTableView* grid : {ui.sDBGrid1, ui.sDBGrid2, ui.sDBGrid3})
        EXPECT_EQ(grid->model()->rowCount(), 0);
    EXPECT_EQ(app.window->statusText(), QString());
    app.dialogs.shown.clear();
    // F5 on a list that could not open reports the closed dataset.
    QTest::keyClick(app.window, Qt::Key_F5);
    EXPECT_EQ(app.dialogs.shown,
              QStringList{u"error: ADOQuery1: Cannot perform this operation on a closed dataset."_s});
}

TEST(MainWindow, EveryMenuKeyReachesItsCommand) {
    MainWindowFixture app;
    app.start();
    const MainWindowWidgets ui(app.window);
    const QString base = app.siteBase();

    QTest::keyClick(app.window, Qt::Key_F7);
    EXPECT_EQ(current(ui.sPageControl2), u"sTabSheet4"_s);
    QTest::keyClick(app.window, Qt::Key_F8);
    EXPECT_EQ(current(ui.sPageControl2), u"sTabSheet5"_s);
    QTest::keyClick(app.window, Qt::Key_F6);
    EXPECT_EQ(current(ui.sPageControl2), u"sTabSheet3"_s);
    QTest::keyClick(app.window, Qt::Key_F11);
    EXPECT_EQ(current(ui.sPageControl1), u"sTabSheet2"_s);

    // The TV guide loads on each showing of its page, and only then.
    QTest::keyClick(app.window, Qt::Key_F12);
    QTest::keyClick(app.window, Qt::Key_F12);
    EXPECT_EQ(app.guide.targets, QStringList{base + u"/channels/tvprogramm.html"_s});
    QTest::keyClick(app.window, Qt::Key_F9);
    EXPECT_EQ(current(ui.sPageControl1), u"sTabSheet1"_s);
    clickTab(ui.sPageControl1, 1);
    EXPECT_EQ(app.guide.targets.size(), 2);

    QTest::keyClick(app.window, Qt::Key_F1);
    QTest::keyClick(app.window, Qt::Key_F4);
    EXPECT_EQ(app.shell.opened, QStringList{base + u"/index/kvelto_rukovodstvo_polzovatelja/0-16"_s});
    EXPECT_EQ(app.player.targets.last(), base + u"/player/tales.htm"_s);

    QTest::keyClick(app.window, Qt::Key_A, Qt::ControlModifier);
    EXPECT_TRUE(app.favorites->isVisible());

    app.dialogs.shown.clear();
    // Both commands only ask; the window stays visible, so the exit was not carried out.
    QTest::keyClick(app.window, Qt::Key_Insert);
    QTest::keyClick(app.window, Qt::Key_F10);
    EXPECT_EQ(app.dialogs.shown,
              (QStringList{u"question: Вы действительно хотите добавить запись в Избранное?"_s,
                           u"question: Вы действительно хотите завершить работу с Kvelto?"_s}));
    EXPECT_TRUE(app.window->isVisible());

    // F2 from the favorites window plays the main window's current video.
    app.server.route("/details", "<object id=\"v\">X</object>");
    app.catalog->videos.setCurrentRow(0);
    app.window->currentItems().videoPage.bind(base + u"/details"_s);
    QTest::keyClick(app.favorites, Qt::Key_F2);
    EXPECT_EQ(
        app.playerPageBytes(),
        QByteArray("<HTML><BODY><div align=\"center\"><object id=\"v\">X</object></div></BODY></HTML>"));

    // A shortcut needs exactly its modifiers.
    const int before = static_cast<int>(app.player.targets.size());
    // Shift+F2 adds no player target.
    QTest::keyClick(app.window, Qt::Key_F2, Qt::ShiftModifier);
    EXPECT_EQ(app.player.targets.size(), before);
}

TEST(MainWindow, MenuKeysTypedInTheSearchBoxDoNotEditIt) {
    MainWindowFixture app;
    app.start();
    QLineEdit* find = MainWindowWidgets(app.window).FindEdit;
    find->setFocus();
    // Insert and Ctrl+A act as commands: the text is not changed and Ctrl+A does not select all.
    QTest::keyClicks(find, u"Ra"_s);
    QTest::keyClick(find, Qt::Key_Insert);
    QTest::keyClick(find, Qt::Key_A, Qt::ControlModifier);
    EXPECT_EQ(find->text(), u"Ra"_s);
    EXPECT_FALSE(find->hasSelectedText());
    EXPECT_TRUE(
        app.dialogs.shown.contains(u"question: Вы действительно хотите добавить запись в Избранное?"_s));
    EXPECT_TRUE(app.favorites->isVisible());
}

TEST(MainWindow, ShowKeysKeepTheSearchTextWhileTabClicksClearIt) {
    MainWindowFixture app;
    app.start();
    const MainWindowWidgets ui(app.window);
    QTest::keyClicks(ui.FindEdit, u"radio"_s);
    // "radio" narrows the radio list from 11 rows to 3.
    EXPECT_EQ(ui.sDBGrid1->model()->rowCount(), 3);
    QTest::keyClick(app.window, Qt::Key_F8);
    EXPECT_EQ(ui.FindEdit->text(), u"radio"_s);

    // Clicking the TV tab clears the search, so the radio list shows all 11 rows again, and the
    // status line shows the TV list's first title.
    clickTab(ui.sPageControl2, 1);
    EXPECT_EQ(ui.FindEdit->text(), QString());
    EXPECT_EQ(ui.sDBGrid1->model()->rowCount(), 11);
    EXPECT_EQ(app.window->statusText(), u"TRT World"_s); // the newly active list's first title

    // With the box empty, a tab click runs nothing: a sorted list keeps its order
    // (Russian order: Cyrillic titles before Latin ones).
    QTest::keyClick(app.window, Qt::Key_F5);
    EXPECT_EQ(app.catalog->channels.title(0), u"Слоны мечты"_s);
    EXPECT_EQ(app.catalog->channels.title(1), u"Al Jazeera English"_s);
    // With the search box empty, tab clicks reread nothing, so the sorted order stays.
    clickTab(ui.sPageControl2, 2);
    clickTab(ui.sPageControl2, 1);
    EXPECT_EQ(app.catalog->channels.title(0), u"Слоны мечты"_s);
}

TEST(MainWindow, StatusLineFollowsOnlyTheActiveList) {
    MainWindowFixture app;
    app.start();
    const MainWindowWidgets ui(app.window);
    ui.sDBGrid3->setCurrentIndex(ui.sDBGrid3->model()->index(2, 0));
    EXPECT_EQ(app.window->statusText(), u"Генерал (1926)"_s);
    EXPECT_EQ(app.window->currentItems().videoTitle.text(), u"Генерал (1926)"_s);
    // Picking a tab, a change of row in a list that is not active, and so on leave the status line
    // as it was; only the active list's current row changes it.
    QTest::keyClick(app.window, Qt::Key_F8); // picking a tab alone changes nothing
    EXPECT_EQ(app.window->statusText(), u"Генерал (1926)"_s);
    app.catalog->channels.setCurrentRow(1); // not the active list
    EXPECT_EQ(app.window->statusText(), u"Генерал (1926)"_s);
    // Choosing a radio row makes that list the active one: the status line and the station address
    // follow it.
    ui.sDBGrid1->setCurrentIndex(ui.sDBGrid1->model()->index(3, 0));
    EXPECT_EQ(app.window->statusText(), u"Radio Paradise"_s);
    EXPECT_EQ(app.window->currentItems().stationAddress.text(),
              u"https://stream.radioparadise.com/mp3-128"_s);
}

TEST(MainWindow, ExitAsksOnF10AndClosingRemovesThePlayerPage) {
    MainWindowFixture app;
    app.start();
    QTest::keyClick(app.window, Qt::Key_F8);
    QTest::keyClick(app.window, Qt::Key_F2); // writes main.html
    ASSERT_TRUE(QFile::exists(app.window->playerPagePath()));

    // A No answer keeps the window open. A Yes hides it and deletes the player page written by F2.
    app.dialogs.answers.enqueue(false);
    QTest::keyClick(app.window, Qt::Key_F10);
    EXPECT_TRUE(app.window->isVisible());
    app.dialogs.answers.enqueue(true);
    QTest::keyClick(app.window, Qt::Key_F10);
    EXPECT_FALSE(app.window->isVisible());
    EXPECT_FALSE(QFile::exists(app.window->playerPagePath()));

    // The close button asks nothing; a missing page is passed over.
    app.window->show();
    const int boxes = static_cast<int>(app.dialogs.shown.size());
    // The close button asks nothing, and the player page, already deleted, is skipped without a
    // box.
    MainWindowWidgets(app.window).sBitBtn1->click();
    EXPECT_FALSE(app.window->isVisible());
    EXPECT_EQ(app.dialogs.shown.size(), boxes);
}

TEST(MainWindow, MenuKeysRestWhileAModalWindowIsOpen) {
    MainWindowFixture app;
    app.start();
    QTest::keyClick(app.window, Qt::Key_F8);
    // While the add-ons window is application-modal, F2 does nothing in either window. Once it is
    // hidden, F2 writes the page.
    app.addOns->setWindowModality(Qt::ApplicationModal);
    app.addOns->show();
    QTest::keyClick(app.window, Qt::Key_F2);
    QTest::keyClick(app.addOns, Qt::Key_F2);
    EXPECT_EQ(app.playerPageBytes(), QByteArray("<none>"));
    app.addOns->hide();
    QTest::keyClick(app.window, Qt::Key_F2);
    EXPECT_NE(app.playerPageBytes(), QByteArray("<none>"));
}
