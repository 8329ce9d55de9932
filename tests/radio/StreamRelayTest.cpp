// The relay between a station and the engine's audio element, driven as the engine drives it:
// a plain HTTP request to the relay's address, the audio read as it comes. Loopback servers
// play the stations: ICY servers with metadata, old status lines, drops.
#include "radio/StreamRelay.h"
#include "player/MediaReader.h"
#include "support/ForwardingProxy.h"
#include "support/LoopbackHttpServer.h"

#include <QSignalSpy>
#include <QTcpServer>
#include <QTcpSocket>
#include <QTest>
#include <QUrl>
#include <gtest/gtest.h>

using namespace Qt::StringLiterals;
using namespace std::chrono_literals;
using After = LoopbackHttpServer::After;

namespace {

// Audio bytes that no metadata block could be mistaken for.
QByteArray audio(qsizetype size, char seed) {
    QByteArray bytes(size, Qt::Uninitialized);
    for (qsizetype i = 0; i < size; ++i)
        bytes[i] = static_cast<char>((i * 7 + seed) & 0xFF);
    return bytes;
}

// A station's body with a metadata block after every `metaint` bytes of audio: titles in turn
// from `titles` (an empty block where none is left).
QByteArray withMetadata(const QByteArray& sound, qsizetype metaint, const QList<QByteArray>& titles) {
    QByteArray body;
    int next = 0;
    for (qsizetype at = 0; at < sound.size(); at += metaint) {
        body += sound.mid(at, metaint);
        if (at + metaint > sound.size())
            break;
        QByteArray block;
        if (next < titles.size())
            block = "StreamTitle='" + titles[next++] + "';StreamUrl='';";
        block.resize((block.size() + 15) / 16 * 16, '\0');
        body += static_cast<char>(block.size() / 16) + block;
    }
    return body;
}

// The engine's side: asks the relay for the stream and reads what comes.
struct Listener {
    QTcpSocket socket;
    QByteArray received;

    explicit Listener(const QString& address) {
        const QUrl url(address);
        QObject::connect(&socket, &QTcpSocket::readyRead, [this] { received += socket.readAll(); });
        socket.connectToHost(url.host(), static_cast<quint16>(url.port()));
        socket.write("GET " + url.path().toLatin1() +
                     " HTTP/1.1\r\nHost: 127.0.0.1\r\nIcy-MetaData: 1\r\n\r\n");
    }
    [[nodiscard]] QByteArray head() const {
        return received.first(qMax<qsizetype>(0, received.indexOf("\r\n\r\n")));
    }
    [[nodiscard]] QByteArray body() const {
        const qsizetype end = received.indexOf("\r\n\r\n");
        return end < 0 ? QByteArray() : received.sliced(end + 4);
    }
    bool waitForBody(qsizetype size) {
        return QTest::qWaitFor([&] { return body().size() >= size; }, 15000);
    }
};

class StreamRelayTest : public testing::Test {
protected:
    void SetUp() override {
        reader.startPage(station.url(u"/live"_s));
        relay.limits().firstPause = 20ms;
    }

    LoopbackHttpServer station;
    MediaReader reader;
    StreamRelay relay{reader};
};

TEST_F(StreamRelayTest, HandsOnCleanAudioAndTellsTheTitlesOnAir) {
    const QByteArray sound = audio(8192 * 5 + 100, 3);
    const QByteArray cyrillic =
        QByteArray("\xD0\xE0\xE4\xE8\xEE \xA8\xEB\xEA\xE0"); // "Радио Ёлка" in windows-1251
    station.routeRaw("/live",
                     "ICY 200 OK\r\nicy-name: Test\r\nicy-metaint: 8192\r\nContent-Type: audio/mpeg\r\n\r\n" +
                         withMetadata(sound, 8192, {"Artist - Song", cyrillic, "Группа – Песня's"}));
    QSignalSpy titles(&relay, &StreamRelay::titleChanged);
    const QString address = relay.relayAddress(station.url(u"/live"_s));
    ASSERT_TRUE(address.startsWith(u"http://127.0.0.1:"_s)) << address.toStdString();
    EXPECT_FALSE(address.contains(u"live"_s)); // nothing of the station in the relay's address

    Listener engine(address);
    ASSERT_TRUE(engine.waitForBody(sound.size()));
    EXPECT_TRUE(engine.head().startsWith("HTTP/1.0 200 OK\r\n")) << engine.head().toStdString();
    EXPECT_TRUE(engine.head().contains("\r\nContent-Type: audio/mpeg")) << engine.head().toStdString();
    EXPECT_EQ(engine.body(), sound);
    ASSERT_EQ(titles.size(), 3);
    EXPECT_EQ(titles[0][0].toString(), address);
    EXPECT_EQ(titles[0][1].toString(), u"Artist - Song"_s);
    EXPECT_EQ(titles[1][1].toString(), u"Радио Ёлка"_s);
    EXPECT_EQ(titles[2][1].toString(), u"Группа – Песня's"_s);
    // The station was asked for its titles.
    ASSERT_FALSE(station.requests().isEmpty());
    EXPECT_TRUE(station.requests().first().contains("\r\nIcy-MetaData: 1\r\n"));
}

TEST_F(StreamRelayTest, TakesOldStatusLinesAndRedirectsAndRefusesWhatItCannotRelay) {
    const QByteArray sound = audio(20000, 5);
    station.routeRaw("/live", "HTTP/1.1 302 Found\r\nLocation: /moved\r\nContent-Length: 0\r\n\r\n");
    station.routeRaw("/moved", "ICY 200 OK\r\n\r\n" + sound); // no metaint: all of it is audio
    Listener engine(relay.relayAddress(station.url(u"/live"_s)));
    ASSERT_TRUE(engine.waitForBody(sound.size()));
    EXPECT_EQ(engine.body(), sound);

    // A station that refuses: the engine gets an error at once, so the player tries the address itself.
    station.routeRaw("/gone", "HTTP/1.1 404 Not Found\r\nContent-Length: 0\r\n\r\n");
    Listener refused(relay.relayAddress(station.url(u"/gone"_s)));
    EXPECT_TRUE(QTest::qWaitFor([&] { return refused.received.startsWith("HTTP/1.0 502 "); }, 10000))
        << refused.received.toStdString();

    // An id the relay never gave, and addresses it does not take.
    QString unknown = relay.relayAddress(station.url(u"/live"_s));
    unknown.chop(4);
    Listener stranger(unknown + u"0000"_s);
    EXPECT_TRUE(QTest::qWaitFor([&] { return stranger.received.startsWith("HTTP/1.0 404 "); }, 10000));
    for (const QString& address : {u"file:///etc/passwd"_s, u"ftp://127.0.0.1/x"_s, u"not an address"_s})
        EXPECT_TRUE(relay.relayAddress(address).isEmpty()) << address.toStdString();
}

TEST_F(StreamRelayTest, ReopensADroppedStreamThreeTimesAndThenEndsIt) {
    const QByteArray parts[] = {audio(5000, 1), audio(6000, 2), audio(7000, 3), audio(8000, 4)};
    for (const QByteArray& part : parts)
        station.respond("ICY 200 OK\r\nContent-Type: audio/aacp\r\n\r\n" + part, After::Close);
    Listener engine(relay.relayAddress(station.url(u"/live"_s)));
    const QByteArray all = parts[0] + parts[1] + parts[2] + parts[3];
    ASSERT_TRUE(engine.waitForBody(all.size()));
    EXPECT_EQ(engine.body(), all);
    EXPECT_TRUE(engine.head().contains("\r\nContent-Type: audio/aacp"));
    EXPECT_TRUE(
        QTest::qWaitFor([&] { return engine.socket.state() == QAbstractSocket::UnconnectedState; }, 10000));
    EXPECT_EQ(station.requests().size(), 4);
}

// A station far away answers in some hundreds of milliseconds: opened while the page loads, its
// answer waits for the engine, which finds the audio (and the titles) there at once.
TEST_F(StreamRelayTest, OpensAStationBeforeTheEngineAsksAndHandsItOverOnConnecting) {
    const QByteArray sound = audio(8192 * 3 + 50, 5);
    station.routeRaw("/live", "ICY 200 OK\r\nicy-metaint: 8192\r\nContent-Type: audio/aac\r\n\r\n" +
                                  withMetadata(sound, 8192, {"Before - Asked"}));
    QSignalSpy titles(&relay, &StreamRelay::titleChanged);
    const QString address = relay.relayAndOpen(station.url(u"/live"_s));
    ASSERT_TRUE(address.startsWith(u"http://127.0.0.1:"_s)) << address.toStdString();
    ASSERT_TRUE(QTest::qWaitFor([&] { return titles.size() == 1; }, 10000));
    EXPECT_EQ(titles[0][0].toString(), address);
    EXPECT_EQ(relay.activeStreams(), 0); // nothing plays before the engine asks

    Listener engine(address);
    ASSERT_TRUE(engine.waitForBody(sound.size()));
    EXPECT_TRUE(engine.head().startsWith("HTTP/1.0 200 OK\r\n")) << engine.head().toStdString();
    EXPECT_TRUE(engine.head().contains("\r\nContent-Type: audio/aac")) << engine.head().toStdString();
    EXPECT_EQ(engine.body(), sound);
    // One connection to the station: the engine's took over the one opened early.
    EXPECT_EQ(station.requests().size(), 1);
    EXPECT_EQ(station.connectionCount(), 1);
}

// Playlists and HLS are the page's to read; a station opened early that fails, or that the engine
// did not ask for in time, goes, and the engine's connection opens it anew.
TEST_F(StreamRelayTest, OpensNoPlaylistsEarlyAndOpensAnewWhatFailedOrWasNotClaimed) {
    for (const char* path : {"/list.pls", "/list.M3U", "/audio/list.m3u8"})
        EXPECT_FALSE(relay.relayAndOpen(station.url(QString::fromLatin1(path))).isEmpty()) << path;
    QTest::qWait(200);
    EXPECT_TRUE(station.requests().isEmpty());

    station.routeRaw("/refused", "HTTP/1.0 404 Not Found\r\nContent-Length: 0\r\n\r\n");
    const QString refused = relay.relayAndOpen(station.url(u"/refused"_s));
    EXPECT_EQ(relay.stationsWaiting(), 1);
    ASSERT_TRUE(QTest::qWaitFor([&] { return relay.stationsWaiting() == 0; }, 10000));
    EXPECT_EQ(station.requests().size(), 1);
    Listener first(refused);
    EXPECT_TRUE(QTest::qWaitFor([&] { return first.received.startsWith("HTTP/1.0 502 "); }, 10000))
        << first.received.toStdString();
    EXPECT_EQ(station.requests().size(), 2);

    relay.limits().unclaimed = 500ms;
    station.routeRaw("/live", "ICY 200 OK\r\n\r\n" + audio(1000, 4));
    const QString late = relay.relayAndOpen(station.url(u"/live"_s));
    ASSERT_TRUE(QTest::qWaitFor([&] { return station.requests().size() == 3; }, 10000));
    ASSERT_TRUE(QTest::qWaitFor([&] { return relay.stationsWaiting() == 0; }, 10000));
    EXPECT_EQ(relay.bytesHeld(), 0);
    Listener engine(late);
    ASSERT_TRUE(engine.waitForBody(1000));
    EXPECT_EQ(engine.body(), audio(1000, 4));
    EXPECT_EQ(station.requests().size(), 4);
}

TEST_F(StreamRelayTest, HoldsNoMoreThanItsBoundWhileTheEngineDoesNotRead) {
    relay.limits().held = 256 * 1024;
    const QByteArray sound = audio(8 * 1024 * 1024, 7);
    station.routeRaw("/live", "ICY 200 OK\r\nicy-metaint: 16000\r\n\r\n" + withMetadata(sound, 16000, {"A"}));
    Listener engine(relay.relayAddress(station.url(u"/live"_s)));
    engine.socket.setReadBufferSize(16 * 1024);
    QObject::disconnect(&engine.socket, &QTcpSocket::readyRead, nullptr, nullptr);
    qint64 most = 0;
    for (int i = 0; i < 20; ++i) {
        QTest::qWait(50);
        most = qMax(most, relay.bytesHeld());
    }
    EXPECT_GT(most, 0);
    EXPECT_LE(most, 256 * 1024 + 2 * 64 * 1024);
    // Once the engine reads again, everything comes, unchanged.
    engine.socket.setReadBufferSize(0);
    QObject::connect(&engine.socket, &QTcpSocket::readyRead,
                     [&] { engine.received += engine.socket.readAll(); });
    engine.received += engine.socket.readAll();
    ASSERT_TRUE(engine.waitForBody(sound.size()));
    EXPECT_TRUE(engine.body() == sound);
}

// The system's proxy for the time of a test, as the desktop or the shell sets it.
struct SystemProxy {
    explicit SystemProxy(quint16 port) {
        qputenv("http_proxy", "http://127.0.0.1:" + QByteArray::number(port));
    }
    ~SystemProxy() { qunsetenv("http_proxy"); }
    SystemProxy(const SystemProxy&) = delete;
    SystemProxy& operator=(const SystemProxy&) = delete;
};

TEST_F(StreamRelayTest, ReadsStationsTheWayTheViewGoesToTheNetwork) {
    station.routeRaw("/live", "ICY 200 OK\r\n\r\n" + audio(1000, 2));
    // A station of the Internet by its name, which only the proxy resolves here.
    reader.setResolver([](const QString& host, const auto& found) {
        found(host == u"radio.test"_s ? QList<QHostAddress>{QHostAddress(QHostAddress::LocalHost)}
                                      : QList<QHostAddress>());
    });
    reader.treatAsPublic(station.port());
    const QString far = u"http://radio.test:%1/live"_s.arg(station.port());
    reader.startPage(far);
    ForwardingProxy proxy;
    {
        const SystemProxy system(proxy.port());
        Listener engine(relay.relayAddress(far));
        ASSERT_TRUE(engine.waitForBody(1000)) << engine.received.toStdString();
        EXPECT_TRUE(engine.body() == audio(1000, 2));
        // A plain-http station is asked of the proxy by its whole address, never through a tunnel.
        ASSERT_EQ(proxy.requestLines().size(), 1);
        EXPECT_EQ(proxy.requestLines()[0].toStdString(), u"GET %1 HTTP/1.0"_s.arg(far).toStdString());

        // A station on this machine goes direct.
        reader.startPage(station.url(u"/live"_s));
        Listener local(relay.relayAddress(station.url(u"/live"_s)));
        ASSERT_TRUE(local.waitForBody(1000));
        EXPECT_EQ(proxy.requestLines().size(), 1);
    }
    // A proxy that refuses is a failure the player sees at once, never a wait.
    ForwardingProxy refusing(true);
    const SystemProxy system(refusing.port());
    reader.startPage(far);
    Listener refused(relay.relayAddress(far));
    EXPECT_TRUE(QTest::qWaitFor([&] { return refused.received.startsWith("HTTP/1.0 502 "); }, 10000))
        << refused.received.toStdString();
    EXPECT_EQ(refusing.requestLines().size(), 1);
}

TEST_F(StreamRelayTest, JudgesTheAddressItReachedNotOnlyTheOneItLookedUp) {
    // A name that answers the check with an address on the Internet and the connection with one
    // inside the user's network (DNS rebinding): the device there is never asked.
    LoopbackHttpServer router;
    router.routeRaw("/live", "ICY 200 OK\r\n\r\n" + audio(1000, 4));
    reader.setResolver([](const QString&, const auto& found) { found({QHostAddress(u"203.0.113.7"_s)}); });
    reader.startPage(u"http://radio.example/live"_s);
    Listener engine(relay.relayAddress(u"http://localhost:%1/live"_s.arg(router.port())));
    EXPECT_TRUE(QTest::qWaitFor([&] { return engine.received.startsWith("HTTP/1.0 502 "); }, 10000))
        << engine.received.toStdString();
    EXPECT_TRUE(router.requests().isEmpty());
}

TEST_F(StreamRelayTest, ANewPageEndsTheStreamsOfTheOldOne) {
    station.routeRaw("/live", "ICY 200 OK\r\n\r\n" + audio(1000, 9));
    const QString address = relay.relayAddress(station.url(u"/live"_s));
    Listener engine(address);
    ASSERT_TRUE(engine.waitForBody(1000));
    EXPECT_EQ(relay.activeStreams(), 1);
    relay.endPage();
    EXPECT_TRUE(
        QTest::qWaitFor([&] { return engine.socket.state() == QAbstractSocket::UnconnectedState; }, 10000));
    EXPECT_EQ(relay.activeStreams(), 0);
    Listener late(address);
    EXPECT_TRUE(QTest::qWaitFor([&] { return late.received.startsWith("HTTP/1.0 404 "); }, 10000));
}

} // namespace
