/*
 * Exercises the TV guide tab against a real catalog built by the tests themselves. `GuideApp`
 * imports an M3U list whose `url-tvg` points at an XMLTV file written on the spot, reads that file
 * through `GuideUpdate` at a single captured `now`, and only then starts the window, so the guide
 * data exists before the tab first draws. The first test follows which channel gets a generated
 * page and which gets the site's address. The second drives `GuideTab::updateWhenDue` on its own
 * with fake views and a `Config.ini` listing sources. The third stores an Xtream account and
 * checks that its archive address form is probed once and then remembered.
 */
#include "tv/GuideTab.h"
#include "player/FixedPages.h"
#include "playlists/CatalogLists.h"
#include "settings/ThemeCatalog.h"
#include "support/FakeXtreamPanel.h"
#include "support/FormWidgets.h"
#include "support/MainWindowFixture.h"
#include "tv/GuideUpdate.h"
#include "tv/ProviderAccounts.h"
#include "tv/XtreamPanel.h"

#include <QDateTime>
#include <QFile>
#include <QSignalSpy>
#include <QTest>

#include <gtest/gtest.h>

using namespace Qt::StringLiterals;

namespace {

// Formats seconds since the epoch as an XMLTV time in UTC: fourteen digits `yyyyMMddHHmmss`
// followed by ` +0000`.
QByteArray stamp(qint64 seconds) {
    return QDateTime::fromSecsSinceEpoch(seconds, Qt::UTC).toString(u"yyyyMMddHHmmss"_s).toLatin1() +
           " +0000";
}

// Linear search over the query's rows; returns the first row whose title matches, or -1 when there
// is none, which callers check with `ASSERT_GE`.
int rowTitled(const Query& list, const QString& title) {
    for (int row = 0; row < list.recordCount(); ++row)
        if (list.title(row) == title)
            return row;
    return -1;
}

// A TV list whose channel "Гид" has a guide (with a logo on the loopback server) beside the
// sample catalog's channels, which have none.
struct GuideApp {
    MainWindowFixture app;
    // Captured once, so the file's programmes and `GuideUpdate::run` use the same instant; the
    // first programme spans now-1800 to now+1800 and is therefore the running one.
    qint64 now = QDateTime::currentSecsSinceEpoch();

    GuideApp() {
        // A small body that begins with the PNG signature and is padded with 64 bytes; the server
        // sends it as image/png, and the page later embeds it as a data URL.
        QByteArray logo("\x89PNG\r\n\x1a\n");
        logo += QByteArray(64, 'x');
        app.server.route("/logo.png", logo, "image/png");
        const QString guide = app.db.dir() + u"/guide.xml"_s;
        QFile file(guide);
        EXPECT_TRUE(file.open(QIODevice::WriteOnly));
        // The running title holds escaped angle brackets, so the tooltip must show them decoded
        // and the generated page must escape them again.
        file.write("<tv><channel id=\"g1\"><display-name>Гид</display-name></channel>\n"
                   "<programme start=\"" +
                   stamp(now - 1800) + "\" stop=\"" + stamp(now + 1800) +
                   "\" channel=\"g1\"><title>Идёт &lt;сейчас&gt;</title></programme>\n"
                   "<programme start=\"" +
                   stamp(now + 1800) + "\" stop=\"" + stamp(now + 5400) +
                   "\" channel=\"g1\"><title>Следом</title></programme></tv>\n");
        file.close();
        const QByteArray list = u"#EXTM3U url-tvg=\"%1\"\n#EXTINF:-1 tvg-id=\"g1\" tvg-logo=\"%2\",Гид\n"
                                u"http://tv.example/g1.m3u8\n"_s.arg(guide, app.server.url(u"/logo.png"_s))
                                    .toUtf8();
        EXPECT_EQ(CatalogLists(app.db.path()).import(MediaKind::Tv, {{u"list.m3u"_s, list}}).added, 1);
        // An empty `failure` for the first source means the file was read into the catalog.
        EXPECT_EQ(GuideUpdate(app.db.path(), nullptr).run({guide}, now).value(0).failure, QString());
        // Called last, so the window opens on a catalog that already has the list and its
        // programmes.
        app.start();
    }
};

TEST(GuideTab, ShowsTheCurrentChannelsProgrammesAndTheSitesGuideForTheRest) {
    GuideApp guide;
    MainWindowFixture& app = guide.app;
    Query& channels = app.catalog->channels;
    const int withGuide = rowTitled(channels, u"Гид"_s);
    ASSERT_GE(withGuide, 0);
    // The channel with a guide gets a tooltip that starts with the running programme; a channel
    // without programmes gets its bare title.
    const QString tip = channels.data(channels.index(withGuide, 0), Qt::ToolTipRole).toString();
    EXPECT_TRUE(tip.startsWith(u"Сейчас: Идёт <сейчас> ("_s)) << tip.toStdString();
    // Any other row will do: row 1 when the guide channel is row 0, otherwise row 0.
    const int without = withGuide == 0 ? 1 : 0;
    EXPECT_EQ(channels.data(channels.index(without, 0), Qt::ToolTipRole).toString(), channels.title(without));

    QTest::keyClick(app.window, Qt::Key_F7);
    channels.setCurrentRow(withGuide);
    QTest::keyClick(app.window, Qt::Key_F12);
    // `generated` collects pages built in memory and `targets` collects addresses sent to the
    // view; at this point exactly one page was built and no address was loaded.
    ASSERT_EQ(app.guide.generated.size(), 1);
    EXPECT_TRUE(app.guide.targets.isEmpty());
    const QString& page = app.guide.generated.last();
    EXPECT_TRUE(page.contains(u"<h1>Гид</h1>"_s));
    EXPECT_TRUE(page.contains(u"Идёт &lt;сейчас&gt;"_s));
    // The following programme is listed after the "Далее" heading.
    EXPECT_LT(page.indexOf(u"Далее"_s), page.indexOf(u"Следом"_s));
    // The logo comes once downloaded, and the page is shown again with it.
    ASSERT_TRUE(QTest::qWaitFor(
        [&] { return app.guide.generated.last().contains(u"data:image/png;base64,"_s); }, 10000));
    // A search that keeps the channel current does not make its page again.
    const qsizetype pages = app.guide.generated.size();
    QLineEdit* search = widgetNamed<QLineEdit>(app.window, "FindEdit");
    search->setText(u"Ги"_s);
    ASSERT_EQ(channels.currentTitle(), u"Гид"_s);
    EXPECT_EQ(app.guide.generated.size(), pages);
    search->setText(QString());

    // Another channel, without programmes: the site's guide; another list: the same.
    channels.setCurrentRow(without);
    // A channel with no programmes loads the site's guide address instead of a built page.
    EXPECT_EQ(app.guide.targets, QStringList{app.siteBase() + u"/channels/tvprogramm.html"_s});
    channels.setCurrentRow(withGuide);
    EXPECT_TRUE(app.guide.generated.last().contains(u"<h1>Гид</h1>"_s));
    QTest::keyClick(app.window, Qt::Key_F8);
    // Switching the list loads the site's address a second time, which makes two targets in all.
    EXPECT_EQ(app.guide.targets.size(), 2);
}

TEST(GuideTab, ReadsGuidesNotReadForTwelveHoursInTheBackgroundAndNamesTheFailures) {
    TempCatalog db;
    const QString good = db.dir() + u"/good.xml"_s;
    QFile file(good);
    ASSERT_TRUE(file.open(QIODevice::WriteOnly));
    file.write("<tv><channel id=\"a\"><display-name>A</display-name></channel></tv>");
    file.close();
    const QString config = db.dir() + u"/Config.ini"_s;
    QFile settings(config);
    ASSERT_TRUE(settings.open(QIODevice::WriteOnly));
    // Two sources joined by ", " with CRLF line ends: one file that can be read and one path that
    // does not exist.
    settings.write(u"[Guide]\r\nsources=%1, %2/missing.xml.gz\r\n"_s.arg(good, db.dir()).toUtf8());
    settings.close();

    FakeBrowserView view;
    FakeDialogs dialogs;
    FixedPages fixedPages(view, view, dialogs, Site::onServer(u"http://127.0.0.1:9"_s));
    // The tab is built without a main window: fake views and dialogs, the catalog path, the
    // settings file, a palette callback and a folder for logos.
    GuideTab tab({view,
                  fixedPages,
                  db.path(),
                  config,
                  [] { return ThemeCatalog::palette(ThemeCatalog::defaultName()); },
                  {},
                  db.dir() + u"/logos"_s});
    QSignalSpy updated(&tab, &GuideTab::updated);
    // Returns true only when it started a background update, so calling it again while one is
    // running returns false.
    ASSERT_TRUE(tab.updateWhenDue());
    EXPECT_FALSE(tab.updateWhenDue()); // one at a time
    ASSERT_TRUE(updated.wait(10000));
    // The first argument of `updated` is the list of failures; only the missing file appears,
    // named by its path.
    const QStringList failures = updated.first().first().toStringList();
    ASSERT_EQ(failures.size(), 1);
    EXPECT_TRUE(failures[0].startsWith(db.dir() + u"/missing.xml.gz: файл не читается"_s))
        << failures[0].toStdString();
    EXPECT_FALSE(tab.isUpdating());
    // Both sources now count as tried, so neither is due again until the twelve-hour interval has
    // passed.
    EXPECT_FALSE(tab.updateWhenDue()); // both were tried just now
}

// A provider's panel that keeps only the older form of archive address: asked once, the path form
// is refused, the older one answers and is kept for the account's next programme.
TEST(GuideTab, AnAccountsArchiveFormIsFoundOnceAndKept) {
    TempCatalog db(TempCatalog::schemaSql());
    LoopbackHttpServer server;
    FakeXtreamPanel panel(server);
    // Stream 7 has an archive two days long, and its `epg_channel_id` matches the guide's `a7`
    // channel.
    panel.live = {QJsonObject{{u"stream_id"_s, 7},
                              {u"name"_s, u"Архивный"_s},
                              {u"epg_channel_id"_s, u"a7"_s},
                              {u"tv_archive"_s, 1},
                              {u"tv_archive_duration"_s, 2}}};
    // Only the older query form is routed; the path form under /panel/timeshift/ gets no answer
    // here.
    server.route("/panel/streaming/timeshift.php", "#EXTM3U\n", "application/vnd.apple.mpegurl");
    // The password contains @, / and a space, so the address built later must percent-encode it as
    // p%40ss%2Fw%20rd.
    XtreamPanel connection({u"Мой"_s, server.url(u"/panel"_s), u"user"_s, u"p@ss/w rd"_s}, {});
    ProviderAccounts(db.path()).store(connection, true);
    const qint64 now = QDateTime::currentSecsSinceEpoch();
    const QString guide = db.dir() + u"/guide.xml"_s;
    QFile file(guide);
    ASSERT_TRUE(file.open(QIODevice::WriteOnly));
    // A past programme from now-7200 to now-3600, and a running one from now-3600 to now+600.
    file.write("<tv><programme start=\"" + stamp(now - 7200) + "\" stop=\"" + stamp(now - 3600) +
               "\" channel=\"a7\"><title>Было</title></programme>\n<programme start=\"" + stamp(now - 3600) +
               "\" stop=\"" + stamp(now + 600) + "\" channel=\"a7\"><title>Идёт</title></programme></tv>\n");
    file.close();
    ASSERT_EQ(GuideUpdate(db.path(), nullptr).run({guide}, now).value(0).failure, QString());

    FakeBrowserView view;
    FakeDialogs dialogs;
    FixedPages fixedPages(view, view, dialogs, Site::onServer(u"http://127.0.0.1:9"_s));
    GuideTab tab({view,
                  fixedPages,
                  db.path(),
                  db.dir() + u"/Config.ini"_s,
                  [] { return ThemeCatalog::palette(ThemeCatalog::defaultName()); },
                  {},
                  db.dir() + u"/logos"_s});
    const QString fragment = db.scalar(u"SELECT http FROM bdtv"_s);
    tab.show(u"Архивный"_s, fragment, true);
    // Each past programme's link is named `archive/<start seconds>`.
    ASSERT_TRUE(view.generated.last().contains(u"archive/%1"_s.arg(now - 7200)))
        << view.generated.last().toStdString();
    QSignalSpy chosen(&tab, &GuideTab::archiveChosen);
    // Counts only the requests whose first (request) line contains `part`, so matches in headers
    // are ignored.
    const auto requestsFor = [&](const char* part) {
        qsizetype count = 0;
        for (const QByteArray& request : server.requests())
            count += request.left(request.indexOf('\n')).contains(part) ? 1 : 0;
        return count;
    };

    view.programLink(u"archive/%1"_s.arg(now - 7200));
    ASSERT_TRUE(chosen.wait(10000));
    // The third argument of `archiveChosen` is the address that is going to be played.
    const QString played = chosen.last().at(2).toString();
    EXPECT_TRUE(
        played.startsWith(server.url(u"/panel/streaming/timeshift.php?username=user&password=p%40ss%2Fw%20rd"
                                     u"&stream=7&start="_s)))
        << played.toStdString();
    // The programme lasts 3600 s, which is 60 minutes; adding 5 before and 15 after gives 80.
    EXPECT_TRUE(played.endsWith(u"&duration=80"_s)) << played.toStdString(); // 5 before, 15 after
    // The path form is tried exactly once before the tab falls back to the older form.
    EXPECT_EQ(requestsFor("/panel/timeshift/"), 1);
    for (const QByteArray& request : server.requests()) {
        if (request.contains("timeshift")) {
            EXPECT_TRUE(request.contains("User-Agent: VLC/3.0.18 LibVLC/3.0.18")) << request.toStdString();
        }
    }

    // Known now: the next programme goes straight to the older form, asking nothing.
    const qsizetype asked = server.requests().size();
    view.programLink(u"archive/%1"_s.arg(now - 3600));
    // The signal may already have arrived while `programLink` ran; the size check avoids waiting
    // for a second emission.
    ASSERT_TRUE(chosen.size() == 2 || chosen.wait(10000));
    EXPECT_TRUE(chosen.last().at(2).toString().contains(u"/streaming/timeshift.php?"_s));
    EXPECT_EQ(server.requests().size(), asked);
}

} // namespace
