#include "base/StreamHeaders.h"
#include "catalog/ItemFacts.h"
#include "net/PageFetcher.h"
#include "player/PageFile.h"
#include "player/PlayCommand.h"
#include "player/PlaybackState.h"
#include "player/PlayerPage.h"
#include "player/StartPage.h"
#include "player/ui/WebEngineBrowserView.h"
#include "playlists/CatalogLists.h"
#include "support/FakePorts.h"
#include "support/ForwardingProxy.h"
#include "support/LoopbackHttpServer.h"
#include "support/MainWindowFixture.h"
#include "support/PageScript.h"
#include "support/TempCatalog.h"
#include "support/TestMedia.h"

#include <QDeadlineTimer>
#include <QDir>
#include <QFile>
#include <QProcess>
#include <QTemporaryDir>
#include <QTest>
#include <QWebEngineCertificateError>
#include <QWebEngineSettings>
#include <QWebEngineView>
#include <functional>
#include <gtest/gtest.h>

using namespace Qt::StringLiterals;

// What the player view really plays: pages as the program writes them, media made with
// ffmpeg and served from a loopback server, the media clock checked inside the engine.
class PlayerViewPlayback : public ::testing::Test {
protected:
    static void SetUpTestSuite() {
        s_media = new QTemporaryDir;
        s_made = TestMedia::make(s_media->path());
    }
    static void TearDownTestSuite() {
        delete s_media;
        s_media = nullptr;
    }

    void SetUp() override {
        ASSERT_TRUE(s_made) << "ffmpeg could not make the test media";
        TestMedia::serve(s_media->path(), server);
        view.makePlayerView();
        view.resize(640, 480);
        view.show();
    }

    QVariant evaluate(const QString& script) { return ::evaluate(*view.page(), script); }

    // Waits until the page's first media element has played for more than a second.
    bool playsForASecond(const char* selector) {
        const QString probe = u"(function () { var m = document.querySelector('%1');"
                              u" return m ? m.currentTime : -1; })()"_s.arg(QString::fromLatin1(selector));
        // Polled gently: a page asked every few milliseconds renders its video too slowly.
        QDeadlineTimer deadline(30000);
        while (!deadline.hasExpired()) {
            if (evaluate(probe).toDouble() > 1.0)
                return true;
            QTest::qWait(250);
        }
        ADD_FAILURE()
            << evaluate(
                   u"JSON.stringify({state: "
                   u"(document.querySelector('audio,video')||{dataset:{}}).dataset.kveltoState,"
                   u" hlserr: (document.querySelector('audio,video')||{dataset:{}}).dataset.kveltoError, "
                   u"hls: typeof window.Hls, loader: typeof window.__kveltoHls,"
                   u" mse: window.MediaSource && MediaSource.isTypeSupported('video/mp4; "
                   u"codecs=\"avc1.42E01E,mp4a.40.2\"'),"
                   u" err: ((document.querySelector('audio,video')||{}).error||{}).message,"
                   u" html: document.body.innerHTML.slice(0, 300)})"_s)
                   .toString()
                   .toStdString();
        return false;
    }

    // Runs what shows a page and waits until the view has loaded it.
    void showBy(const std::function<void()>& showing) {
        bool loaded = false;
        const auto connection =
            QObject::connect(view.page(), &QWebEnginePage::loadFinished, &view, [&] { loaded = true; });
        showing();
        EXPECT_TRUE(QTest::qWaitFor([&] { return loaded; }, 20000));
        QObject::disconnect(connection);
    }
    // Writes and shows a page as the program does, for a row that names what the page plays.
    void show(const QString& text) {
        showBy([&] { page.writeAndShow(text, text); });
    }

    QString url(const QString& path) const { return server.url(path); }

    static inline QTemporaryDir* s_media = nullptr;
    static inline bool s_made = false;

    LoopbackHttpServer server;
    FakeShell shell;
    WebEngineBrowserView view{shell};
    QTemporaryDir dir;
    PlayerPage page{dir.path(), view};
};

TEST_F(PlayerViewPlayback, RadioObjectBecomesAnAudioPlayerOfItsSize) {
    show(PlayerPage::radioPage(url(u"/radio.mp3"_s), u"Станция"_s));

    ASSERT_TRUE(playsForASecond("audio"));
    EXPECT_EQ(evaluate(u"document.querySelectorAll('object, embed').length"_s).toInt(), 0);
    EXPECT_EQ(evaluate(u"document.querySelector('audio').getBoundingClientRect().width"_s).toInt(), 360);
    EXPECT_EQ(evaluate(u"document.querySelector('audio').getBoundingClientRect().height"_s).toInt(), 64);
    EXPECT_EQ(evaluate(u"document.querySelector('audio').volume"_s).toDouble(), 1.0);
    EXPECT_TRUE(evaluate(u"document.querySelector('audio').controls"_s).toBool());
    EXPECT_EQ(evaluate(u"document.body.innerText.trim()"_s).toString(), u"Вы слушаете Станция"_s);
}

TEST_F(PlayerViewPlayback, RadioPlaysHlsAndPlaylists) {
    // A PLS whose first entry is dead, an M3U behind an address without an extension, HLS.
    server.route("/station.pls",
                 (u"[playlist]\nNumberOfEntries=2\nFile2=%1\nTitle2=live\nFile1=%2\nTitle1=dead\n"_s)
                     .arg(url(u"/radio.mp3"_s), url(u"/gone.mp3"_s))
                     .toUtf8(),
                 "audio/x-scpls");
    server.route("/listen", "#EXTM3U\r\n#EXTINF:-1,Test\r\nradio.mp3\r\n", "audio/x-mpegurl");
    for (const QString& address : {url(u"/station.pls"_s), url(u"/listen"_s), url(u"/audio/list.m3u8"_s)}) {
        SCOPED_TRACE(address.toStdString());
        show(PlayerPage::radioPage(address, u"Станция"_s));
        EXPECT_TRUE(playsForASecond("audio"));
    }
}

TEST_F(PlayerViewPlayback, TvFragmentWithHlsVideoPlays) {
    show(u"<video controls autoplay width=\"480\" height=\"270\"><source src=\"%1\" "
         u"type=\"application/x-mpegURL\"></video>"_s.arg(url(u"/video/list.m3u8"_s)));
    EXPECT_TRUE(playsForASecond("video"));
}

TEST_F(PlayerViewPlayback, AnImportedChannelPlaysAtTheViewsWidthWhenWider) {
    // The fragment an imported channel is stored as names no size; the stream is 320 pixels wide.
    view.resize(200, 300);
    show(u"<video controls autoplay src=\"%1\"></video>"_s.arg(url(u"/video/list.m3u8"_s)));
    ASSERT_TRUE(playsForASecond("video"));
    EXPECT_LE(evaluate(u"document.querySelector('video').getBoundingClientRect().width"_s).toInt(),
              evaluate(u"document.documentElement.clientWidth"_s).toInt());
    EXPECT_TRUE(
        evaluate(u"document.documentElement.scrollWidth <= document.documentElement.clientWidth"_s).toBool());
}

TEST_F(PlayerViewPlayback, OtherSitesPagesAreNotAdapted) {
    server.route("/site", "<html><body><object type=\"application/x-ms-wmp\"><param name=\"URL\" "
                          "value=\"/radio.mp3\"></object></body></html>");
    bool loaded = false;
    QObject::connect(view.page(), &QWebEnginePage::loadFinished, &view, [&] { loaded = true; });
    view.navigate(url(u"/site"_s));
    ASSERT_TRUE(QTest::qWaitFor([&] { return loaded; }, 20000));
    EXPECT_EQ(evaluate(u"document.querySelectorAll('object').length"_s).toInt(), 1);
    EXPECT_FALSE(evaluate(u"typeof window.__kveltoHls === 'function'"_s).toBool());
}

TEST_F(PlayerViewPlayback, VideoPagesOfTodayPlayTheirPlayer) {
    // oEmbed discovery (relative address, entities), then Open Graph naming an HLS stream.
    server.route("/watch/oembed", R"(<html><head><link rel="alternate" type="application/json+oembed"
                 href="/oembed?format=json&amp;url=x"></head><body>Фильм</body></html>)");
    server.route("/oembed",
                 (u"{\"type\":\"video\",\"html\":\"<video controls autoplay src=\\\"%1\\\"></video>\"}"_s)
                     .arg(url(u"/clip.mp4"_s))
                     .toUtf8(),
                 "application/json");
    server.route("/watch/og", R"(<html><head><meta property="og:video" content="../video/list.m3u8">
                 <meta property="og:video:type" content="application/x-mpegURL"></head></html>)");
    PageFetcher fetcher;
    FakeDialogs dialogs;
    PlayCommand play(fetcher, page, dialogs);
    for (const char* path : {"/watch/oembed", "/watch/og"}) {
        SCOPED_TRACE(path);
        showBy([&] { play.playVideo(url(QString::fromLatin1(path))); });
        EXPECT_TRUE(playsForASecond("video"));
    }
    EXPECT_TRUE(dialogs.shown.isEmpty());

    // A page with the object keeps exactly the object, whatever else it names.
    server.route("/watch/object", R"(<meta property="og:video" content="/clip.mp4"><object id="p" width="320"
                 height="240"><param name="movie" value="/player.swf"></object>)");
    showBy([&] { play.playVideo(url(u"/watch/object"_s)); });
    EXPECT_EQ(pageText(page.path()), u"<HTML><BODY><div align=\"center\"><object id=\"p\" width=\"320\"\r\n"
                                     u"                 height=\"240\"><param name=\"movie\" "
                                     u"value=\"/player.swf\"></object></div></BODY></HTML>"_s);
}

TEST_F(PlayerViewPlayback, EmbedsThatWantAReferrerGetTheProgramsOrigin) {
    // An embedded player that answers an error page to a request without a Referer, as today's
    // biggest video site does ("error 153"); its player page then asks for the player's script.
    LoopbackHttpServer embed;
    embed.enableTls();
    embed.routeTo("/embed", [](const QByteArray& request) -> QByteArray {
        const QByteArray body = request.contains("\r\nReferer: ")
                                    ? "<html><body><script src=\"/player.js\"></script></body></html>"
                                    : "<html><body><p>Error 153</p></body></html>";
        return "HTTP/1.1 200 OK\r\nContent-Type: text/html\r\nContent-Length: " +
               QByteArray::number(body.size()) + "\r\n\r\n" + body;
    });
    embed.route("/player.js", "document.title = 'player';", "text/javascript");
    QObject::connect(view.page(), &QWebEnginePage::certificateError, &view,
                     [](QWebEngineCertificateError error) { error.acceptCertificate(); }); // the test's own
    const QString embedAddress = u"https://localhost:%1/embed"_s.arg(embed.port());
    show(u"<iframe src=\"%1\"></iframe>"_s.arg(embedAddress));

    EXPECT_TRUE(QTest::qWaitFor([&] { return embed.requests().size() >= 2; }, 10000));
    const QList<QByteArray> seen = embed.requests();
    ASSERT_GE(seen.size(), 2) << QByteArray(seen.join("\n")).toStdString();
    EXPECT_TRUE(seen[0].startsWith("GET /embed ")) << seen[0].toStdString();
    EXPECT_TRUE(seen[0].contains("\r\nReferer: https://org.kvelto.kvelto/\r\n")) << seen[0].toStdString();
    EXPECT_TRUE(seen[1].startsWith("GET /player.js ")) << seen[1].toStdString();
    // What the frame asks for itself keeps the frame's own referrer.
    EXPECT_TRUE(seen[1].contains(QByteArray("\r\nReferer: " + embedAddress.toUtf8() + "\r\n")))
        << seen[1].toStdString();
}

TEST_F(PlayerViewPlayback, StreamsAreAskedForWithTheHeadersTheirRowNames) {
    // A list that names a Referer and User-Agent for a station, an HLS channel and a direct MP4
    // whose server answers only to the whole Referer, imported into a catalog of the oldest
    // columns (255 characters) and played as the program plays its rows.
    QFile clip(QDir(s_media->path()).filePath(u"clip.mp4"_s));
    ASSERT_TRUE(clip.open(QIODevice::ReadOnly));
    const QByteArray clipBytes = clip.readAll();
    server.routeTo("/guarded.mp4", [clipBytes](const QByteArray& request) -> QByteArray {
        if (!request.contains("\r\nReferer: http://site.example/tv/live?x=1\r\n"))
            return "HTTP/1.1 403 Forbidden\r\nContent-Length: 0\r\n\r\n";
        return "HTTP/1.1 200 OK\r\nContent-Type: video/mp4\r\nContent-Length: " +
               QByteArray::number(clipBytes.size()) + "\r\n\r\n" + clipBytes;
    });
    const QByteArray tail =
        "|Referer=\"http://site.example/tv/live?x=1\"|User-Agent=\"KveltoTest/1.0 (X11; " +
        QByteArray(120, 'x') + ")\"\n";
    const QByteArray list = "#EXTM3U\n#EXTINF:-1,Станция\n" + url(u"/radio.mp3"_s).toUtf8() + tail +
                            "#EXTINF:-1,Канал\n" + url(u"/video/list.m3u8"_s).toUtf8() + tail +
                            "#EXTINF:-1,Фильм\n" + url(u"/guarded.mp4"_s).toUtf8() + tail;
    TempCatalog db(TempCatalog::schemaSql().replace(u"TEXT(2048)"_s, u"TEXT(255)"_s));
    CatalogLists catalog(db.path());
    ASSERT_EQ(catalog.import(MediaKind::Radio, {{u"list.m3u"_s, list}}).added, 3);
    ASSERT_EQ(catalog.import(MediaKind::Tv, {{u"list.m3u"_s, list}}).added, 3);
    const QList<CatalogRow> stations = catalog.rows(MediaKind::Radio);
    const QList<CatalogRow> channels = catalog.rows(MediaKind::Tv);

    FakePageSource source;
    FakeDialogs dialogs;
    PlayCommand play(source, page, dialogs);
    play.setPlayedRow([path = db.path()](MediaKind kind, const QString& row) {
        return ItemFacts(path).playedRow(kind, row);
    });
    showBy([&] { play.playRadio(stations[0].address, stations[0].title); });
    EXPECT_TRUE(playsForASecond("audio"));
    showBy([&] { play.playTv(channels[1].address); });
    EXPECT_TRUE(playsForASecond("video"));
    showBy([&] { play.playTv(channels[2].address); });
    EXPECT_TRUE(playsForASecond("video"));

    // Every request for the rows' media, the engine's own among them, carries both whole.
    int media = 0;
    QSet<QByteArray> readers;
    for (const QByteArray& request : server.requests()) {
        if (!request.startsWith("GET /radio.mp3 ") && !request.startsWith("GET /video/") &&
            !request.startsWith("GET /guarded.mp4 "))
            continue;
        ++media;
        readers << (request.startsWith("GET /guarded.mp4 ") ? QByteArray("engine")
                    : request.contains("Icy-MetaData")      ? QByteArray("relay")
                                                            : QByteArray("reader"));
        EXPECT_TRUE(request.contains("\r\nReferer: http://site.example/tv/live?x=1\r\n"))
            << request.toStdString();
        EXPECT_TRUE(request.contains("\r\nUser-Agent: KveltoTest/1.0 (X11; ")) << request.toStdString();
    }
    EXPECT_GE(media, 4); // the station, the playlist and its segments, the film
    EXPECT_EQ(readers.size(), 3);
    EXPECT_TRUE(dialogs.shown.isEmpty()) << dialogs.shown.join(u'\n').toStdString();
}

TEST_F(PlayerViewPlayback, AStationPlaysThroughTheRelayAndShowsWhatIsOnAir) {
    // An old station server: "ICY 200 OK", the title in a metadata block after every 8192 bytes.
    QFile file(QDir(s_media->path()).filePath(u"radio.mp3"_s));
    ASSERT_TRUE(file.open(QIODevice::ReadOnly));
    const QByteArray sound = file.readAll();
    QByteArray body;
    const QByteArray block = "StreamTitle='Artist - Song <b>&amp;</b>';";
    for (qsizetype at = 0; at < sound.size(); at += 8192) {
        body += sound.mid(at, 8192);
        if (at + 8192 <= sound.size())
            body += static_cast<char>((block.size() + 15) / 16) + block +
                    QByteArray((block.size() + 15) / 16 * 16 - block.size(), '\0');
    }
    server.routeRaw("/icy", "ICY 200 OK\r\nContent-Type: audio/mpeg\r\nicy-metaint: 8192\r\n\r\n" + body);
    // Played as the play command plays a row, whose logo the catalog knows.
    FakePageSource source;
    FakeDialogs dialogs;
    PlayCommand play(source, page, dialogs);
    play.setOnPlaying([&](MediaKind, const QString& title, const QString& row) {
        view.playback()->startItem(title, row == url(u"/icy"_s) ? url(u"/logo.png"_s) : QString());
    });
    showBy([&] { play.playRadio(url(u"/icy"_s), u"Станция"_s); });

    ASSERT_TRUE(playsForASecond("audio"));
    EXPECT_TRUE(evaluate(u"document.querySelector('audio').src"_s).toString().contains(u"/stream/"_s));
    EXPECT_EQ(evaluate(u"document.querySelector('img').src"_s).toString(), url(u"/logo.png"_s));
    EXPECT_TRUE(QTest::qWaitFor(
        [&] {
            return evaluate(u"document.body.innerText.trim()"_s).toString() ==
                   u"Вы слушаете Станция\nСейчас в эфире: Artist - Song <b>&amp;</b>"_s;
        },
        10000))
        << evaluate(u"document.body.innerText"_s).toString().toStdString();
    // The station was opened once (while the page loaded), and asked for its titles.
    QList<QByteArray> stationRequests;
    for (const QByteArray& request : server.requests())
        if (request.startsWith("GET /icy "))
            stationRequests << request;
    ASSERT_EQ(stationRequests.size(), 1);
    EXPECT_TRUE(stationRequests[0].contains("\r\nIcy-MetaData: 1\r\n"));
    // The desktop's media controls see the same.
    EXPECT_EQ(view.playback()->status(), PlaybackState::Status::Playing);
    EXPECT_EQ(view.playback()->onAir(), u"Artist - Song <b>&amp;</b>"_s);
    view.playback()->pause();
    EXPECT_TRUE(QTest::qWaitFor(
        [&] { return evaluate(u"document.querySelector('audio').paused"_s).toBool(); }, 5000));
    EXPECT_TRUE(
        QTest::qWaitFor([&] { return view.playback()->status() == PlaybackState::Status::Paused; }, 5000));
}

TEST_F(PlayerViewPlayback, AnHlsStationShowsTheTitleItsSegmentsCarry) {
    // Packed audio as HLS radio sends it: AAC segments, each opened by an ID3 tag with its
    // timestamp and the title on air.
    QByteArray segments[2];
    for (int i = 0; i < 2; ++i) {
        const QString file = dir.filePath(u"seg%1.aac"_s.arg(i));
        QProcess ffmpeg;
        ffmpeg.start(u"ffmpeg"_s, {u"-loglevel"_s, u"error"_s, u"-y"_s, u"-f"_s, u"lavfi"_s, u"-i"_s,
                                   u"sine=frequency=500:duration=2"_s, u"-c:a"_s, u"aac"_s, u"-b:a"_s,
                                   u"64k"_s, u"-f"_s, u"adts"_s, file});
        ASSERT_TRUE(ffmpeg.waitForFinished(60000) && ffmpeg.exitCode() == 0)
            << ffmpeg.readAllStandardError().toStdString();
        QFile made(file);
        ASSERT_TRUE(made.open(QIODevice::ReadOnly));
        const auto syncsafe = [](qsizetype size) {
            QByteArray bytes(4, '\0');
            for (int b = 0; b < 4; ++b)
                bytes[3 - b] = static_cast<char>((size >> (7 * b)) & 0x7F);
            return bytes;
        };
        const auto frame = [&](const QByteArray& id, const QByteArray& body) -> QByteArray {
            return id + syncsafe(body.size()) + QByteArray(2, '\0') + body;
        };
        const qint64 pts = 900000 + i * 180000;
        QByteArray timestamp("com.apple.streaming.transportStreamTimestamp", 45);
        for (int b = 7; b >= 0; --b)
            timestamp += static_cast<char>((pts >> (8 * b)) & 0xFF);
        const QByteArray frames = frame("PRIV", timestamp) + frame("TPE1", "\x03Группа") +
                                  frame("TIT2", QByteArray("\x03") + (i == 0 ? "Песня" : "Другая"));
        segments[i] = "ID3\x04" + QByteArray(2, '\0') + syncsafe(frames.size()) + frames + made.readAll();
        server.route("/id3/seg" + QByteArray::number(i) + ".aac", segments[i], "audio/aac");
    }
    server.route("/id3/list.m3u8",
                 "#EXTM3U\n#EXT-X-VERSION:3\n#EXT-X-TARGETDURATION:2\n#EXT-X-MEDIA-SEQUENCE:0\n"
                 "#EXTINF:2.0,\nseg0.aac\n#EXTINF:2.0,\nseg1.aac\n#EXT-X-ENDLIST\n",
                 "application/vnd.apple.mpegurl");
    show(PlayerPage::radioPage(url(u"/id3/list.m3u8"_s), u"Станция"_s));

    ASSERT_TRUE(playsForASecond("audio"));
    EXPECT_TRUE(QTest::qWaitFor(
        [&] {
            const QString text = evaluate(u"document.body.innerText.trim()"_s).toString();
            return text.startsWith(u"Вы слушаете Станция\nСейчас в эфире: Группа - "_s);
        },
        10000))
        << evaluate(u"document.body.innerText"_s).toString().toStdString();
    EXPECT_TRUE(view.playback()->onAir().startsWith(u"Группа - "_s))
        << view.playback()->onAir().toStdString();
}

// The proxy of the settings tab serves the program's own downloads; the player view and what
// the program reads for it go their own way. One that refuses everything keeps no station from
// playing when the user picks it in the window.
TEST(PlayerViewFromTheWindow, AStationPlaysWhateverTheSettingsTabsProxyRefuses) {
    QTemporaryDir media;
    ASSERT_TRUE(TestMedia::make(media.path()));
    LoopbackHttpServer station;
    TestMedia::serve(media.path(), station);
    ForwardingProxy refusing(true);
    MainWindowFixture app(TempCatalog::schemaSql() +
                          u"INSERT INTO radiolist (radio, radiolink) VALUES ('Станция', '%1');"_s.arg(
                              station.url(u"/radio.mp3"_s)));
    app.realPlayerView = true;
    app.writeConfig(u"[Proxy]\r\nip=127.0.0.1\r\nport=%1\r\nuseProxy=1\r\n"_s.arg(refusing.port()));
    app.start();
    // Played once the start-up page has come and gone, as a user would.
    QTimer& startTimer = app.window->startPage()->timer();
    ASSERT_TRUE(QTest::qWaitFor([&] { return !startTimer.isActive(); }, 10000));
    QTest::keyClick(app.window, Qt::Key_F8);
    QTest::keyClick(app.window, Qt::Key_F2);
    auto* view = app.window->findChild<QWebEngineView*>(u"WebBrowser1"_s);
    ASSERT_NE(view, nullptr);
    EXPECT_TRUE(QTest::qWaitFor(
        [&] {
            return evaluate(*view->page(),
                            u"(document.querySelector('audio') || {currentTime: 0}).currentTime"_s)
                       .toDouble() > 1.0;
        },
        30000));
    for (const QByteArray& line : refusing.requestLines())
        EXPECT_FALSE(line.contains("radio.mp3")) << line.toStdString();
}
