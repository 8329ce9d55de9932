/*
 * Tests that playlist files, whether chosen in the file dialog (Ctrl+O) or dropped on the window,
 * are imported into the active list. The dialogs fake records each box as "kind: text", returns
 * chosenFiles from the file dialog, and lets the tests check which boxes appeared and in what
 * order. A refused file must leave the catalog file byte-for-byte unchanged.
 */
#include "support/FormWidgets.h"
#include "support/MainWindowFixture.h"

#include <QDropEvent>
#include <QFile>
#include <QMimeData>
#include <QTest>
#include <gtest/gtest.h>

using namespace Qt::StringLiterals;

namespace {

// The QFile closes when it goes out of scope, so the bytes are on disk before the import reads the
// file. The returned path is what the file dialog or the drop hands over.
QString playlist(const QTemporaryDir& dir, const QString& name, const QByteArray& bytes) {
    QFile file(dir.filePath(name));
    EXPECT_TRUE(file.open(QIODevice::WriteOnly));
    file.write(bytes);
    return file.fileName();
}

// A file that cannot be opened gives an empty array.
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
    // A search with no matches empties the grid, so the test can see the import clear the search
    // box and show the whole list.
    ui.FindEdit->setText(u"нет такого"_s);
    ASSERT_EQ(ui.sDBGrid1->model()->rowCount(), 0);
    app.dialogs.shown.clear();

    // One station in a .pls file and one in a .m3u file, hence "Добавлено записей: 2".
    app.dialogs.chosenFiles = {
        playlist(dir, u"a.pls"_s, "[playlist]\nFile1=http://r.example/1\nTitle1=Станция 1\n"),
        playlist(dir, u"b.m3u"_s, "#EXTINF:-1,Станция 2\nhttp://r.example/2\n")};
    // The key is pressed on the search box, so the shortcut also works with focus there.
    QTest::keyClick(ui.FindEdit, Qt::Key_O, Qt::ControlModifier);
    EXPECT_EQ(app.dialogs.shown,
              (QStringList{u"files: Импорт списка"_s, u"information: Добавлено записей: 2"_s}));
    EXPECT_EQ(ui.FindEdit->text(), QString());
    // The 11 radio rows the catalog starts with plus the 2 imported.
    EXPECT_EQ(ui.sDBGrid1->model()->rowCount(), 13);
    EXPECT_EQ(ui.sDBGrid3->model()->rowCount(), 5); // the video list is read again as it was

    // Cancelling the dialog does nothing.
    app.dialogs.shown.clear();
    // An empty choice stands for a cancelled file dialog.
    app.dialogs.chosenFiles.clear();
    QTest::keyClick(app.window, Qt::Key_O, Qt::ControlModifier);
    EXPECT_EQ(app.dialogs.shown, QStringList{u"files: Импорт списка"_s});
}

TEST(ImportCommand, ARefusedImportShowsItsFirstProblemAndStoresNothing) {
    MainWindowFixture app;
    app.start();
    const MainWindowWidgets ui(app.window);
    QTemporaryDir dir;
    QTest::keyClick(app.window, Qt::Key_F7); // the TV list
    const QByteArray before = bytesOf(app.db.path());
    app.dialogs.shown.clear();

    const QString bad = playlist(dir, u"tv.m3u"_s, "http://tv.example/1.m3u8\nканал/2.m3u8\nftp:/x\n");
    app.dialogs.chosenFiles = {bad};
    QTest::keyClick(app.window, Qt::Key_O, Qt::ControlModifier);
    // Two boxes: the file dialog and the error.
    ASSERT_EQ(app.dialogs.shown.size(), 2);
    EXPECT_EQ(app.dialogs.shown[1],
              u"error: "_s + bad +
                  u":2: неверный адрес «канал/2.m3u8»: нужен полный адрес со схемой и узлом, "
                  u"например http://example.com/stream."_s);
    EXPECT_EQ(ui.sDBGrid2->model()->rowCount(), 5);
    EXPECT_EQ(bytesOf(app.db.path()), before);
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
    QDragEnterEvent enter(at, Qt::CopyAction, &mime, Qt::LeftButton, Qt::NoModifier);
    QApplication::sendEvent(app.window, &enter);
    // The window has to accept the drag of a local file URL before the drop means anything.
    ASSERT_TRUE(enter.isAccepted());
    QDropEvent drop(at, Qt::CopyAction, &mime, Qt::LeftButton, Qt::NoModifier);
    QApplication::sendEvent(app.window, &drop);
    // QTRY waits in case the drop's import finishes after the event returns. No file dialog is
    // shown for a drop.
    QTRY_COMPARE(app.dialogs.shown, QStringList{u"information: Добавлено записей: 1"_s});
    EXPECT_EQ(ui.sDBGrid2->model()->rowCount(), 6);
    // The newest TV row's address is stored wrapped in a video tag.
    EXPECT_EQ(app.db.scalar(u"SELECT http FROM bdtv ORDER BY key DESC"_s),
              u"<video controls autoplay src=\"http://tv.example/1.m3u8\"></video>"_s);
}
