#include "player/StartPage.h"
#include "playlists/CatalogLists.h"
#include "support/MainWindowFixture.h"
#include "support/PageScript.h"
#include "support/TestMedia.h"
#include "tv/GuideUpdate.h"

#include <QDateTime>
#include <QLabel>
#include <QMutex>
#include <QUrlQuery>
#include <QWebEngineView>

using namespace Qt::StringLiterals;

namespace {

QByteArray stamp(qint64 seconds) {
    return QDateTime::fromSecsSinceEpoch(seconds, Qt::UTC).toString(u"yyyyMMddHHmmss"_s).toLatin1() +
           " +0000";
}

QByteArray programme(qint64 start, qint64 stop, const char* title) {
    return "<programme start=\"" + stamp(start) + "\" stop=\"" + stamp(stop) + "\" channel=\"a1\"><title>" +
           title + "</title></programme>\n";
}

bool plays(QWebEngineView& view) {
    return QTest::qWaitFor(
        [&] {
            return evaluate(*view.page(),
                            u"(document.querySelector('video') || {currentTime: 0}).currentTime"_s)
                       .toDouble() > 0.5;
        },
        30000);
}

// A provider whose archive (catch-up "shift") answers only for the stretches the guide names,
// padded by the five minutes before that are the default, and for a `lutc` of about now; the
// live stream is the same address without them.
TEST(ArchiveFromTheGuide, APastProgrammeByEnterAndTheRunningOneFromItsStartPlayFromTheArchive) {
    QTemporaryDir media;
    ASSERT_TRUE(TestMedia::make(media.path()));
    MainWindowFixture app(TempCatalog::schemaSql());
    TestMedia::serve(media.path(), app.server);
    QFile playlist(media.path() + u"/video/list.m3u8"_s);
    ASSERT_TRUE(playlist.open(QIODevice::ReadOnly));
    const QByteArray hls = playlist.readAll();

    const qint64 now = QDateTime::currentSecsSinceEpoch();
    const qint64 pastStart = now - 7200;
    const qint64 runningStart = now - 600;
    QMutex asked;
    QList<qint64> archiveStarts;
    app.server.routeTo("/video/archive.m3u8", [&](const QByteArray& request) -> QByteArray {
        const QUrlQuery query(QUrl(QString::fromLatin1(request.split(' ').value(1))).query());
        const qint64 utc = query.queryItemValue(u"utc"_s).toLongLong();
        const qint64 lutc = query.queryItemValue(u"lutc"_s).toLongLong();
        const bool live = !query.hasQueryItem(u"utc"_s);
        const bool right = live || ((utc == pastStart - 300 || utc == runningStart - 300) &&
                                    qAbs(lutc - QDateTime::currentSecsSinceEpoch()) < 120);
        if (!right)
            return "HTTP/1.1 404 Not Found\r\nContent-Length: 0\r\n\r\n";
        const QMutexLocker lock(&asked);
        archiveStarts.append(live ? 0 : utc + 300);
        return "HTTP/1.1 200 OK\r\nContent-Type: application/vnd.apple.mpegurl\r\nContent-Length: " +
               QByteArray::number(hls.size()) + "\r\n\r\n" + hls;
    });

    // The archive's stretch that starts at `start` (0: the live stream) was asked for.
    const auto served = [&](qint64 start) {
        return QTest::qWaitFor(
            [&] {
                const QMutexLocker lock(&asked);
                return archiveStarts.contains(start);
            },
            20000);
    };

    const QString guide = app.db.dir() + u"/guide.xml"_s;
    QFile file(guide);
    ASSERT_TRUE(file.open(QIODevice::WriteOnly));
    file.write("<tv><channel id=\"a1\"><display-name>Архивный</display-name></channel>\n" +
               programme(now - 10 * 86400, now - 10 * 86400 + 3600, "Давно") +
               programme(pastStart, now - 3600, "Прошедшее") + programme(runningStart, now + 1200, "Идущее") +
               "</tv>\n");
    file.close();
    const QByteArray list =
        u"#EXTM3U\n#EXTINF:-1 tvg-id=\"a1\" catchup=\"shift\" catchup-days=\"3\",Архивный\n%1\n"_s
            .arg(app.server.url(u"/video/archive.m3u8"_s))
            .toUtf8();
    ASSERT_EQ(CatalogLists(app.db.path()).import(MediaKind::Tv, {{u"list.m3u"_s, list}}).added, 1);
    ASSERT_EQ(GuideUpdate(app.db.path(), nullptr).run({guide}, now).value(0).failure, QString());
    app.realPlayerView = true;
    app.realGuideView = true;
    app.start();
    QTimer& startTimer = app.window->startPage()->timer();
    ASSERT_TRUE(QTest::qWaitFor([&] { return !startTimer.isActive(); }, 10000));
    auto* player = app.window->findChild<QWebEngineView*>(u"WebBrowser1"_s);
    auto* guideView = app.window->findChild<QWebEngineView*>(u"WebBrowser2"_s);
    auto* tabs = app.window->findChild<QTabWidget*>(u"sPageControl1"_s);
    auto* status = app.window->findChild<QLabel*>(u"sStatusBar1Panel0"_s);
    ASSERT_TRUE(player && guideView && tabs && status);

    QTest::keyClick(app.window, Qt::Key_F7);
    const QString rowsStatus = status->text();
    QTest::keyClick(app.window, Qt::Key_F12);
    ASSERT_EQ(tabs->currentWidget()->objectName(), u"sTabSheet6"_s);
    const auto linksShown = [&](int count) {
        return QTest::qWaitFor(
            [&] { return evaluate(*guideView->page(), u"document.links.length"_s).toInt() == count; }, 20000);
    };
    // "Смотреть с начала", then the archive: what ended ten days ago is past its three days.
    ASSERT_TRUE(linksShown(2));
    EXPECT_EQ(
        evaluate(*guideView->page(), u"[...document.links].map(a => a.textContent).join('|')"_s).toString(),
        u"Смотреть с начала|Прошедшее"_s);

    // By the keyboard: Tab to the past programme (the first Tab may only bring the page the
    // focus; a busy machine takes its time with each), Enter.
    app.window->activateWindow();
    guideView->setFocus();
    QWidget* keys = nullptr;
    ASSERT_TRUE(QTest::qWaitFor(
        [&] {
            keys = guideView->focusProxy() ? guideView->focusProxy() : guideView;
            return keys->hasFocus();
        },
        10000));
    const auto focused = [&] {
        return evaluate(*guideView->page(), u"document.activeElement.textContent"_s).toString();
    };
    for (int tabs = 0; tabs < 12 && focused() != u"Прошедшее"_s; ++tabs) {
        const QString before = focused();
        QTest::keyClick(keys, Qt::Key_Tab);
        // The first Tab may move the focus only to the page: then nothing in it changes.
        (void)QTest::qWaitFor([&] { return focused() != before; }, 2000);
    }
    ASSERT_EQ(focused(), u"Прошедшее"_s);
    QTest::keyClick(keys, Qt::Key_Return);
    ASSERT_TRUE(
        QTest::qWaitFor([&] { return tabs->currentWidget()->objectName() == u"sTabSheet1"_s; }, 10000));
    EXPECT_TRUE(served(pastStart));
    EXPECT_TRUE(plays(*player));
    EXPECT_TRUE(status->text().startsWith(u"Архив: Прошедшее ("_s)) << status->text().toStdString();

    // By the mouse: what is on, from its start.
    QTest::keyClick(app.window, Qt::Key_F12);
    ASSERT_TRUE(linksShown(2));
    const QVariantList at = evaluate(*guideView->page(), u"(r => [r.x + r.width / 2, r.y + r.height / 2])"
                                                         u"(document.links[0].getBoundingClientRect())"_s)
                                .toList();
    ASSERT_EQ(at.size(), 2);
    keys = guideView->focusProxy() ? guideView->focusProxy() : guideView;
    QTest::mouseClick(keys, Qt::LeftButton, {}, QPoint(at[0].toInt(), at[1].toInt()));
    ASSERT_TRUE(QTest::qWaitFor([&] { return status->text().startsWith(u"Архив: Идущее ("_s); }, 10000))
        << status->text().toStdString();
    EXPECT_TRUE(served(runningStart));
    EXPECT_TRUE(plays(*player));

    // F2 on the row: live again, and the status line is the row's.
    QTest::keyClick(app.window, Qt::Key_F2);
    EXPECT_EQ(status->text(), rowsStatus);
    EXPECT_TRUE(served(0));
}

} // namespace
