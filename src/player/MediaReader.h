#pragma once

#include "player/MediaAccess.h"

#include <QByteArray>
#include <QHash>
#include <QHostAddress>
#include <QList>
#include <QNetworkAccessManager>
#include <QObject>
#include <QString>
#include <QUrl>
#include <QVariantMap>
#include <chrono>
#include <functional>
#include <memory>

class QNetworkReply;
class QTimer;

// Reads playlists and HLS segments for the player view's own script, which cannot read other
// sites' answers from a local page itself. Nothing else can reach it: the view offers it on a
// web channel of the script's isolated world alone, so the page's markup and scripts never see
// it, and no address or key of it ever passes through the page.
//
// It reads only what a player reads, and only within bounds: each address and every redirect hop
// checked before it is asked for (MediaAccess), and never by a redirect from the Internet into
// the user's network; answers that are playlists or media, by
// their first bytes or their type; a few readers at once, the rest waiting; at most a fixed amount in flight
// over all readers; an answer ended after a time without a byte or past its size cap. Answers are handed over
// in pieces as they come, and a reader whose piece has not been taken yet reads no more from the network.
//
// The script opens a read, is told by changed() when there is something to take, and takes it
// with take(); numbers come from script as JSON numbers.
class MediaReader : public QObject {
    Q_OBJECT
public:
    struct Limits {
        qint64 textAnswer = 8 * 1024 * 1024;   // a playlist, read whole by the script
        qint64 mediaAnswer = 48 * 1024 * 1024; // one segment
        qint64 inFlight = 64 * 1024 * 1024;    // received and not yet finished, over all reads
        qint64 piece = 64 * 1024;              // held here until the script takes it
        int readersAtOnce = 6;
        std::chrono::milliseconds silence{15000};
        int redirects = 10;
    };

    explicit MediaReader(QObject* parent = nullptr);
    ~MediaReader() override;

    // A new page is shown for a catalog row whose text (address or fragment) is rowText: hosts
    // it names (with their ports) may be inside the user's network, and the Referer and
    // User-Agent it names for its stream are sent to that stream's host. Ends every read of
    // the page before.
    void startPage(const QString& rowText);
    // Ends every read; nothing is named any longer (a page of another site is shown).
    void endPage();

    // What this page's readers may read, for other readers of the page's media (the stream relay).
    [[nodiscard]] const MediaAccess& access() const { return m_access; }

    // Tests only: see MediaAccess.
    void treatAsPublic(quint16 loopbackPort) { m_access.treatAsPublic(loopbackPort); }
    void setResolver(MediaAccess::Resolver resolver) { m_access.setResolver(std::move(resolver)); }
    Limits& limits() { return m_limits; }
    // Bytes received and not yet finished over all reads (what the in-flight cap counts).
    [[nodiscard]] qint64 bytesInFlight() const { return m_inFlight; }
    [[nodiscard]] int activeReaders() const { return m_active; }

    // Opens a read of address; options: text (bool: a playlist), key (bool: an AES-128 key,
    // which no first bytes tell from anything else), from/to (a byte range, both
    // inclusive, to < 0 for open-ended), wanted (only the first so many bytes; the read then
    // ends early and well). Returns the read's number; a refusal is told as its end.
    Q_INVOKABLE int open(const QString& address, const QVariantMap& options);
    // What read number has gathered since the last take: data (base64), done (true once the
    // answer is whole), error (why it ended badly; empty when it did not), status, url (after
    // redirects), type (the declared content type), received (bytes so far). A read is forgotten once its end
    // was taken.
    Q_INVOKABLE QVariantMap take(int read);
    Q_INVOKABLE void cancel(int read);

signals:
    // Read number read has something to take.
    void changed(int read);

private:
    struct Read;
    void startWaiting();
    void begin(Read& read);
    void request(Read& read);
    void drain(Read& read);
    // Moves what the network has into the read's held bytes, a piece at a time, within the caps.
    // False when a cap ended the read.
    bool takePieces(Read& read);
    // Once the first bytes are here (or all of them), lets only a playlist, media or a stream's
    // key through. False when it ended the read.
    bool checkHead(Read& read, bool whole, bool failed);
    void finish(Read& read, const QString& error);
    // Asks for the read's address (again after a redirect) as the check let it.
    void follow(Read& read, const QUrl& target);

    QNetworkAccessManager m_network;
    Limits m_limits;
    QHash<int, std::shared_ptr<Read>> m_reads;
    QList<int> m_waiting;
    MediaAccess m_access;
    qint64 m_inFlight = 0;
    int m_active = 0;
    int m_lastRead = 0;
};
