// Servers that misbehave on purpose: each download ends with a clear failure, within the
// limits, and with memory bounded by the caps of the answer reader.
#include "support/HostileServer.h"
#include "base/Failure.h"
#include "net/PageFetcher.h"
#include "support/LoopbackHttpServer.h"
#include "support/ProcessMemory.h"
#include "support/QtPrinters.h"

#include <QElapsedTimer>
#include <gtest/gtest.h>

#include <cstdio>

using namespace Qt::StringLiterals;
using namespace std::chrono_literals;
using Connection = HostileServer::Connection;

namespace {

// Each case is held to these three limits. The one-byte and slow-redirect cases are built to stay
// under the 1 s silence limit, so only the 3 s total can end them.
constexpr auto connectLimit = 1000ms;
constexpr auto silenceLimit = 1000ms;
constexpr auto totalLimit = 3000ms;

// A thrown Failure becomes "FAILURE: " plus its message, so a page and a failure compare in one
// EXPECT_EQ. Any other exception passes through and fails the test.
QString outcome(PageFetcher& fetcher, const QString& address) {
    try {
        return fetcher.get(address);
    } catch (const Failure& failure) {
        return u"FAILURE: "_s + failure.message();
    }
}

// Sends what the body of an answer could be, 64 KiB at a time, until the client goes.
void sendForEver(Connection& connection, const QByteArray& piece) {
    // The loop has no body because send does the work; a false return is read as the client having
    // gone, and that ends the behaviour.
    while (connection.send(piece)) {
    }
}

// The expected text is compared after the "FAILURE: " prefix is added.
struct HostileCase {
    const char* name;
    HostileServer::Behaviour behaviour;
    QString expected;
    bool viaProxy = false; // the server is the proxy and the page is https://h.example/
};

// The head is read first so the answer follows the request. The hour-long pause keeps the
// connection open, so the fetcher, not the server closing, has to end the download.
void answerWith(Connection& connection, const QByteArray& raw) {
    connection.readRequestHead();
    connection.send(raw);
    connection.pause(1h);
}

// This is the 64 KiB piece that sendForEver repeats.
const QByteArray block(64 * 1024, 'x');

const HostileCase hostileCases[] = {
    {"silent after accept", [](Connection& c) { c.pause(1h); }, u"Socket Error # 110\r\nRead timed out."_s},
    {"closes at once", [](Connection& c) { c.readRequestHead(); }, u"Connection Closed Gracefully."_s},
    {"garbage status line", [](Connection& c) { answerWith(c, "What is this?\r\n\r\n"); },
     u"What is this?"_s},
    {"status line of 1 MiB",
     [](Connection& c) {
         // The status line never gets its line break, so only the reader's 1 MiB header cap can
         // stop it.
         c.readRequestHead();
         if (c.send("HTTP/1.1 200 "))
             sendForEver(c, block);
     },
     u"The server's answer has a header of more than 1 MiB."_s},
    {"header line of 1 MiB",
     [](Connection& c) {
         c.readRequestHead();
         if (c.send("HTTP/1.1 200 OK\r\nX-Long: "))
             sendForEver(c, block);
     },
     u"The server's answer has a header of more than 1 MiB."_s},
    {"100,000 headers",
     [](Connection& c) {
         // Each line "X-Filler-000000: x\r\n" is 20 bytes, so 100,000 of them make 2,000,000
         // bytes. That passes the 1 MiB cap even though every single line is short.
         QByteArray head = "HTTP/1.1 200 OK\r\n";
         for (int i = 0; i < 100'000; ++i)
             head += "X-Filler-" + QByteArray::number(i).rightJustified(6, '0') + ": x\r\n";
         answerWith(c, head + "Content-Length: 2\r\n\r\nok");
     },
     u"The server's answer has a header of more than 1 MiB."_s},
    {"Content-Length 10000000000",
     [](Connection& c) { answerWith(c, "HTTP/1.1 200 OK\r\nContent-Length: 10000000000\r\n\r\nabc"); },
     u"The page is larger than 64 MiB."_s},
    {"chunk size 2^64",
     [](Connection& c) {
         // The hex size 10000000000000000 is 2^64, one past the largest 64-bit value, so reading
         // it must fail rather than wrap round.
         answerWith(c, "HTTP/1.1 200 OK\r\nTransfer-Encoding: chunked\r\n\r\n10000000000000000\r\nabc");
     },
     u"The server's answer is broken: Bad chunk."_s},
    {"endless chunked body",
     [](Connection& c) {
         // Each chunk's hex size 10000 is 65,536 bytes, exactly one block, so every chunk is well
         // formed. Only the 64 MiB cap stops the body, after about 1,024 chunks.
         c.readRequestHead();
         if (c.send("HTTP/1.1 200 OK\r\nTransfer-Encoding: chunked\r\n\r\n"))
             sendForEver(c, "10000\r\n" + block + "\r\n");
     },
     u"The page is larger than 64 MiB."_s},
    {"one byte at a time for ever",
     [](Connection& c) {
         c.readRequestHead();
         // At one byte per 200 ms the promised 1,000,000 bytes would take about 55 hours. Data
         // keeps coming within the silence limit, so only the total limit ends it.
         if (c.send("HTTP/1.1 200 OK\r\nContent-Length: 1000000\r\n\r\n"))
             while (c.send("x") && c.pause(200ms)) {
             }
     },
     u"The download took longer than 3 s."_s},
    {"slow redirects, each within the silence limit",
     [](Connection& c) {
         // Each answer comes 400 ms after its request, below the 1 s silence limit. The redirect
         // chain can then only be cut by the 3 s total, after roughly seven redirects.
         c.readRequestHead();
         if (c.pause(400ms))
             c.send(
                 "HTTP/1.1 302 Found\r\nLocation: /again\r\nContent-Length: 0\r\nConnection: close\r\n\r\n");
     },
     u"The download took longer than 3 s."_s},
    {"reset in the middle of the body",
     [](Connection& c) {
         // Only half of the promised 100,000 bytes arrive before the reset, so the failure comes
         // mid-body, not at the end.
         c.readRequestHead();
         c.send("HTTP/1.1 200 OK\r\nContent-Length: 100000\r\n\r\n" + QByteArray(50'000, 'x'));
         c.pause(200ms);
         c.resetOnClose();
     },
     u"Socket Error # 104\r\nConnection reset by peer."_s},
    {"proxy answers CONNECT with garbage", [](Connection& c) { answerWith(c, "garbage!\r\n\r\n"); },
     u"garbage!"_s, true},
};

} // namespace

TEST(HostileServers, EachEndsWithAClearFailureWithinTheLimitsAndBoundedMemory) {
    // The peak is reset again before each case, so each measurement starts from that case alone.
    // The memory check runs only where resetPeak reports it can measure.
    const bool canMeasure = ProcessMemory::resetPeak();
    for (const HostileCase& hostile : hostileCases) {
        SCOPED_TRACE(hostile.name);
        const HostileServer server(hostile.behaviour);
        PageFetcher fetcher;
        fetcher.setTimeouts(connectLimit, silenceLimit);
        fetcher.setTotalTimeout(totalLimit);
        QString address = u"http://127.0.0.1:%1/"_s.arg(server.port());
        // The page is https, so the fetcher must first ask the proxy, which is this server, to
        // tunnel with CONNECT. The garbage answers that request.
        if (hostile.viaProxy) {
            fetcher.setProxyServer(u"127.0.0.1"_s);
            fetcher.setProxyPort(server.port());
            address = u"https://h.example/"_s;
        }
        ProcessMemory::resetPeak();
        const qint64 before = ProcessMemory::now().resident;
        QElapsedTimer clock;
        clock.start();
        const QString result = outcome(fetcher, address);
        const qint64 elapsed = clock.elapsed();
        // The figures are in KiB, so dividing by 1024 gives MiB. For example, a peak 70,000 KiB
        // above the starting resident size reads as 68 MiB.
        const qint64 peakGrowthMiB = (ProcessMemory::now().peak - before) / 1024;
        // Socket messages hold "\r\n", which is replaced so each case prints on one line.
        std::printf("%-46s %6lld ms  peak +%4lld MiB  %s\n", hostile.name, static_cast<long long>(elapsed),
                    static_cast<long long>(peakGrowthMiB),
                    qPrintable(QString(result).replace(u"\r\n"_s, u" "_s)));

        EXPECT_EQ(result, QString(u"FAILURE: "_s + hostile.expected));
        // The chrono sum is 5000 ms, so elapsed, in milliseconds, may exceed the total limit by up
        // to 2 s.
        EXPECT_LT(elapsed, (totalLimit + 2s).count());
        // The largest thing ever held is one body at its 64 MiB cap, with the buffer it grows in
        // and the copy handed back; anything unbounded would go far beyond.
        if (canMeasure) {
            EXPECT_LT(peakGrowthMiB, 256);
        }
    }
}

// Two cases trust the server's CA, so only the expiry or the host name can fail. The untrusted
// case fails only because its issuer is unknown.
TEST(HostileServers, TlsCertificatesThatDoNotVerifyStopTheDownloadBeforeAnyRequest) {
    using Certificate = LoopbackHttpServer::Certificate;
    const struct {
        Certificate certificate;
        bool trusted;
        const char* reason;
    } cases[] = {
        {Certificate::Expired, true, "certificate has expired"},
        {Certificate::Sound, false, "self-signed certificate"},
        {Certificate::OtherHost, true, "hostname mismatch"},
    };
    for (const auto& tls : cases) {
        SCOPED_TRACE(tls.reason);
        LoopbackHttpServer server;
        server.enableTls(tls.certificate);
        server.route("/", "secret");
        PageFetcher fetcher;
        fetcher.setTimeouts(connectLimit, silenceLimit);
        if (tls.trusted)
            fetcher.setExtraCaFile(server.caFile());
        EXPECT_EQ(outcome(fetcher, u"https://localhost:%1/"_s.arg(server.port())),
                  u"FAILURE: The certificate of localhost could not be verified: %1."_s.arg(
                      QString::fromLatin1(tls.reason)));
        // With no request recorded, the failure came in the handshake, before any request was
        // sent.
        EXPECT_TRUE(server.requests().isEmpty());
    }
}
