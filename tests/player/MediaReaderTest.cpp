// The reader of the player view's playlists and segments, driven as the view's script drives
// it. Two loopback servers play the parts: an "attacker" that stands for a site on the public
// Internet, and a "router" that stands for a device inside the user's network.
#include "player/MediaReader.h"
#include "net/NetworkRange.h"
#include "support/ForwardingProxy.h"
#include "support/HostileServer.h"
#include "support/LoopbackHttpServer.h"

#include <QSignalSpy>
#include <QSslCertificate>
#include <QSslConfiguration>
#include <QTest>
#include <gtest/gtest.h>

using namespace Qt::StringLiterals;
using namespace std::chrono_literals;

namespace {

const QByteArray playlist = "#EXTM3U\n#EXT-X-TARGETDURATION:2\n#EXTINF:2,\nsegment.ts\n#EXT-X-ENDLIST\n";
const QByteArray secret = "<html><body>router admin: password 4711</body></html>";

struct Outcome {
    QByteArray data;
    QString error;
    bool done = false;
    qint64 received = 0;
    QString url;
};

// Takes what a read gathers until it ends, as the view's script does.
Outcome readToEnd(MediaReader& reader, int number, int waitMs = 20000) {
    Outcome outcome;
    QDeadlineTimer deadline(waitMs);
    bool ended = false;
    const auto take = [&] {
        const QVariantMap out = reader.take(number);
        outcome.data += QByteArray::fromBase64(out.value(u"data"_s).toString().toLatin1());
        outcome.error = out.value(u"error"_s).toString();
        outcome.done = out.value(u"done"_s).toBool();
        outcome.received = out.value(u"received"_s).toLongLong();
        outcome.url = out.value(u"url"_s).toString();
        ended = outcome.done || !outcome.error.isEmpty();
    };
    const auto connection = QObject::connect(&reader, &MediaReader::changed, &reader, [&](int changed) {
        if (changed == number && !ended)
            take();
    });
    take();
    while (!ended && !deadline.hasExpired())
        QTest::qWait(10);
    QObject::disconnect(connection);
    if (!ended)
        outcome.error = u"(the test gave up waiting)"_s;
    return outcome;
}

Outcome read(MediaReader& reader, const QString& address, const QVariantMap& options = {}) {
    return readToEnd(reader, reader.open(address, options));
}

// An answer that never ends: playlist lines for ever.
void sendPlaylistLinesForEver(HostileServer::Connection& connection) {
    connection.readRequestHead();
    if (!connection.send("HTTP/1.1 200 OK\r\nContent-Type: audio/mpegurl\r\n\r\n#EXTM3U\n"))
        return;
    const QByteArray lines = QByteArray("#EXTINF:1,\nhttp://example.org/x.ts\n").repeated(2000);
    while (connection.send(lines)) {
    }
}

} // namespace

TEST(NetworkRange, TellsTheUsersNetworkFromTheInternet) {
    const std::pair<const char*, bool> cases[] = {
        {"127.0.0.1", true},
        {"127.8.9.10", true},
        {"10.1.2.3", true},
        {"172.16.0.1", true},
        {"172.31.255.255", true},
        {"192.168.1.1", true},
        {"169.254.169.254", true},
        {"100.64.0.1", true},
        {"0.0.0.0", true},
        {"::1", true},
        {"::", true},
        {"fe80::1", true},
        {"fd12:3456::1", true},
        {"::ffff:192.168.1.1", true},
        {"::ffff:127.0.0.1", true},
        {"8.8.8.8", false},
        {"172.32.0.1", false},
        {"192.169.0.1", false},
        {"100.128.0.1", false},
        {"2001:4860::8888", false},
        {"::ffff:8.8.8.8", false},
        {"64:ff9b::c0a8:101", true},
        {"64:ff9b::808:808", false},
        {"2002:c0a8:101::1", true},
        {"2002:808:808::1", false},
        {"fec0::1", true},
    };
    for (const auto& [text, inside] : cases)
        EXPECT_EQ(isInsideNetwork(QHostAddress(QString::fromLatin1(text))), inside) << text;
}

class MediaReaderTest : public ::testing::Test {
protected:
    void SetUp() override {
        attacker.route("/live.m3u8", playlist, "application/vnd.apple.mpegurl");
        attacker.route("/plain.m3u", "http://example.org/a.mp3\n", "text/plain");
        attacker.routeRaw("/to-router",
                          "HTTP/1.1 302 Found\r\nLocation: " + router.url(u"/secret"_s).toUtf8() +
                              "\r\nContent-Length: 0\r\n\r\n");
        attacker.routeRaw("/to-router-playlist",
                          "HTTP/1.1 302 Found\r\nLocation: " + router.url(u"/list.m3u8"_s).toUtf8() +
                              "\r\nContent-Length: 0\r\n\r\n");
        router.route("/secret", secret);
        router.route("/list.m3u8", playlist, "application/vnd.apple.mpegurl");
        reader.treatAsPublic(attacker.port());
    }

    LoopbackHttpServer attacker;
    LoopbackHttpServer router;
    MediaReader reader;
};

TEST_F(MediaReaderTest, ReadsOnlyWhatThePageNamesInsideTheUsersNetwork) {
    reader.startPage(u"<video src=\"%1\"></video>"_s.arg(attacker.url(u"/live.m3u8"_s)));

    const Outcome live = read(reader, attacker.url(u"/live.m3u8"_s), {{u"text"_s, true}});
    EXPECT_TRUE(live.done) << live.error.toStdString();
    EXPECT_EQ(live.data, playlist);

    // The router, directly, after a redirect from the Internet, or named by a playlist.
    for (const QString& address : {router.url(u"/list.m3u8"_s), attacker.url(u"/to-router-playlist"_s),
                                   u"http://localhost:%1/list.m3u8"_s.arg(router.port())}) {
        const Outcome refused = read(reader, address);
        EXPECT_FALSE(refused.done) << address.toStdString();
        EXPECT_TRUE(refused.error.contains(u"inside the user's network"_s)) << refused.error.toStdString();
        EXPECT_TRUE(refused.data.isEmpty());
    }
    EXPECT_TRUE(router.requests().isEmpty());

    // Not the web: files, other schemes, our own old schemes, plain http to the https port.
    for (const QString& address :
         {u"file:///etc/hostname"_s, u"ftp://127.0.0.1/x"_s, u"data:,x"_s,
          u"kvelto-http://k@127.0.0.1:%1/secret"_s.arg(router.port()), u"http://example.org:443/x.m3u8"_s,
          u"http://example.org:25/x.m3u8"_s, u"not an address"_s}) {
        const Outcome refused = read(reader, address);
        EXPECT_FALSE(refused.done) << address.toStdString();
        EXPECT_FALSE(refused.error.isEmpty()) << address.toStdString();
    }

    // A home media server or tuner that the catalog row itself names plays.
    reader.startPage(u"<param name=\"URL\" value=\"%1\">"_s.arg(router.url(u"/list.m3u8"_s)));
    const Outcome home = read(reader, router.url(u"/list.m3u8"_s));
    EXPECT_TRUE(home.done) << home.error.toStdString();
    EXPECT_EQ(home.data, playlist);
    // Even so, the Internet cannot redirect into it.
    const Outcome redirected = read(reader, attacker.url(u"/to-router-playlist"_s));
    EXPECT_EQ(redirected.error, u"a redirect from the Internet into the user's network"_s);
    EXPECT_EQ(router.requests().size(), 1);
}

TEST_F(MediaReaderTest, StreamsThatMoveBetweenHttpAndHttpsStillPlay) {
    // Broadcasters move their streams both ways; one port here speaks plain http and TLS.
    LoopbackHttpServer station;
    station.enableTls();
    QSslConfiguration trusting = QSslConfiguration::defaultConfiguration();
    const QSslConfiguration original = trusting;
    trusting.addCaCertificates(QSslCertificate::fromPath(station.caFile()));
    QSslConfiguration::setDefaultConfiguration(trusting);
    reader.treatAsPublic(station.port());
    const QByteArray port = QByteArray::number(station.port());
    station.routeRaw("/legacy", "HTTP/1.1 302 Found\r\nLocation: http://127.0.0.1:" + port +
                                    "/list.m3u8\r\nContent-Length: 0\r\n\r\n");
    station.routeRaw("/plain", "HTTP/1.1 301 Moved\r\nLocation: https://localhost:" + port +
                                   "/list.m3u8\r\nContent-Length: 0\r\n\r\n");
    station.route("/list.m3u8", playlist, "application/vnd.apple.mpegurl");
    // A chain of three hops, each to the other scheme and host name.
    station.routeRaw("/hop1", "HTTP/1.1 302 Found\r\nLocation: http://127.0.0.1:" + port +
                                  "/hop2\r\nContent-Length: 0\r\n\r\n");
    station.routeRaw("/hop2", "HTTP/1.1 301 Moved\r\nLocation: https://localhost:" + port +
                                  "/hop3\r\nContent-Length: 0\r\n\r\n");
    station.routeRaw("/hop3", "HTTP/1.1 307 Temporary\r\nLocation: http://127.0.0.1:" + port +
                                  "/list.m3u8\r\nContent-Length: 0\r\n\r\n");

    const struct {
        QString address;
        QStringList asked; // each hop once, in order
    } chains[] = {
        {u"https://localhost:%1/legacy"_s.arg(station.port()), {u"GET /legacy"_s, u"GET /list.m3u8"_s}},
        {station.url(u"/plain"_s), {u"GET /plain"_s, u"GET /list.m3u8"_s}},
        {u"https://localhost:%1/hop1"_s.arg(station.port()),
         {u"GET /hop1"_s, u"GET /hop2"_s, u"GET /hop3"_s, u"GET /list.m3u8"_s}},
    };
    for (const auto& chain : chains) {
        const qsizetype before = station.requests().size();
        const Outcome moved = read(reader, chain.address, {{u"text"_s, true}});
        EXPECT_TRUE(moved.done) << chain.address.toStdString() << ": " << moved.error.toStdString();
        EXPECT_EQ(moved.data, playlist) << chain.address.toStdString();
        QStringList asked;
        for (const QByteArray& request : station.requests().mid(before)) {
            asked << QString::fromLatin1(request.first(request.indexOf(" HTTP/")));
            // Every hop asks for Russian first, whatever the machine's language.
            EXPECT_TRUE(request.contains("\r\nAccept-Language: ru-RU,ru;q=0.9,en;q=0.8\r\n"))
                << request.toStdString();
        }
        EXPECT_EQ(asked, chain.asked);
        // Asked at the address the name was found at, the name still goes to TLS.
        EXPECT_EQ(station.lastServerName(), "localhost");
    }
    QSslConfiguration::setDefaultConfiguration(original);
}

TEST_F(MediaReaderTest, PassesOnlyPlaylistsAndMedia) {
    reader.startPage(router.url(u"/"_s));
    // Named and inside the network, yet a web page: nothing of it is handed over.
    const Outcome page = read(reader, router.url(u"/secret"_s));
    EXPECT_FALSE(page.done);
    EXPECT_EQ(page.error, u"neither a playlist nor media"_s);
    EXPECT_TRUE(page.data.isEmpty());

    const Outcome plain = read(reader, attacker.url(u"/plain.m3u"_s), {{u"text"_s, true}});
    EXPECT_TRUE(plain.done) << plain.error.toStdString();

    const std::pair<QByteArray, bool> heads[] = {
        {"#EXTM3U\n", true},
        {"\xEF\xBB\xBF[playlist]\nFile1=http://a/b\n", true},
        {"ID3\x04\x00", true},
        {"OggS\x00\x02", true},
        {QByteArray("\x00\x00\x00\x18"
                    "ftypiso6",
                    12),
         true},
        {QByteArray(188, '\x47') + QByteArray(200, '\x47'), true},
        {"\xFF\xFB\x90\x64", true},
        {"<!DOCTYPE html><html>", false},
        {"{\"token\": \"x\"}", false},
        {"Router login", false},
    };
    for (const auto& [head, playable] : heads) {
        attacker.route("/head", head, "text/html");
        const Outcome outcome = read(reader, attacker.url(u"/head"_s));
        EXPECT_EQ(outcome.done, playable) << head.toStdString() << " " << outcome.error.toStdString();
    }
    // A declared media type carries bytes that say nothing by themselves (an encrypted segment
    // may even begin with "<"), not a document.
    attacker.route("/typed", "\x01\x02\x03 segment bytes", "video/mp2t");
    EXPECT_TRUE(read(reader, attacker.url(u"/typed"_s)).done);
    attacker.route("/typed", "<\x8e\x01\xf3\x10 ciphertext", "video/mp2t");
    EXPECT_TRUE(read(reader, attacker.url(u"/typed"_s)).done);
    attacker.route("/typed", "<html>a page</html>", "video/mp2t");
    EXPECT_FALSE(read(reader, attacker.url(u"/typed"_s)).done);
    // Sixteen bytes of anything pass only as a stream's key.
    attacker.route("/key", "0123456789abcdef", "text/html");
    EXPECT_FALSE(read(reader, attacker.url(u"/key"_s)).done);
    EXPECT_TRUE(read(reader, attacker.url(u"/key"_s), {{u"key"_s, true}}).done);
}

TEST_F(MediaReaderTest, BoundsSizeTimeAndReadersAtOnce) {
    HostileServer endless(sendPlaylistLinesForEver);
    reader.treatAsPublic(static_cast<quint16>(endless.port()));
    const QString endlessAddress = u"http://127.0.0.1:%1/list.m3u8"_s.arg(endless.port());
    reader.limits().textAnswer = 3 * 1024 * 1024;
    const Outcome cut = read(reader, endlessAddress, {{u"text"_s, true}});
    EXPECT_FALSE(cut.done);
    EXPECT_TRUE(cut.error.contains(u"longer than"_s)) << cut.error.toStdString();
    EXPECT_GT(cut.received, reader.limits().textAnswer);
    EXPECT_LE(cut.received, reader.limits().textAnswer + 1024 * 1024);
    EXPECT_EQ(reader.bytesInFlight(), 0);

    // Only the start was wanted: the read ends well with exactly that much.
    const Outcome start = read(reader, endlessAddress, {{u"wanted"_s, 65536}});
    EXPECT_TRUE(start.done) << start.error.toStdString();
    EXPECT_EQ(start.data.size(), 65536);
    EXPECT_TRUE(start.data.startsWith("#EXTM3U\n"));

    // A server that accepts and says nothing: six readers wait on it and the others queue.
    // The six wait longer than any wait of this test, however long their connections take
    // on a loaded machine; they end when cancelled.
    std::atomic<int> connections = 0;
    HostileServer silent([&](HostileServer::Connection& connection) {
        ++connections;
        connection.readRequestHead();
        while (connection.pause(100ms)) {
        }
    });
    reader.treatAsPublic(static_cast<quint16>(silent.port()));
    reader.limits().silence = 120s;
    QList<int> numbers;
    for (int i = 0; i < 9; ++i)
        numbers << reader.open(u"http://127.0.0.1:%1/%2.ts"_s.arg(silent.port()).arg(i), {});
    EXPECT_TRUE(QTest::qWaitFor([&] { return connections == 6; }, 30000));
    EXPECT_EQ(reader.activeReaders(), 6);
    // The queued three start as the six end, and end after their time without a byte (a read
    // still in the queue has no such time: it would wait on).
    reader.limits().silence = 1000ms;
    for (int i = 0; i < 6; ++i)
        reader.cancel(numbers.at(i));
    for (int i = 6; i < numbers.size(); ++i) {
        const Outcome outcome = readToEnd(reader, numbers.at(i));
        EXPECT_EQ(outcome.error, u"no answer for 1 s"_s);
    }
    EXPECT_EQ(reader.activeReaders(), 0);
}

TEST_F(MediaReaderTest, BoundsWhatAllReadsHaveInFlightTogether) {
    HostileServer endless(sendPlaylistLinesForEver);
    reader.treatAsPublic(static_cast<quint16>(endless.port()));
    const QString address = u"http://127.0.0.1:%1/list.m3u8"_s.arg(endless.port());
    constexpr qint64 mebibyte = 1024 * 1024;
    // Each read alone stays within its own bound until 3 MiB; together they may have 2 MiB.
    reader.limits().textAnswer = 3 * mebibyte;
    reader.limits().inFlight = 2 * mebibyte;

    // A read that has a mebibyte and pauses: what it holds is not taken, so it reads no more.
    const int paused = reader.open(address, {{u"text"_s, true}});
    qint64 pausedHas = 0;
    ASSERT_TRUE(QTest::qWaitFor(
        [&] {
            const QVariantMap out = reader.take(paused);
            EXPECT_TRUE(out.value(u"error"_s).toString().isEmpty())
                << out.value(u"error"_s).toString().toStdString();
            pausedHas = out.value(u"received"_s).toLongLong();
            return pausedHas >= mebibyte;
        },
        20000));

    // Another read is ended when the two together pass the bound: with the first one's
    // mebibyte counted, well before its own 3 MiB.
    const Outcome other = read(reader, address, {{u"text"_s, true}});
    EXPECT_EQ(other.error, u"too much is being read at once"_s);
    EXPECT_LE(other.received, 2 * mebibyte - pausedHas + reader.limits().piece);

    // What the ended read had is given back: the paused one reads on, past the mebibyte it
    // had, until it passes the bound alone.
    const Outcome resumed = readToEnd(reader, paused);
    EXPECT_EQ(resumed.error, u"too much is being read at once"_s);
    EXPECT_GT(resumed.received, 2 * mebibyte);
    EXPECT_EQ(reader.bytesInFlight(), 0);
}

TEST_F(MediaReaderTest, ALeftPageEndsItsReadsAndForgetsWhatItNamed) {
    HostileServer slow([](HostileServer::Connection& connection) {
        connection.readRequestHead();
        if (!connection.send("HTTP/1.1 200 OK\r\nContent-Type: video/mp2t\r\n\r\n"))
            return;
        while (connection.send(QByteArray(188, '\x47')) && connection.pause(50ms)) {
        }
    });
    const QString named = u"http://127.0.0.1:%1/stream.ts"_s.arg(slow.port());
    reader.startPage(named);
    const int number = reader.open(named, {});
    // Leaves the page while the read has bytes in flight.
    ASSERT_TRUE(QTest::qWaitFor([&] { return reader.bytesInFlight() > 0; }, 20000));
    reader.endPage();
    EXPECT_EQ(reader.activeReaders(), 0);
    EXPECT_EQ(reader.bytesInFlight(), 0);
    EXPECT_FALSE(readToEnd(reader, number).done);
    const Outcome after = read(reader, named);
    EXPECT_TRUE(after.error.contains(u"inside the user's network"_s)) << after.error.toStdString();
}

TEST_F(MediaReaderTest, AnAnswerThatBreaksOffFailsEvenWhenOnlyItsStartWasWanted) {
    HostileServer breaking([](HostileServer::Connection& connection) {
        connection.readRequestHead();
        connection.resetOnClose();
        connection.send("HTTP/1.1 200 OK\r\nContent-Type: audio/x-mpegurl\r\nContent-Length: 100000\r\n\r\n"
                        "#EXTM3U\n" +
                        QByteArray("http://example.org/a.mp3\n").repeated(40));
    });
    reader.treatAsPublic(static_cast<quint16>(breaking.port()));
    const Outcome outcome =
        read(reader, u"http://127.0.0.1:%1/list.m3u"_s.arg(breaking.port()), {{u"wanted"_s, 65536}});
    EXPECT_FALSE(outcome.done);
    EXPECT_FALSE(outcome.error.isEmpty());
}

TEST_F(MediaReaderTest, ReadsTheWayTheViewGoesToTheNetwork) {
    // A channel of the Internet by its name, which only the system's proxy resolves here.
    ForwardingProxy proxy;
    qputenv("http_proxy", "http://127.0.0.1:" + QByteArray::number(proxy.port()));
    reader.setResolver([](const QString& host, const auto& found) {
        found(host == u"tv.test"_s ? QList<QHostAddress>{QHostAddress(QHostAddress::LocalHost)}
                                   : QList<QHostAddress>());
    });
    const QString far = u"http://tv.test:%1/live.m3u8"_s.arg(attacker.port());
    const Outcome live = read(reader, far, {{u"text"_s, true}});
    // A loopback address goes direct.
    const Outcome local = read(reader, attacker.url(u"/live.m3u8"_s), {{u"text"_s, true}});
    qunsetenv("http_proxy");
    EXPECT_TRUE(live.done) << live.error.toStdString();
    EXPECT_EQ(live.data, playlist);
    EXPECT_TRUE(local.done) << local.error.toStdString();
    ASSERT_EQ(proxy.requestLines().size(), 1);
    EXPECT_EQ(proxy.requestLines()[0].toStdString(), u"GET %1 HTTP/1.1"_s.arg(far).toStdString());
}

TEST_F(MediaReaderTest, AsksTheAddressItsCheckFoundNotANewLookUp) {
    // The name is looked up once: what the check found is what is asked, the name going as the
    // Host, so that a name answering another address on the second asking (DNS rebinding) gains
    // nothing. No system resolver knows this name; the first address takes no connection.
    reader.setResolver([](const QString& host, const auto& found) {
        found(host == u"station.test"_s
                  ? QList<QHostAddress>{QHostAddress(u"127.0.0.2"_s), QHostAddress(QHostAddress::LocalHost)}
                  : QList<QHostAddress>());
    });
    reader.treatAsPublic(attacker.port());
    const Outcome live =
        read(reader, u"http://station.test:%1/live.m3u8"_s.arg(attacker.port()), {{u"text"_s, true}});
    EXPECT_TRUE(live.done) << live.error.toStdString();
    EXPECT_EQ(live.data, playlist);
    ASSERT_FALSE(attacker.requests().isEmpty());
    const QByteArray host = "\r\nHost: station.test:" + QByteArray::number(attacker.port()) + "\r\n";
    EXPECT_TRUE(attacker.requests().last().contains(host)) << attacker.requests().last().toStdString();
}
