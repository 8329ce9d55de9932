// The directory of radio stations as a user meets it: Ctrl+R, a search, play, add. Two loopback
// servers stand for the directory's: the first refuses, the second answers.
#include "radio/ui/StationDirectoryWindow.h"
#include "support/FormWidgets.h"
#include "support/MainWindowFixture.h"

#include <QApplication>
#include <QKeyEvent>
#include <QLineEdit>
#include <QPushButton>
#include <QRegularExpression>
#include <QStatusBar>
#include <QTableWidget>
#include <QTest>
#include <gtest/gtest.h>

using namespace Qt::StringLiterals;

namespace {

const QByteArray stations = R"json([
  {"stationuuid": "u-1", "name": "Радио Джаз", "countrycode": "ru", "tags": "jazz,smooth", "bitrate": 128,
   "url_resolved": "https://jazz.example/live", "favicon": "https://jazz.example/logo.png"},
  {"stationuuid": "u-2", "name": "<b>Bold</b>", "countrycode": "RU", "tags": "", "bitrate": 0,
   "url_resolved": "javascript:alert(1)"},
  {"stationuuid": "u-3", "name": "Второе радио", "countrycode": "RU", "tags": "pop", "bitrate": 320,
   "url_resolved": "http://second.example/stream.mp3"}
])json";

// Types text as keys do, letters of any alphabet.
void type(QWidget* widget, const QString& text) {
    for (const QChar c : text) {
        QKeyEvent press(QEvent::KeyPress, Qt::Key_unknown, Qt::NoModifier, QString(c));
        QApplication::sendEvent(widget, &press);
        QKeyEvent release(QEvent::KeyRelease, Qt::Key_unknown, Qt::NoModifier, QString(c));
        QApplication::sendEvent(widget, &release);
    }
}

struct Directory {
    MainWindowFixture app;
    LoopbackHttpServer refusing;
    LoopbackHttpServer answering;
    StationDirectoryWindow* window = nullptr;

    Directory() {
        refusing.routeRaw("/json/stations/search", "HTTP/1.1 500 Broken\r\nContent-Length: 0\r\n\r\n");
        refusing.routeRaw("/json/url/u-1", "HTTP/1.1 500 Broken\r\nContent-Length: 0\r\n\r\n");
        answering.route("/json/stations/search", stations, "application/json");
        answering.route("/json/url/u-1", "{\"ok\": true}", "application/json");
        answering.route("/json/url/u-3", "{\"ok\": true}", "application/json");
        app.writeConfig(u"[Directory]\r\nservers=%1, %2\r\n"_s.arg(refusing.url(QString()).chopped(1),
                                                                   answering.url(QString()).chopped(1)));
        app.start();
        QTest::keyClick(app.window, Qt::Key_R, Qt::ControlModifier);
        window = app.window->findChild<StationDirectoryWindow*>(u"StationDirectoryWindow"_s);
    }
    template <class T> T* part(const char* name) { return window->findChild<T*>(QString::fromLatin1(name)); }
    QTableWidget* grid() { return part<QTableWidget>("DirectoryGrid"); }
    int asked(const QByteArray& start) const {
        int count = 0;
        for (const QByteArray& request : answering.requests())
            count += request.startsWith(start) ? 1 : 0;
        return count;
    }
};

TEST(StationDirectory, FindsPlaysAndAddsStationsOfTheDirectory) {
    Directory directory;
    ASSERT_NE(directory.window, nullptr);
    EXPECT_EQ(directory.window->windowTitle(), u"Каталог радиостанций"_s);
    QTableWidget* grid = directory.grid();
    directory.part<QLineEdit>("DirectoryCountryEdit")->setText(u"RU"_s);
    type(directory.part<QLineEdit>("DirectorySearchEdit"), u"радио"_s);
    // The search comes 300 ms after the last key, from the server that answers; a station
    // without a web address is left out, markup in a name is text.
    ASSERT_TRUE(QTest::qWaitFor([&] { return directory.asked("GET /json/stations/search?name=%D1%80") == 1; },
                                10000));
    ASSERT_TRUE(QTest::qWaitFor([&] { return grid->rowCount() == 2; }, 10000));
    EXPECT_EQ(grid->item(0, 0)->text(), u"Радио Джаз"_s);
    EXPECT_EQ(grid->item(0, 2)->text(), u"jazz,smooth"_s);
    EXPECT_EQ(grid->item(1, 3)->text(), u"320"_s);
    const QList<QByteArray> asked = directory.answering.requests();
    ASSERT_FALSE(asked.isEmpty());
    EXPECT_TRUE(
        asked.last().startsWith("GET /json/stations/search?name=%D1%80%D0%B0%D0%B4%D0%B8%D0%BE&countrycode=RU"
                                "&hidebroken=true&order=clickcount&reverse=true&limit=100 "))
        << asked.last().toStdString();
    EXPECT_TRUE(asked.last().contains("\r\nUser-Agent: Kvelto/")) << asked.last().toStdString();

    // Enter on a row plays it in the player view, counted once.
    grid->setCurrentCell(0, 0);
    QTest::keyClick(grid, Qt::Key_Return);
    EXPECT_TRUE(QTest::qWaitFor([&] { return directory.asked("GET /json/url/u-1 ") >= 1; }, 10000));
    EXPECT_TRUE(directory.app.playerPageBytes().contains("https://jazz.example/live"))
        << directory.app.playerPageBytes().toStdString()
        << directory.app.dialogs.shown.join(u'\n').toStdString();

    // Added once; the second time the box says it is there, and it is not counted again.
    directory.part<QPushButton>("DirectoryAddButton")->click();
    directory.part<QPushButton>("DirectoryAddButton")->click();
    EXPECT_EQ(directory.app.dialogs.shown.mid(directory.app.dialogs.shown.size() - 2),
              (QStringList{u"information: Станция добавлена в список «Радио»."_s,
                           u"information: Эта станция уже есть в списке."_s}));
    EXPECT_EQ(directory.app.db.scalar(
                  u"SELECT count(*) FROM radiolist WHERE radiolink = 'https://jazz.example/live'"_s),
              u"1"_s);
    EXPECT_EQ(
        directory.app.db.scalar(u"SELECT logo FROM itemfacts WHERE address = 'https://jazz.example/live'"_s),
        u"https://jazz.example/logo.png"_s);
    // Counted are the play and the first add (refused by the first server first), not the
    // second add. That no count comes is seen by one that is asked for after it: the play of
    // the other station goes the same way, and by the time it is through a count of the second
    // add would have come.
    EXPECT_TRUE(QTest::qWaitFor([&] { return directory.asked("GET /json/url/u-1 ") >= 2; }, 10000));
    grid->setCurrentCell(1, 0);
    QTest::keyClick(grid, Qt::Key_Return);
    EXPECT_TRUE(QTest::qWaitFor([&] { return directory.asked("GET /json/url/u-3 ") == 1; }, 10000));
    EXPECT_EQ(directory.asked("GET /json/url/u-1 "), 2);
}

TEST(StationDirectory, SaysWhenNoServerAnswers) {
    Directory directory;
    directory.answering.routeRaw("/json/stations/search", "HTTP/1.1 503 Busy\r\nContent-Length: 0\r\n\r\n");
    directory.part<QLineEdit>("DirectorySearchEdit")->setText(u"x"_s);
    QTest::keyClick(directory.part<QLineEdit>("DirectorySearchEdit"), Qt::Key_Y);
    QStatusBar* status = directory.part<QStatusBar>("DirectoryStatus");
    EXPECT_TRUE(QTest::qWaitFor(
        [&] { return status->currentMessage().startsWith(u"Каталог недоступен: "_s); }, 10000))
        << status->currentMessage().toStdString();
    // The refusal of the server asked last (they are asked in a random order), in words and
    // with its status.
    EXPECT_TRUE(QRegularExpression(u"^Каталог недоступен: сервер ответил ошибкой: HTTP 50[03]$"_s)
                    .match(status->currentMessage())
                    .hasMatch())
        << status->currentMessage().toStdString();
    // Escape closes the window.
    QTest::keyClick(directory.grid(), Qt::Key_Escape);
    EXPECT_FALSE(directory.window->isVisible());
}

} // namespace
