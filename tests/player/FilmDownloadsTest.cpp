/*
 * Checks that downloads from the player view's page are saved whole into a temporary folder, one
 * at a time, and that a broken, stalled, cancelled or disk-full download leaves no part of a file
 * behind. FilmServer runs on the test's own event loop and serves a 1 MiB body whole, cut off, or
 * stalled. The PlayerViewDownloads fixture gives a page on its own profile to FilmDownloads
 * together with FakeDialogs, and its shown list is the record of every message. The full-disk case
 * reruns this binary as a child process under a file size limit and reads its report back. A last
 * test checks the main window's status line during a download.
 */
#include "player/ui/FilmDownloads.h"
#include "support/FakePorts.h"
#include "support/FormWidgets.h"
#include "support/MainWindowFixture.h"

#include <QDir>
#include <QFile>
#include <QProcess>
#include <QSignalSpy>
#include <QTcpServer>
#include <QTcpSocket>
#include <QTemporaryDir>
#include <QTest>
#include <QTimer>
#include <QWebEnginePage>
#include <QWebEngineProfile>
#include <QWebEngineSettings>
#include <QWebEngineView>
#include <gtest/gtest.h>
#include <memory>

#include <csignal>
#include <sys/resource.h>

using namespace Qt::StringLiterals;

namespace {

// Upper bound in milliseconds for each wait on the engine; downloads pass through the engine's
// separate network process, so answers can take a while.
constexpr int waitMs = 20000;

// Serves /film as the download "film.mp4": whole, or cut off half way, or stalled after its
// first part. It runs on the test's
// event loop: the engine's network lives in another process.
class FilmServer {
public:
    enum class Body { Whole, CutOff, Stalled };

    explicit FilmServer(Body body) : m_body(body) {
        // The bytes repeat every 251, a period that is no power of two, so a chunk written at a
        // wrong power-of-two offset changes the content; for example, i = 36 gives 252 % 251 = 1.
        for (int i = 0; i < 1024 * 1024; ++i)
            film.append(char(i * 7 % 251));
        // No port is given, so the system picks a free one, and url() reads it back from
        // serverPort().
        m_server.listen(QHostAddress::LocalHost);
        QObject::connect(&m_server, &QTcpServer::newConnection, &m_server, [this] {
            // The loop drains every waiting socket, since one newConnection signal may stand for
            // several connections.
            while (QTcpSocket* socket = m_server.nextPendingConnection())
                QObject::connect(socket, &QTcpSocket::readyRead, socket, [this, socket] { serve(socket); });
        });
    }

    [[nodiscard]] QUrl url(const QString& path) const {
        return QUrl(u"http://127.0.0.1:%1%2"_s.arg(m_server.serverPort()).arg(path));
    }

    QByteArray film;

private:
    void serve(QTcpSocket* socket) {
        // A request head can arrive in several readyRead calls, so each socket gathers its bytes
        // here, and serve answers only once the blank line that ends the head has arrived.
        QByteArray& head = m_heads[socket];
        head += socket->readAll();
        if (!head.contains("\r\n\r\n"))
            return;
        // The path is the request line's second space-separated word, so "GET /film HTTP/1.1"
        // gives "/film"; a head with no space yields an empty path and gets the 404.
        const QByteArray path = head.split(' ').value(1);
        if (path != "/film") {
            socket->write("HTTP/1.1 404 Not Found\r\nContent-Length: 0\r\nConnection: close\r\n\r\n");
            socket->disconnectFromHost();
            return;
        }
        // The full length is announced even for the cut-off and stalled bodies, so the client can
        // tell that fewer bytes came than were promised.
        socket->write("HTTP/1.1 200 OK\r\nContent-Type: application/octet-stream\r\n"
                      "Content-Disposition: attachment; filename=\"film.mp4\"\r\nConnection: close\r\n"
                      "Content-Length: " +
                      QByteArray::number(film.size()) + "\r\n\r\n");
        switch (m_body) {
        case Body::Whole:
            socket->write(film);
            socket->disconnectFromHost();
            break;
        case Body::CutOff:
            socket->write(film.left(film.size() / 2));
            // The half is aborted only after the send buffer has drained, plus 300 ms for those
            // bytes to reach the client, so the body ends short of its Content-Length.
            QObject::connect(socket, &QTcpSocket::bytesWritten, socket, [socket] {
                if (socket->bytesToWrite() == 0)
                    QTimer::singleShot(300, socket, [socket] { socket->abort(); });
            });
            break;
        case Body::Stalled:
            // A quarter of the body, 262144 bytes, is sent and the socket stays open, so the
            // download keeps running until something cancels it.
            socket->write(film.left(film.size() / 4));
            break;
        }
    }

    Body m_body;
    QTcpServer m_server;
    QHash<QTcpSocket*, QByteArray> m_heads;
};

// The player view on its own off-the-record profile, saving into a temporary folder.
class PlayerViewDownloads : public ::testing::Test {
protected:
    PlayerViewDownloads() {
        view.setPage(page);
        // As in the player view: its local page links to the network.
        page->settings()->setAttribute(QWebEngineSettings::LocalContentCanAccessRemoteUrls, true);
        // The page is set on the view before FilmDownloads takes it, and dir already exists
        // because members are built before the constructor body runs.
        downloads = std::make_unique<FilmDownloads>(*page, dialogs, dir.path());
    }

    [[nodiscard]] QStringList files() const {
        // Hidden and system entries are listed too, so a dot-named partial file would still show
        // up; sorting by name puts "film (1).mp4" before "film.mp4", because a space sorts before
        // a dot.
        return QDir(dir.path()).entryList(QDir::Files | QDir::Hidden | QDir::System, QDir::Name);
    }

    [[nodiscard]] QByteArray read(const QString& name) const {
        QFile file(dir.filePath(name));
        // A missing file reads as an empty array, which never equals the 1 MiB film.
        return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
    }

    // Uses at least count rather than exactly count, so an extra message cannot make the wait time
    // out; the result is false after waitMs.
    bool waitForBoxes(qsizetype count) {
        return QTest::qWaitFor([&] { return dialogs.shown.size() >= count; }, waitMs);
    }

    // Members are destroyed in reverse order: downloads first, then the view, which deletes its
    // child page, then the profile, which the page must not outlive.
    QWebEngineProfile profile;
    QWebEngineView view;
    QWebEnginePage* page = new QWebEnginePage(&profile, &view);
    QTemporaryDir dir;
    FakeDialogs dialogs;
    std::unique_ptr<FilmDownloads> downloads;
};

TEST_F(PlayerViewDownloads, SavesTheFilmWholeUnderItsOwnNameThenUnderAFreeOne) {
    FilmServer server(FilmServer::Body::Whole);
    QSignalSpy progress(downloads.get(), &FilmDownloads::progress);
    QSignalSpy ended(downloads.get(), &FilmDownloads::ended);

    page->download(server.url(u"/film"_s));
    ASSERT_TRUE(waitForBoxes(1));
    const QString first = dir.filePath(u"film.mp4"_s);
    EXPECT_EQ(dialogs.shown, QStringList{u"message: Фильм сохранён: "_s + first});
    EXPECT_EQ(read(u"film.mp4"_s), server.film);
    ASSERT_FALSE(progress.isEmpty());
    EXPECT_TRUE(progress.first().first().toString().startsWith(u"Скачивание фильма: "_s));
    EXPECT_EQ(ended.size(), 1);

    // The user's way: the film link of the local download page in the player view.
    QTemporaryDir pageDir;
    QFile linkPage(pageDir.filePath(u"main.html"_s));
    ASSERT_TRUE(linkPage.open(QIODevice::WriteOnly));
    linkPage.write("<html><body><a id=\"film\" href=\"" + server.url(u"/film"_s).toEncoded() +
                   "\">film</a></body></html>");
    linkPage.close();
    bool loaded = false;
    // The handler is connected before load() so that loadFinished cannot be missed.
    QObject::connect(page, &QWebEnginePage::loadFinished, page, [&] { loaded = true; });
    page->load(QUrl::fromLocalFile(linkPage.fileName()));
    ASSERT_TRUE(QTest::qWaitFor([&] { return loaded; }, waitMs));
    page->runJavaScript(u"document.getElementById('film').click()"_s);
    ASSERT_TRUE(waitForBoxes(2));
    // film.mp4 already exists from the first download, so the second one gets the next free name.
    EXPECT_EQ(dialogs.shown.last(), u"message: Фильм сохранён: "_s + dir.filePath(u"film (1).mp4"_s));
    EXPECT_EQ(read(u"film (1).mp4"_s), server.film);
    EXPECT_EQ(files(), (QStringList{u"film (1).mp4"_s, u"film.mp4"_s}));
    EXPECT_EQ(ended.size(), 2);
}

TEST_F(PlayerViewDownloads, LeavesDownloadsOfOtherViewsToTheEngine) {
    FilmServer server(FilmServer::Body::Whole);
    QWebEnginePage guide(&profile);
    bool requested = false;
    // A QPointer lets the test see that the engine deleted the request without touching a dangling
    // pointer.
    QPointer<QWebEngineDownloadRequest> request;
    // The guide page is the context object, so the connection ends when the guide is destroyed.
    QObject::connect(&profile, &QWebEngineProfile::downloadRequested, &guide,
                     [&](QWebEngineDownloadRequest* r) {
                         requested = true;
                         request = r;
                     });
    guide.download(server.url(u"/film"_s));
    ASSERT_TRUE(QTest::qWaitFor([&] { return requested; }, waitMs));
    // Nobody accepted it, so the engine dropped it.
    EXPECT_TRUE(request.isNull());
    EXPECT_FALSE(downloads->isRunning());
    EXPECT_TRUE(files().isEmpty());
    EXPECT_TRUE(dialogs.shown.isEmpty());
}

TEST_F(PlayerViewDownloads, AConnectionLostMidFilmLeavesNoFile) {
    FilmServer server(FilmServer::Body::CutOff);
    QSignalSpy ended(downloads.get(), &FilmDownloads::ended);
    page->download(server.url(u"/film"_s));
    ASSERT_TRUE(waitForBoxes(1));
    // Also after the engine's own attempts to resume.
    EXPECT_EQ(dialogs.shown,
              QStringList{u"message: Не удалось скачать фильм: соединение оборвалось до конца файла"_s});
    EXPECT_EQ(files(), QStringList());
    EXPECT_EQ(ended.size(), 1);
    EXPECT_FALSE(downloads->isRunning());
}

TEST_F(PlayerViewDownloads, OneFilmAtATimeAndEndingRemovesThePartialFile) {
    FilmServer server(FilmServer::Body::Stalled);
    QSignalSpy ended(downloads.get(), &FilmDownloads::ended);
    page->download(server.url(u"/film"_s));
    // The wait also requires a file to exist, so the later check that cancelling removes it proves
    // something.
    ASSERT_TRUE(QTest::qWaitFor([&] { return downloads->isRunning() && !files().isEmpty(); }, waitMs));

    // This second request arrives while the stalled one is still running, so it is refused with a
    // message and does not end the first.
    page->download(server.url(u"/film"_s));
    ASSERT_TRUE(waitForBoxes(1));
    EXPECT_EQ(
        dialogs.shown,
        QStringList{u"message: Фильм уже скачивается. Дождитесь конца загрузки, потом начните следующую."_s});
    EXPECT_TRUE(downloads->isRunning());
    EXPECT_EQ(ended.size(), 0);

    // Cancelling takes effect before it returns: the download has stopped, ended has fired and the
    // partial file is gone, all without waiting.
    downloads->cancelAll();
    EXPECT_FALSE(downloads->isRunning());
    EXPECT_EQ(ended.size(), 1);
    EXPECT_EQ(files(), QStringList());
    // Whatever the engine still does with the cancelled download, nothing comes back.
    QTest::qWait(500);
    EXPECT_EQ(files(), QStringList());
    EXPECT_EQ(dialogs.shown.size(), 1);
}

TEST_F(PlayerViewDownloads, AFullDiskEndsTheFilmWithAMessageAndLeavesNoPartFile) {
    // The child process may write no file beyond 256 KiB, as if the disk were full.
    if (qEnvironmentVariableIsSet("KVELTO_FULL_DISK_REPORT")) {
        // Both the soft and hard limits are 256 KiB, below the 1 MiB film, so a write fails
        // partway through the download.
        const rlimit limit{256 * 1024, 256 * 1024};
        setrlimit(RLIMIT_FSIZE, &limit);
        // With SIGXFSZ ignored, a write past the limit fails with an error instead of killing the
        // process.
        std::signal(SIGXFSZ, SIG_IGN);
        // An existing 21-byte film.mp4 forces the download onto another name, and the parent
        // checks that this file is left as it was.
        QFile old(dir.filePath(u"film.mp4"_s));
        if (old.open(QIODevice::WriteOnly))
            old.write("the film saved before");
        old.close();
        FilmServer server(FilmServer::Body::Whole);
        page->download(server.url(u"/film"_s));
        waitForBoxes(1);
        QTest::qWait(300);
        QFile out(qEnvironmentVariable("KVELTO_FULL_DISK_REPORT"));
        if (out.open(QIODevice::WriteOnly))
            out.write((dialogs.shown.join(u'|') + u'\n' + files().join(u'|') + u'\n').toUtf8() +
                      read(u"film.mp4"_s));
        out.close();
        // _Exit skips destructors, so the child's temporary folders stay behind; the TMPDIR set
        // below puts them inside reportDir, which the parent removes.
        std::_Exit(0);
    }
    QTemporaryDir reportDir;
    const QString report = reportDir.filePath(u"report"_s);
    QProcess child;
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    env.insert(u"KVELTO_FULL_DISK_REPORT"_s, report);
    env.insert(u"TMPDIR"_s, reportDir.path()); // the child ends without removing its folders
    child.setProcessEnvironment(env);
    child.start(
        QCoreApplication::applicationFilePath(),
        {u"--gtest_filter=PlayerViewDownloads.AFullDiskEndsTheFilmWithAMessageAndLeavesNoPartFile"_s});
    ASSERT_TRUE(child.waitForFinished(60000));
    QFile file(report);
    ASSERT_TRUE(file.open(QIODevice::ReadOnly));
    const QList<QByteArray> lines = file.readAll().split('\n');
    ASSERT_EQ(lines.size(), 3);
    // The engine reports a write past the size limit as a failed write (a full disk as no space).
    EXPECT_EQ(QString::fromUtf8(lines[0]), u"message: Не удалось скачать фильм: ошибка записи файла"_s);
    EXPECT_EQ(QString::fromUtf8(lines[1]), u"film.mp4"_s) << "no part of the new film is left";
    EXPECT_EQ(lines[2], "the film saved before");
}

TEST(MainWindowDuringADownload, StatusLineShowsProgressThenWhatItWouldShowNow) {
    MainWindowFixture app;
    app.start();
    const MainWindowWidgets ui(app.window);
    const QString progress = u"Скачивание фильма: 1 % (0,1 МБ/с)"_s;
    QTest::keyClick(app.window, Qt::Key_F8); // the radio list is active; the line keeps the video
    app.window->showStatus(progress);
    EXPECT_EQ(app.window->statusText(), progress);
    // Restoring shows what the line would show now rather than what it showed before the progress
    // text.
    app.window->restoreStatus();
    EXPECT_EQ(app.window->statusText(), u"Ночь живых мертвецов (1968)"_s);

    // A pick during the download waits for its end.
    app.window->showStatus(progress);
    // This pick changes the current row while progress is shown, and the line keeps the progress
    // until it is restored.
    ui.sDBGrid1->setCurrentIndex(ui.sDBGrid1->model()->index(3, 0));
    EXPECT_EQ(app.window->statusText(), progress);
    app.window->restoreStatus();
    EXPECT_EQ(app.window->statusText(), u"Radio Paradise"_s);

    // Closing the window must emit closing exactly once.
    QSignalSpy closing(app.window, &MainWindow::closing);
    app.window->close();
    EXPECT_EQ(closing.size(), 1);
}

} // namespace
