/*
 * Drives the main window through MainWindowFixture to check the playlist import commands end to
 * end: Ctrl+O with chosen files, Ctrl+Shift+O with a typed address, and dropped files. The
 * fixture's dialogs record each box as "kind: text" in shown and answer from chosenFiles or
 * typedText. A test sets the answer, presses the keys and compares the recorded boxes. F7 and F8
 * pick the TV and radio lists first, and the import goes into whichever list is active. Grid row
 * counts and the database file show the outcome.
 */
#include "support/FormWidgets.h"
#include "support/LoopbackHttpServer.h"
#include "support/MainWindowFixture.h"

#include <QDropEvent>
#include <QFile>
#include <QMimeData>
#include <QTest>
#include <gtest/gtest.h>

using namespace Qt::StringLiterals;

namespace {

// Writes bytes to a file in dir and returns its path; the QFile closes when the function returns,
// so the bytes are on disk before the window reads the path.
QString playlist(const QTemporaryDir& dir, const QString& name, const QByteArray& bytes) {
    QFile file(dir.filePath(name));
    EXPECT_TRUE(file.open(QIODevice::WriteOnly));
    file.write(bytes);
    return file.fileName();
}

// An unreadable file reads as empty, which then fails the byte comparison instead of stopping the
// test.
QByteArray bytesOf(const QString& path) {
    QFile file(path);
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
}

} // namespace

TEST(ImportCommand, CtrlOImportsChosenPlaylistsIntoTheActiveListAndShowsThem) {
    MainWindowFixture app;
    app.start();
    const MainWindowWidgets ui(app.window);
    QTemporaryDir dir;
    QTest::keyClick(app.window, Qt::Key_F8); // the radio list
    // A filter that matches nothing empties the grid, so the later count shows that the import
    // cleared it.
    ui.FindEdit->setText(u"нет такого"_s);
    ASSERT_EQ(ui.sDBGrid1->model()->rowCount(), 0);
    app.dialogs.shown.clear();

    app.dialogs.chosenFiles = {
        playlist(dir, u"a.pls"_s, "[playlist]\nFile1=http://r.example/1\nTitle1=Станция 1\n"),
        playlist(dir, u"b.m3u"_s, "#EXTINF:-1,Станция 2\nhttp://r.example/2\n")};
    QTest::keyClick(ui.FindEdit, Qt::Key_O, Qt::ControlModifier);
    // Both files go in one import, and one box reports the total.
    EXPECT_EQ(app.dialogs.shown,
              (QStringList{u"files: Импорт списка"_s, u"information: Добавлено записей: 2"_s}));
    EXPECT_EQ(ui.FindEdit->text(), QString());
    // The radio grid lists the whole table with the two new rows, because the search text was
    // cleared.
    EXPECT_EQ(ui.sDBGrid1->model()->rowCount(), 13);
    EXPECT_EQ(ui.sDBGrid3->model()->rowCount(), 5); // the video list is read again as it was

    // Cancelling the dialog does nothing.
    app.dialogs.shown.clear();
    app.dialogs.chosenFiles.clear();
    QTest::keyClick(app.window, Qt::Key_O, Qt::ControlModifier);
    // An empty chosenFiles answers the dialog as cancelled, so no second box appears.
    EXPECT_EQ(app.dialogs.shown, QStringList{u"files: Импорт списка"_s});
}

TEST(ImportCommand, EntriesLeftOutAreNamedInTheBoxsDetailsAndANothingAddedImportIsAnError) {
    MainWindowFixture app;
    app.start();
    const MainWindowWidgets ui(app.window);
    QTemporaryDir dir;
    QTest::keyClick(app.window, Qt::Key_F7); // the TV list
    app.dialogs.shown.clear();

    const QString some =
        playlist(dir, u"tv.m3u"_s, "http://tv.example/1.m3u8\nканал/2.m3u8\nftp://x.example/3\n");
    app.dialogs.chosenFiles = {some};
    QTest::keyClick(app.window, Qt::Key_O, Qt::ControlModifier);
    ASSERT_EQ(app.dialogs.shown.size(), 2);
    // The details list each skipped entry as path:line: reason, one per line.
    EXPECT_EQ(app.dialogs.shown[1],
              u"information: Добавлено записей: 1. Пропущено: 2.\ndetails: "_s + some +
                  u":2: неверный адрес «канал/2.m3u8»: нужен полный адрес со схемой и узлом, например "
                  u"http://example.com/stream\n"_s +
                  some +
                  u":3: адрес «ftp://x.example/3»: схема ftp не для потоков; нужен адрес http, https, "
                  u"rtsp, rtmp, udp или mms"_s);
    EXPECT_EQ(ui.sDBGrid2->model()->rowCount(), 6);

    const QByteArray before = bytesOf(app.db.path());
    app.dialogs.shown.clear();
    const QString none = playlist(dir, u"none.m3u"_s, "канал/2.m3u8\n");
    app.dialogs.chosenFiles = {none};
    QTest::keyClick(app.window, Qt::Key_O, Qt::ControlModifier);
    ASSERT_EQ(app.dialogs.shown.size(), 2);
    // With nothing added the box is an error that gives the reason itself, ending in a full stop,
    // with no details part.
    EXPECT_EQ(app.dialogs.shown[1],
              u"error: "_s + none +
                  u":1: неверный адрес «канал/2.m3u8»: нужен полный адрес со схемой и узлом, "
                  u"например http://example.com/stream."_s);
    EXPECT_EQ(ui.sDBGrid2->model()->rowCount(), 6);
    // The database file keeps every byte when nothing is added.
    EXPECT_EQ(bytesOf(app.db.path()), before);
}

TEST(ImportCommand, CtrlShiftOImportsAListFromAnAddress) {
    LoopbackHttpServer server;
    // The list's only address is relative and must be resolved against the list's own URL.
    server.route("/tv.m3u", "#EXTM3U\n#EXTINF:-1,Канал по адресу\nlive/1.m3u8\n", "audio/x-mpegurl");
    MainWindowFixture app;
    app.start();
    const MainWindowWidgets ui(app.window);
    QTest::keyClick(app.window, Qt::Key_F7);

    struct Step {
        QString typed;
        QString box; // the box after the question, if any
        int rows;
    };
    // In order: empty text cancels with no second box; ftp is refused before any download; a 404
    // reports its HTTP status line; the real list adds one row.
    const Step steps[] = {
        {QString(), QString(), 5}, // cancelled
        {u"ftp://x.example/tv.m3u"_s,
         u"error: Адрес списка начинается с http:// или https://: «ftp://x.example/tv.m3u»."_s, 5},
        {server.url(u"/gone.m3u"_s),
         u"error: "_s + server.url(u"/gone.m3u"_s) + u": список не скачивается: HTTP/1.1 404 Not Found."_s,
         5},
        {server.url(u"/tv.m3u"_s), u"information: Добавлено записей: 1"_s, 6},
    };
    for (const Step& step : steps) {
        app.dialogs.shown.clear();
        app.dialogs.typedText = step.typed;
        QTest::keyClick(app.window, Qt::Key_O, Qt::ControlModifier | Qt::ShiftModifier);
        QStringList expected{u"ask: Импорт списка по адресу… / Адрес списка:"_s};
        if (!step.box.isEmpty())
            expected << step.box;
        EXPECT_EQ(app.dialogs.shown, expected) << step.typed.toStdString();
        EXPECT_EQ(ui.sDBGrid2->model()->rowCount(), step.rows) << step.typed.toStdString();
    }
    // The newest row wraps the address resolved against the server URL, /live/1.m3u8.
    EXPECT_EQ(app.db.scalar(u"SELECT http FROM bdtv ORDER BY key DESC"_s),
              u"<video controls autoplay src=\""_s + server.url(u"/live/1.m3u8"_s) + u"\"></video>"_s);
}

TEST(ImportCommand, DroppedPlaylistFilesAreImportedIntoTheActiveList) {
    MainWindowFixture app;
    app.start();
    const MainWindowWidgets ui(app.window);
    QTemporaryDir dir;
    QTest::keyClick(app.window, Qt::Key_F7);
    app.dialogs.shown.clear();

    QMimeData mime;
    mime.setUrls({QUrl::fromLocalFile(playlist(dir, u"tv.csv"_s, "Канал,http://tv.example/1.m3u8\n"))});
    const QPoint at = app.window->rect().center();
    // The window must accept the drag-enter before a drop is delivered.
    QDragEnterEvent enter(at, Qt::CopyAction, &mime, Qt::LeftButton, Qt::NoModifier);
    QApplication::sendEvent(app.window, &enter);
    ASSERT_TRUE(enter.isAccepted());
    QDropEvent drop(at, Qt::CopyAction, &mime, Qt::LeftButton, Qt::NoModifier);
    QApplication::sendEvent(app.window, &drop);
    // QTRY_COMPARE retries while processing events, so it also passes if the import runs after the
    // drop event returns.
    QTRY_COMPARE(app.dialogs.shown, QStringList{u"information: Добавлено записей: 1"_s});
    EXPECT_EQ(ui.sDBGrid2->model()->rowCount(), 6);
    EXPECT_EQ(app.db.scalar(u"SELECT http FROM bdtv ORDER BY key DESC"_s),
              u"<video controls autoplay src=\"http://tv.example/1.m3u8\"></video>"_s);
}
