#pragma once

#include "base/StreamHeaders.h"
#include "tv/CheckResult.h"

#include <QAbstractSocket>
#include <QByteArray>
#include <QHash>
#include <QList>
#include <QNetworkProxy>
#include <QObject>
#include <QString>
#include <QUrl>
#include <chrono>
#include <memory>

// One address to check, with the request headers its row names for its stream.
struct CheckTarget {
    QUrl address;
    StreamHeaders headers;

    // The stream of a catalog row: a station's "ADDRESS|Referer=…", or a TV fragment's <video>.
    [[nodiscard]] static CheckTarget ofRow(const QString& rowText);
};

// Checks which addresses of a list still answer with media, a few at a time. Each address is
// asked for the start of its answer (at most readLimit bytes, then the read ends); a playlist
// (M3U and HLS, PLS, a bare list of addresses) is followed to its first entry (an HLS master's
// first variant, then that one's first segment), so that a playlist whose streams are gone
// does not count as working. Redirects are followed (also from https to http), up to
// maxRedirects. Everything the network says is bounded: bytes per answer, hops per address and
// the time per address, which counts from its first request to its last byte.
//
// Never more than `jobs` connections are open at once: each address has one connection at a
// time, of its own, asked with HTTP/1.0 as the stream relay asks, and closed as soon as its
// answer has said enough (nothing is kept alive for a later request).
class ChannelCheck : public QObject {
    Q_OBJECT
public:
    struct Options {
        int jobs = 4;
        std::chrono::milliseconds timeout{10000}; // per address, all its requests together
        QString proxyHost;                        // the program's proxy; none when empty
        int proxyPort = 0;
    };
    static constexpr qint64 readLimit = 64 * 1024;
    static constexpr int maxRedirects = 10;
    static constexpr int maxRequests = 4; // a PLS, its HLS master, a variant, a segment

    explicit ChannelCheck(Options options, QObject* parent = nullptr);
    ~ChannelCheck() override;
    ChannelCheck(const ChannelCheck&) = delete;
    ChannelCheck& operator=(const ChannelCheck&) = delete;

    // Starts checking the targets (a check under way is cancelled first). Everything is told by
    // signals from the event loop, never from inside start().
    void start(const QList<CheckTarget>& targets);
    // Ends every request; the addresses not checked yet stay NotChecked. finished() is emitted
    // before it returns.
    void cancel();
    [[nodiscard]] bool isRunning() const { return m_running; }
    // One result per target, in their order.
    [[nodiscard]] const QList<CheckResult>& results() const { return m_results; }

signals:
    void checked(int index, const CheckResult& result);
    void progress(int done, int total);
    // Every target was checked, or the check was cancelled.
    void finished();

private:
    struct Probe;
    void startWaiting();
    void begin(int index);
    void request(Probe& probe, const QUrl& url);
    void send(Probe& probe);
    void receive(Probe& probe);
    // Reads the answer's head; false while it is incomplete or when it ended the probe.
    bool readHead(Probe& probe);
    void endOfAnswer(Probe& probe);
    void socketFailed(Probe& probe, QAbstractSocket::SocketError error);
    // Concludes from the bytes so far, or asks for a playlist's first entry; waits for more
    // while they say too little.
    void judge(Probe& probe, bool whole);
    enum class Hop { Redirect, ListEntry };
    void follow(Probe& probe, const QUrl& next, Hop hop);
    void conclude(Probe& probe, CheckResult result);
    void closeSocket(Probe& probe);
    void endProbe(Probe& probe);
    void stopAll();

    Options m_options;
    QNetworkProxy m_proxy;
    QList<CheckTarget> m_targets;
    QList<CheckResult> m_results;
    QHash<int, std::shared_ptr<Probe>> m_probes;
    int m_next = 0;
    int m_done = 0;
    bool m_running = false;
};
