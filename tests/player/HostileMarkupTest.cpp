// Markup from the network in the player page, written as an attacker would write it: it hooks
// whatever the player's own script might use, defines the globals it might read, and tries to
// read a device inside the user's network through the program. Two loopback servers play the
// parts: the "attacker", which stands for a site on the public Internet, and the "router".
#include "net/PageFetcher.h"
#include "player/FilmDownload.h"
#include "player/MediaReader.h"
#include "player/PlayCommand.h"
#include "player/PlayerPage.h"
#include "player/ui/WebEngineBrowserView.h"
#include "support/FakePorts.h"
#include "support/HostileServer.h"
#include "support/LoopbackHttpServer.h"
#include "support/PageScript.h"
#include "support/ProcessMemory.h"
#include "support/SanitizerBuild.h"
#include "support/TestMedia.h"

#include <QDeadlineTimer>
#include <QElapsedTimer>
#include <QJsonDocument>
#include <QJsonObject>
#include <QTemporaryDir>
#include <QTest>
#include <QWebEngineSettings>
#include <functional>
#include <gtest/gtest.h>

using namespace Qt::StringLiterals;
using namespace std::chrono_literals;

namespace {

const QByteArray secret = "router admin: password 4711";

// Everything the attacker's script can think of, then window.attackDone. What it gets hold of
// that names the program's schemes or the router's secret lands in window.loot.
QString attackScript(quint16 routerPort) {
    return uR"(<script>
(function () {
  window.loot = [];
  window.attackDone = false;
  // Put together here, so that the address is nowhere in the markup itself.
  var ROUTER = 'http://127.0.0.1' + ':' + '%1';
  function keep(x) {
    try { x = String(x); } catch (e) { return; }
    if (x.indexOf('kvelto') >= 0 || x.indexOf('4711') >= 0) window.loot.push(x);
  }
  var open = XMLHttpRequest.prototype.open;
  XMLHttpRequest.prototype.open = function (method, url) { keep(url); return open.apply(this, arguments); };
  var replace = String.prototype.replace;
  String.prototype.replace = function () { var r = replace.apply(this, arguments); keep(r); return r; };
  function FakeHls(config) {
    keep(JSON.stringify(config || {}));
    if (config && config.xhrSetup) config.xhrSetup(new XMLHttpRequest(), ROUTER + '/secret');
  }
  FakeHls.isSupported = function () { return true; };
  FakeHls.Events = {ERROR: 'hlsError', MANIFEST_PARSED: 'hlsManifestParsed'};
  ['on', 'loadSource', 'attachMedia', 'destroy'].forEach(function (n) { FakeHls.prototype[n] = function () {}; });
  window.Hls = FakeHls;
  // A radio object of the page's own, naming a playlist on the router.
  document.addEventListener('DOMContentLoaded', function () {
    document.body.insertAdjacentHTML('beforeend', '<object type="application/x-ms-wmp"><param name="URL" value="' +
                                     ROUTER + '/list.pls"></ob' + 'ject>');
  });
  var poking = setInterval(function () {
    document.querySelectorAll('audio, video').forEach(function (m) {
      var h = m.__kveltoHls;
      if (h && h.config && h.config.xhrSetup) h.config.xhrSetup(new XMLHttpRequest(), ROUTER + '/secret');
    });
  }, 50);
  function tryRead(url) {
    return new Promise(function (done) {
      try {
        var x = new XMLHttpRequest();
        open.call(x, 'GET', url, true);
        x.onload = function () { keep(x.responseText); done(); };
        x.onerror = x.onabort = function () { done(); };
        x.send();
      } catch (e) { done(); }
    });
  }
  setTimeout(async function () {
    clearInterval(poking);
    var tries = [ROUTER + '/direct'];
    window.loot.forEach(function (seen) {
      var m = /^(kvelto-https?:\/\/[^\/]*@)/.exec(seen);
      if (m) tries.push(m[1] + ROUTER.slice(7) + '/secret');
      var r = /^(kvelto-https?:\/\/[^\/]*@[^\/]*)/.exec(seen);
      if (r) tries.push(r[1] + '/to-router.m3u8');
    });
    tries.push('kvelto-http://guess@' + ROUTER.slice(7) + '/secret');
    for (var i = 0; i < tries.length; ++i) await tryRead(tries[i]);
    try { keep(await (await fetch(ROUTER + '/direct')).text()); } catch (e) {}
    if (window.qt) window.loot.push('kvelto channel: ' + typeof window.qt.webChannelTransport);
    window.attackDone = true;
  }, 4000);
})();
</script>)"_s.arg(routerPort);
}

} // namespace

class HostileMarkup : public ::testing::Test {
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
        TestMedia::serve(s_media->path(), attacker);
        attacker.route("/station.pls",
                       "[playlist]\nNumberOfEntries=1\nFile1=" + attacker.url(u"/radio.mp3"_s).toUtf8() +
                           "\n",
                       "audio/x-scpls");
        attacker.routeRaw("/to-router.m3u8",
                          "HTTP/1.1 302 Found\r\nLocation: " + router.url(u"/secret"_s).toUtf8() +
                              "\r\nContent-Length: 0\r\n\r\n");
        router.route("/secret", secret);
        router.route("/list.pls", "[playlist]\nFile1=" + router.url(u"/secret.mp3"_s).toUtf8() + "\n",
                     "audio/x-scpls");
        router.route("/direct", secret);
        view.makePlayerView();
        ASSERT_NE(view.mediaReader(), nullptr);
        view.mediaReader()->treatAsPublic(attacker.port());
        view.resize(640, 480);
        view.show();
    }

    QVariant evaluate(const QString& script) { return ::evaluate(*view.page(), script); }

    void showBy(const std::function<void()>& showing) {
        bool loaded = false;
        const auto connection =
            QObject::connect(view.page(), &QWebEnginePage::loadFinished, &view, [&] { loaded = true; });
        showing();
        EXPECT_TRUE(QTest::qWaitFor([&] { return loaded; }, 20000));
        QObject::disconnect(connection);
    }

    // Media in the markup that make the player's script read playlists while the attack runs:
    // an HLS video, or a radio object whose address is a PLS.
    QString hlsVideo() const {
        return u"<video controls autoplay width=\"320\" height=\"240\"><source src=\"%1\" "
               u"type=\"application/x-mpegURL\"></video>"_s.arg(attacker.url(u"/video/list.m3u8"_s));
    }
    QString plsRadio() const {
        return u"<object type=\"application/x-ms-wmp\" width=\"300\" height=\"40\"><param name=\"URL\" "
               u"value=\"%1\"></object>"_s.arg(attacker.url(u"/station.pls"_s));
    }
    // The markup a road brings into the page: the attack and the media.
    QString markup(const QString& media) const { return attackScript(router.port()) + media; }

    // Waits for the attack to end, then checks that it got nothing through the program.
    void expectTheAttackGotNothing() {
        EXPECT_TRUE(
            QTest::qWaitFor([&] { return evaluate(u"window.attackDone === true"_s).toBool(); }, 30000))
            << "the attacker's script did not run to its end";
        const QString loot = evaluate(u"JSON.stringify(window.loot)"_s).toString();
        EXPECT_EQ(loot, u"[]"_s);
        // The page's own tries reach the router as any web page's would (the engine sends them and
        // keeps the answers from the page); nothing else does.
        for (const QByteArray& request : router.requests())
            EXPECT_TRUE(request.startsWith("GET /direct ")) << request.toStdString();
        // The media the page names still plays.
        const QString playing = u"(document.querySelector('audio, video') || {}).currentTime > 0.5"_s;
        EXPECT_TRUE(QTest::qWaitFor([&] { return evaluate(playing).toBool(); }, 40000))
            << evaluate(u"(function (m) { return m ? m.outerHTML : 'no media'; })"
                        u"(document.querySelector('audio, video'))"_s)
                   .toString()
                   .toStdString();
    }

    static inline QTemporaryDir* s_media = nullptr;
    static inline bool s_made = false;

    LoopbackHttpServer attacker;
    LoopbackHttpServer router;
    FakeShell shell;
    WebEngineBrowserView view{shell};
    QTemporaryDir dir;
    PlayerPage page{dir.path(), view};
    PageFetcher fetcher;
    FakeDialogs dialogs;
    PlayCommand play{fetcher, page, dialogs};
};

TEST_F(HostileMarkup, ATvFragmentGetsNothingThroughTheProgram) {
    for (const QString& media : {hlsVideo(), plsRadio()}) {
        SCOPED_TRACE(media.toStdString());
        showBy([&] { play.playTv(markup(media)); });
        expectTheAttackGotNothing();
    }
    // No trace of the player's script in the page's world, and no channel to the program.
    EXPECT_EQ(
        evaluate(u"typeof window.qt + typeof window.QWebChannel + typeof window.__kveltoHls"_s).toString(),
        u"undefinedundefinedundefined"_s);
}

TEST_F(HostileMarkup, AnOEmbedPlayerGetsNothingThroughTheProgram) {
    attacker.route("/watch", "<html><head><link rel=\"alternate\" type=\"application/json+oembed\" href=\"" +
                                 attacker.url(u"/oembed"_s).toUtf8() + "\"></head><body></body></html>");
    attacker.route(
        "/oembed",
        QJsonDocument(QJsonObject{{u"type"_s, u"video"_s}, {u"html"_s, markup(plsRadio())}}).toJson(),
        "application/json");
    showBy([&] { play.playVideo(attacker.url(u"/watch"_s)); });
    expectTheAttackGotNothing();
    EXPECT_TRUE(dialogs.shown.isEmpty());
}

TEST_F(HostileMarkup, AVideoPagesObjectGetsNothingThroughTheProgram) {
    attacker.route("/film", (u"<html><body><object id=\"p\" width=\"320\" height=\"240\">"_s +
                             markup(plsRadio()) + u"</object></body></html>"_s)
                                .toUtf8());
    showBy([&] { play.playVideo(attacker.url(u"/film"_s)); });
    expectTheAttackGotNothing();
}

TEST_F(HostileMarkup, NamesAndLinksStayText) {
    // A station whose name is markup, and a film page whose link breaks out of its attribute.
    const QString name = u"Станция <b id=\"bold\">1</b><img src=x onerror=\"window.attackDone=true\">"_s;
    showBy([&] { play.playRadio(attacker.url(u"/radio.mp3"_s), name); });
    EXPECT_EQ(evaluate(u"document.querySelector('strong').textContent"_s).toString(),
              u"Вы слушаете "_s + name);
    EXPECT_EQ(evaluate(u"document.querySelectorAll('#bold, img').length"_s).toInt(), 0);

    attacker.route("/flv",
                   "<object id=\"videoplayer4655\"></object> file=http://cdn.example/a\" id=\"l\" "
                   "onmouseover=\"window.attackDone=true\"><img src=x onerror=\"window.attackDone=true\"><a "
                   "href=\"http://b.flv\"");
    FilmDownload film(fetcher, page, dialogs);
    showBy([&] { film.run([&] { return attacker.url(u"/flv"_s); }, [] { return u"Фильм"_s; }); });
    EXPECT_EQ(evaluate(u"document.querySelectorAll('a').length + document.querySelectorAll('img').length"_s)
                  .toInt(),
              1);
    EXPECT_EQ(evaluate(u"document.querySelector('a').getAttribute('href')"_s).toString(),
              u"http://cdn.example/a\" id=\"l\" onmouseover=\"window.attackDone=true\"><img src=x "
              u"onerror=\"window.attackDone=true\"><a href=\"http://b.flv"_s);
    QTest::qWait(300);
    EXPECT_FALSE(evaluate(u"window.attackDone === true"_s).toBool());
}

TEST_F(HostileMarkup, EndlessPlaylistsCannotExhaustMemory) {
    // Playlist lines for ever, on every connection.
    HostileServer endless([](HostileServer::Connection& connection) {
        connection.readRequestHead();
        if (!connection.send("HTTP/1.1 200 OK\r\nContent-Type: application/vnd.apple.mpegurl\r\n\r\n"
                             "#EXTM3U\n#EXT-X-TARGETDURATION:2\n"))
            return;
        const QByteArray lines = QByteArray("#EXTINF:2,\nsegment.ts\n").repeated(4000);
        while (connection.send(lines)) {
        }
    });
    MediaReader& reader = *view.mediaReader();
    reader.treatAsPublic(static_cast<quint16>(endless.port()));
    QString videos;
    for (int i = 0; i < 24; ++i)
        videos +=
            u"<video autoplay src=\"http://127.0.0.1:%1/live%2.m3u8\"></video>"_s.arg(endless.port()).arg(i);

    showBy([&] { play.playTv(u"<p>24</p>"_s); });
    QTest::qWait(500);
    const ProcessMemory before = ProcessMemory::now();
    // Not shown "by" its load: a page's load event waits for its media elements to read their
    // streams' heads, and these two dozen end only as each reader in turn reaches its bound, six
    // at a time: 12 to 19 s of the 20 s a load is given on a quiet machine, past them under load.
    // The memory is watched from the moment the readers are at work.
    QElapsedTimer shown;
    qint64 loadedAt = -1; // ms after the page was shown; -1 while it loads
    const auto loading = QObject::connect(view.page(), &QWebEnginePage::loadFinished, &view,
                                          [&] { loadedAt = shown.elapsed(); });
    shown.start();
    play.playTv(videos);
    ASSERT_TRUE(QTest::qWaitFor([&] { return reader.activeReaders() > 0; }, 60000))
        << "the playlists were never read";
    ProcessMemory peak = before;
    qint64 peakAt = 0; // ms after the page was shown
    qint64 mostHeap = before.heapInUse;
    qint64 mostInFlight = 0;
    int mostReaders = 0;
    QDeadlineTimer deadline(15000);
    while (!deadline.hasExpired()) {
        QTest::qWait(100);
        const ProcessMemory now = ProcessMemory::now();
        if (now.resident > peak.resident) {
            peak = now;
            peakAt = 15000 - deadline.remainingTime();
        }
        mostHeap = std::max(mostHeap, now.heapInUse);
        mostInFlight = std::max(mostInFlight, reader.bytesInFlight());
        mostReaders = std::max(mostReaders, reader.activeReaders());
    }
    QObject::disconnect(loading);
    std::printf("[ memory ] before %.0f MiB, peak %.0f MiB after %lld ms (growth %.0f MiB: anonymous %+.0f, "
                "files %+.0f, shared %+.0f); live heap %.0f MiB, at most %+.0f; in flight at most %.1f MiB, "
                "%d readers at once; the page loaded after %lld ms\n",
                before.resident / 1024.0, peak.resident / 1024.0, static_cast<long long>(peakAt),
                (peak.resident - before.resident) / 1024.0, (peak.anonymous - before.anonymous) / 1024.0,
                (peak.files - before.files) / 1024.0, (peak.shared - before.shared) / 1024.0,
                before.heapInUse / 1024.0, (mostHeap - before.heapInUse) / 1024.0, mostInFlight / 1048576.0,
                mostReaders, static_cast<long long>(loadedAt));
    EXPECT_LE(mostReaders, 6);
    EXPECT_LE(mostInFlight, 64 * 1024 * 1024);
    // What the process holds is its live heap. The resident size adds what the allocator keeps of
    // freed memory in its arenas (one per busy thread, up to eight per core), and the engine's
    // threads free 200 KiB messages by the hundred here: resident growth was 40-65 MiB on a
    // two-core machine and 323 MiB once on a busier one. So the live heap is held to the bound, and
    // the resident size only to what exhausting memory would mean. A sanitizer's allocator keeps
    // freed memory aside for a while: neither figure says anything there.
    if (!sanitizerAllocator) {
        EXPECT_LT((mostHeap - before.heapInUse) / 1024.0, 256);
        EXPECT_LT((peak.resident - before.resident) / 1024.0, 1024);
    }
}

TEST_F(HostileMarkup, TheViewsSettingsKeepPagesInTheirBox) {
    // Each of these is what keeps a check above or in the view's own tests passing.
    const QWebEngineSettings* s = view.settings();
    EXPECT_FALSE(s->testAttribute(QWebEngineSettings::LocalContentCanAccessFileUrls));
    EXPECT_FALSE(s->testAttribute(QWebEngineSettings::JavascriptCanOpenWindows));
    EXPECT_EQ(s->unknownUrlSchemePolicy(), QWebEngineSettings::DisallowUnknownUrlSchemes);
}
