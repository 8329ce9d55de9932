// Time from the play command to sound: the radio page is written and shown as the play
// command does, and the clock stops when the page's media clock first moves (currentTime > 0).
// A direct MP3 file (through the relay and without it), the same audio as a live station sends
// it, a station far away (each answer 150 ms late; through the relay with and without opening
// it early), a PLS station naming the file and an HLS playlist, made with ffmpeg and served on
// loopback; for reference the engine on its own, a page that is nothing but <audio autoplay> of
// the file or of the playlist (which the player view's hls.js drives). Prints each station's
// median as a ratio to its reference; the counters split each time into its steps (milliseconds
// from the step before), as the page saw them: where the time goes, and count the requests the
// servers had from the play command to sound.
#include "BenchMedians.h"
#include "player/PlayCommand.h"
#include "player/PlayerPage.h"
#include "player/ui/WebEngineBrowserView.h"
#include "radio/StreamRelay.h"
#include "support/FakePorts.h"
#include "support/HostileServer.h"
#include "support/LoopbackHttpServer.h"
#include "support/TestMedia.h"

#include <QApplication>
#include <QDateTime>
#include <QDir>
#include <QFile>
#include <QTemporaryDir>
#include <QTest>
#include <QVariantMap>
#include <QWebEngineScript>
#include <QWebEngineScriptCollection>

#include <benchmark/benchmark.h>

#include <atomic>
#include <chrono>
#include <cstdio>
#include <functional>
#include <memory>
#include <utility>
#include <vector>

namespace {

using namespace std::chrono_literals;

struct Rig {
    QTemporaryDir media;
    QTemporaryDir pageDir;
    LoopbackHttpServer server;
    // The station far away: requests it has had, and the server (made once the audio is).
    std::atomic<int> farRequests = 0;
    std::unique_ptr<HostileServer> far;
    FakeShell shell;
    FakeDialogs dialogs;
    std::unique_ptr<WebEngineBrowserView> view;
    std::unique_ptr<PlayerPage> page;
    std::unique_ptr<PlayCommand> play;
    FakePageSource noDownloads;
};

Rig* rig = nullptr;

// The steps from the play command to sound, in the order they happen: each is the time from
// the step before it to its own moment.
const std::vector<std::pair<const char*, QString>> steps = {
    {"program", u"navigation"_s},      // the page written and its navigation started
    {"page", u"DOMContentLoaded"_s},   // loaded and parsed, the player's script run
    {"toLoad", u"loadstart"_s},        // the media element made and told what to play
    {"metadata", u"loadedmetadata"_s}, // the stream opened and its format read
    {"canplay", u"canplay"_s},         // enough decoded to start
    {"playing", u"playing"_s},         // the engine starts its clock
    {"sound", u"sound"_s},             // the media clock first moved
};

// The moments the page noted (wall-clock milliseconds), empty before there is sound.
QVariantMap marks() {
    QVariantMap noted;
    bool answered = false;
    rig->view->page()->runJavaScript(u"window.__marks && window.__marks.sound ? window.__marks : null"_s,
                                     [&](const QVariant& v) {
                                         noted = v.toMap();
                                         answered = true;
                                     });
    (void)QTest::qWaitFor([&] { return answered; }, 10000);
    return noted;
}

void timeToSound(benchmark::State& state, const std::function<void()>& play) {
    for (auto _ : state) {
        // Start from an empty view, as after the start-up page.
        bool blank = false;
        const auto c =
            QObject::connect(rig->view->page(), &QWebEnginePage::loadFinished, [&] { blank = true; });
        rig->view->navigate(u"about:blank"_s);
        (void)QTest::qWaitFor([&] { return blank; }, 10000);
        QObject::disconnect(c);

        const auto requests = [] { return int(rig->server.requests().size()) + rig->farRequests; };
        const int requestsBefore = requests();
        const double start = static_cast<double>(QDateTime::currentMSecsSinceEpoch());
        play();
        QVariantMap noted;
        (void)QTest::qWaitFor(
            [&] {
                QTest::qWait(20);
                noted = marks();
                return !noted.isEmpty();
            },
            30000);
        if (noted.isEmpty()) {
            state.SkipWithError("no sound within 30 s");
            break;
        }
        state.SetIterationTime((noted.value(u"sound"_s).toDouble() - start) / 1000.0);
        state.counters["requests"] = requests() - requestsBefore;
        // A step the page did not see (no DOMContentLoaded hook yet, say) shows as 0.
        double before = start;
        for (const auto& [counter, mark] : steps) {
            const double at = noted.value(mark).toDouble();
            state.counters[counter] = at > 0 ? at - before : 0;
            before = at > 0 ? at : before;
        }
    }
}

void radio(benchmark::State& state, const QString& path) {
    const QString address = rig->server.url(path);
    timeToSound(state, [&] { rig->play->playRadio(address, u"Станция"_s); });
}

// A direct stream through the program's relay (its titles on air), and the same stream
// played straight from its address, for the relay's share.
void directMp3(benchmark::State& state) {
    radio(state, u"/radio.mp3"_s);
}
void directMp3WithoutRelay(benchmark::State& state) {
    rig->view->streamRelay()->setEnabled(false);
    radio(state, u"/radio.mp3"_s);
    rig->view->streamRelay()->setEnabled(true);
}
// A live station as a station server sends it: no length, a burst of audio, the connection
// left open. The engine's own element never starts on such a stream (tried: no sound within
// 30 s); through the relay it plays, so the file is its reference.
void liveMp3(benchmark::State& state) {
    radio(state, u"/live.mp3"_s);
}
// A station far away, which answers each request 150 ms after it is asked (a name lookup, a
// TLS handshake, a busy server), and the engine alone playing it. Also the relay without its
// early open: a station it opened early and nobody asked for at once goes, and the engine's
// connection opens it anew, as before there was an early open.
QString farAddress() {
    return u"http://127.0.0.1:%1/far.mp3"_s.arg(rig->far->port());
}
void farMp3(benchmark::State& state) {
    timeToSound(state, [&] { rig->play->playRadio(farAddress(), u"Станция"_s); });
}
void farMp3WithoutEarlyOpen(benchmark::State& state) {
    StreamRelay::Limits& limits = rig->view->streamRelay()->limits();
    const auto unclaimed = std::exchange(limits.unclaimed, 0ms);
    farMp3(state);
    limits.unclaimed = unclaimed;
}
void plsStation(benchmark::State& state) {
    radio(state, u"/radio.pls"_s);
}
void hlsPlaylist(benchmark::State& state) {
    radio(state, u"/audio/list.m3u8"_s);
}
void engineAlone(benchmark::State& state, const QString& path) {
    const QString page = u"<audio autoplay src=\"%1\"></audio>"_s.arg(rig->server.url(path));
    timeToSound(state, [&] { rig->play->playTv(page); });
}
void engineAloneMp3(benchmark::State& state) {
    engineAlone(state, u"/radio.mp3"_s);
}
void engineAloneFarMp3(benchmark::State& state) {
    const QString page = u"<audio autoplay src=\"%1\"></audio>"_s.arg(farAddress());
    timeToSound(state, [&] { rig->play->playTv(page); });
}
void engineAloneHls(benchmark::State& state) {
    engineAlone(state, u"/audio/list.m3u8"_s);
}

// A station's median against its reference's, with the goal it is held to.
void printRatio(MedianReporter& reporter, const char* station, const char* reference, double goal) {
    const double own = reporter.medians[station];
    const double base = reporter.medians[reference];
    if (own > 0 && base > 0)
        std::printf("%-22s %6.0f ms, %-15s %6.0f ms: ratio %.2f (goal <= %.1f) %s\n", station, own, reference,
                    base, own / base, goal, own / base <= goal ? "met" : "NOT MET");
}

} // namespace

int main(int argc, char** argv) {
    // A HOME whose sound device is ALSA's null sink: the media clock runs without sound hardware.
    QTemporaryDir home;
    QFile asoundrc(QDir(home.path()).filePath(u".asoundrc"_s));
    if (asoundrc.open(QIODevice::WriteOnly))
        asoundrc.write("pcm.!default { type null }\n");
    asoundrc.close();
    qputenv("HOME", QFile::encodeName(home.path()));
    qputenv("QTWEBENGINE_DISABLE_SANDBOX", "1");
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM"))
        qputenv("QT_QPA_PLATFORM", "offscreen");
    QApplication app(argc, argv);

    Rig theRig;
    rig = &theRig;
    if (!TestMedia::make(theRig.media.path()))
        return 1;
    TestMedia::serve(theRig.media.path(), theRig.server);
    theRig.server.route(
        "/radio.pls",
        "[playlist]\nNumberOfEntries=1\nFile1=" + theRig.server.url(u"/radio.mp3"_s).toUtf8() +
            "\nTitle1=Station\nLength1=-1\nVersion=2\n",
        "audio/x-scpls");
    QFile mp3(QDir(theRig.media.path()).filePath(u"radio.mp3"_s));
    if (!mp3.open(QIODevice::ReadOnly))
        return 1;
    const QByteArray sound = mp3.readAll();
    theRig.server.routeRaw(
        "/live.mp3", "HTTP/1.0 200 OK\r\nContent-Type: audio/mpeg\r\nicy-name: Station\r\n\r\n" + sound);
    // The far station waits on each connection's own thread: requests the engine makes at once
    // wait at once, as they would for a real station, and none pays for another's wait.
    theRig.far = std::make_unique<HostileServer>([sound](HostileServer::Connection& connection) {
        if (connection.readRequestHead().isEmpty())
            return;
        ++rig->farRequests;
        if (connection.pause(150ms))
            connection.send("HTTP/1.0 200 OK\r\nContent-Type: audio/mpeg\r\nContent-Length: " +
                            QByteArray::number(sound.size()) + "\r\n\r\n" + sound);
    });
    theRig.view = std::make_unique<WebEngineBrowserView>(theRig.shell);
    theRig.view->makePlayerView();
    QWebEngineScript probe;
    probe.setName(u"sound-probe"_s);
    probe.setInjectionPoint(QWebEngineScript::DocumentCreation);
    probe.setWorldId(QWebEngineScript::MainWorld);
    // Notes when each step of the page and its media element first happened (wall-clock
    // milliseconds), and polls the media clock every few milliseconds: timeupdate comes only
    // every 250 ms. Media events do not bubble; a listener on the document's capture path
    // still hears them.
    probe.setSourceCode(
        u"(function () { const marks = window.__marks = {navigation: performance.timeOrigin};"
        u" const now = () => performance.timeOrigin + performance.now();"
        u" for (const name of ['DOMContentLoaded', 'loadstart', 'loadedmetadata', 'canplay', 'playing'])"
        u"  document.addEventListener(name, () => { marks[name] = marks[name] || now(); }, true);"
        u" const id = setInterval(function () {"
        u"  const m = document.querySelector('audio, video');"
        u"  if (m && m.currentTime > 0) { marks.sound = now(); clearInterval(id); }"
        u" }, 2); })();"_s);
    theRig.view->page()->scripts().insert(probe);
    theRig.view->resize(640, 480);
    theRig.view->show();
    theRig.page = std::make_unique<PlayerPage>(theRig.pageDir.path(), *theRig.view);
    theRig.play = std::make_unique<PlayCommand>(theRig.noDownloads, *theRig.page, theRig.dialogs);

    benchmark::Initialize(&argc, argv);
    for (const auto& [name, function] :
         {std::pair{"directMp3", &directMp3}, std::pair{"directMp3WithoutRelay", &directMp3WithoutRelay},
          std::pair{"liveMp3", &liveMp3}, std::pair{"farMp3", &farMp3},
          std::pair{"farMp3WithoutEarlyOpen", &farMp3WithoutEarlyOpen}, std::pair{"plsStation", &plsStation},
          std::pair{"hlsPlaylist", &hlsPlaylist}, std::pair{"engineAloneMp3", &engineAloneMp3},
          std::pair{"engineAloneFarMp3", &engineAloneFarMp3}, std::pair{"engineAloneHls", &engineAloneHls}})
        benchmark::RegisterBenchmark(name, function)
            ->Iterations(1)
            ->Repetitions(10)
            ->UseManualTime()
            ->Unit(benchmark::kMillisecond);
    MedianReporter reporter;
    benchmark::RunSpecifiedBenchmarks(&reporter);
    printRatio(reporter, "directMp3", "engineAloneMp3", 0.6);
    printRatio(reporter, "liveMp3", "engineAloneMp3", 0.6);
    printRatio(reporter, "farMp3", "engineAloneFarMp3", 0.6);
    printRatio(reporter, "farMp3WithoutEarlyOpen", "engineAloneFarMp3", 0.6);
    if (const double early = reporter.medians["farMp3"], late = reporter.medians["farMp3WithoutEarlyOpen"];
        early > 0 && late > 0)
        std::printf("the early open's gain on the far station: %.0f ms (%.0f -> %.0f ms)\n", late - early,
                    late, early);
    printRatio(reporter, "plsStation", "engineAloneMp3", 0.6);
    printRatio(reporter, "hlsPlaylist", "engineAloneHls", 1.0);
    benchmark::Shutdown();
    theRig.play.reset();
    theRig.page.reset();
    theRig.view.reset();
    return 0;
}
