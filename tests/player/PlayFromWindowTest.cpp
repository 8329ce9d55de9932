/*
 * Drives the real main window through a MainWindowFixture that has a local HTTP server, a seeded
 * catalog database and a recording player and dialogs. A video, a TV channel and a radio station
 * are each played from their catalog grid by every trigger the window offers, and each trigger
 * must write the same player page and navigate the player to it exactly once. Two further tests
 * check that a failed video download leaves the earlier page and holders in place, and that the
 * film download page takes its .flv link from the current video even while another list is active.
 */
#include "support/FormWidgets.h"
#include "support/MainWindowFixture.h"

#include "player/PlayCommand.h"

#include <QHeaderView>
#include <QTest>
#include <gtest/gtest.h>

using namespace Qt::StringLiterals;

namespace {

// A downloaded page holding one object; the window should show it wrapped as videoPlayerPage.
const QByteArray videoPage =
    "<html><object id=\"clip\"><param name=\"movie\" value=\"m.swf\"></object></html>";
const QByteArray videoPlayerPage = "<HTML><BODY><div align=\"center\"><object id=\"clip\"><param "
                                   "name=\"movie\" value=\"m.swf\"></object></div>"
                                   "</BODY></HTML>";

// The same catalog row played through each trigger gives the same page.
void playEachWay(MainWindowFixture& app, QTableView* grid, const QByteArray& expected) {
    // These are five ways to play the current row: F2, the play button, a double-click on the
    // current cell, a double-click on the column header, and a double-click near the bottom-left
    // of the grid's viewport.
    const std::function<void()> triggers[] = {
        [&] { QTest::keyClick(app.window, Qt::Key_F2); },
        [&] { MainWindowWidgets(app.window).sBitBtn2->click(); },
        [&] {
            QTest::mouseDClick(grid->viewport(), Qt::LeftButton, {},
                               grid->visualRect(grid->currentIndex()).center());
        },
        [&] { QTest::mouseDClick(grid->horizontalHeader()->viewport(), Qt::LeftButton); },
        [&] {
            QTest::mouseDClick(grid->viewport(), Qt::LeftButton, {},
                               QPoint(20, grid->viewport()->height() - 5));
        },
    };
    int n = 0;
    for (const auto& trigger : triggers) {
        // Removing the file and clearing targets first means each trigger must write and navigate
        // by itself, so a result left by the previous trigger cannot pass.
        QFile::remove(app.window->playerPagePath());
        app.player.targets.clear();
        trigger();
        EXPECT_EQ(app.playerPageBytes(), expected) << "trigger " << n;
        EXPECT_EQ(app.player.targets, QStringList{app.window->playerPagePath()}) << "trigger " << n;
        ++n;
    }
}

} // namespace

TEST(PlayFromWindow, EachKindPlaysFromKeyButtonAndDoubleClick) {
    // The TV and radio rows go in with the schema; the video row waits until the server exists so
    // that its address can use siteBase.
    MainWindowFixture app(
        TempCatalog::schemaSql() +
        u"INSERT INTO bdtv (tv, http) VALUES ('Первый', '<video src=\"a.mp4\">\nline</video>');"
        u"INSERT INTO radiolist (radio, radiolink) VALUES ('Радио \"Ёлка\"', 'http://r/s');"_s);
    app.server.route("/video", videoPage);
    app.db.exec(u"INSERT INTO bdf (films, fhttp) VALUES ('Клип', '%1/video')"_s.arg(app.siteBase()));
    app.start();
    const MainWindowWidgets ui(app.window);

    playEachWay(app, ui.sDBGrid3, videoPlayerPage);
    EXPECT_EQ(app.server.requests().size(), 1 + 5); // the update check, then one download per play

    // F7 makes the TV grid active, so the same triggers play its stored fragment.
    QTest::keyClick(app.window, Qt::Key_F7);
    playEachWay(app, ui.sDBGrid2, "<video src=\"a.mp4\">\nline</video>"); // stored fragment, unchanged

    // F8 makes the radio grid active; the station name's quotes become &quot; and its Cyrillic is
    // written one byte per letter.
    QTest::keyClick(app.window, Qt::Key_F8);
    playEachWay(
        app, ui.sDBGrid1,
        QByteArray(
            "<html><body><div align=\"center\"><object id=\"mp\" type=\"application/x-ms-wmp\" "
            "width=\"360\" height=\"64\"><param name=\"URL\" value=\"http://r/s\"><param name=\"uiMode\" "
            "value=\"mini\"><param name=\"volume\" value=\"100\"><param name=\"autoStart\" "
            "value=\"true\"><embed type=\"application/x-mplayer2\" src=\"http://r/s\" width=\"360\" "
            "height=\"64\"></embed></object><br><strong>\xc2\xfb \xf1\xeb\xf3\xf8\xe0\xe5\xf2\xe5 "
            "\xd0\xe0\xe4\xe8\xee &quot;\xa8\xeb\xea\xe0&quot;</strong></div></body></html>"));
}

TEST(PlayFromWindow, AFailedDownloadKeepsThePageAndTheView) {
    MainWindowFixture app;
    app.server.route("/video", videoPage);
    app.start();
    // Binding the address straight into the current items sets the video without selecting a grid
    // row.
    app.window->currentItems().videoPage.bind(app.siteBase() + u"/video"_s);
    QTest::keyClick(app.window, Qt::Key_F2);
    // These are recorded after the good play, for comparison once the next download fails.
    const QStringList shown = app.player.targets;
    const QString videoPageHtml = app.window->playCommand().videoPageHtml().text();
    const QString videoPlayerMarkup = app.window->playCommand().videoPlayerMarkup().text();

    // The next answer is a 404, which the window must treat as a connection failure.
    app.server.respond("HTTP/1.1 404 Not Found\r\nContent-Length: 0\r\n\r\n");
    QTest::keyClick(app.window, Qt::Key_F2);
    EXPECT_EQ(app.dialogs.shown.last(), u"message: Произошла ошибка подключения!"_s);
    EXPECT_EQ(app.playerPageBytes(), videoPlayerPage);
    EXPECT_EQ(app.player.targets, shown);
    EXPECT_EQ(app.window->playCommand().videoPageHtml().text(), videoPageHtml);
    EXPECT_EQ(app.window->playCommand().videoPlayerMarkup().text(), videoPlayerMarkup);
}

TEST(PlayFromWindow, FilmDownloadOffersTheFlvLinkOfTheCurrentVideo) {
    MainWindowFixture app;
    app.server.route("/film",
                     "<object id=\"videoplayer4655\" data=\"p.swf\"><param value=\"file=http://cdn/f/1.flv\">"
                     "</object>");
    app.start();
    // Row 1 is made current, and its page address is bound to the /film route.
    app.catalog->videos.setCurrentRow(1);
    app.window->currentItems().videoPage.bind(app.siteBase() + u"/film"_s);
    QTest::keyClick(app.window, Qt::Key_F8); // another list active: the current video all the same
    QTest::keyClick(app.window, Qt::Key_F3);
    EXPECT_TRUE(app.playerPageBytes().contains("<strong>\xcd\xee\xf1\xf4\xe5\xf0\xe0\xf2\xf3"));
    EXPECT_TRUE(app.playerPageBytes().contains("<a href=\"http://cdn/f/1.flv\">"));

    // A failed second download reaches the error box with the fetcher's message.
    app.server.route("/film", "<object id=\"videoplayer4655\"></object>");
    // Two answers are queued, and the status line of the 500 one is what the error box shows.
    app.server.respond("HTTP/1.1 200 OK\r\nContent-Length: 29\r\n\r\n<object id=\"videoplayer4655\">");
    app.server.respond("HTTP/1.1 500 Server Error\r\nContent-Length: 0\r\n\r\n");
    MainWindowWidgets(app.window).sBitBtn6->click();
    EXPECT_EQ(app.dialogs.shown.last(), u"error: HTTP/1.1 500 Server Error."_s);
}
