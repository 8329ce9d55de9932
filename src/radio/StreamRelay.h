#pragma once

#include <QHash>
#include <QObject>
#include <QSet>
#include <QString>
#include <QTcpServer>
#include <QUrl>
#include <chrono>
#include <functional>
#include <memory>

class MediaReader;

// Plays a radio station's stream to the player view through the program: the engine's audio
// element asks a server on 127.0.0.1 for it, and the relay reads the station itself. So it can
// ask for what the station says is on air (Icy-MetaData: 1), take the old "ICY 200 OK" answers
// the engine refuses, cut the metadata out of the audio, and open a dropped stream again; the
// engine gets clean audio as a plain HTTP/1.0 answer. Stations are read the way the view itself
// goes to the network (PlaybackProxy).
//
// Only the player view's own script (in its isolated world) can ask for a stream, and the
// address it gets back names nothing but a random id: page script that reads the <audio src>
// cannot point the relay anywhere. Each address the relay reads, every redirect hop included,
// is checked as the media reader checks its own, with the same headers for the played row's
// stream; a new page ends every stream of the old one.
class StreamRelay : public QObject {
    Q_OBJECT
public:
    struct Limits {
        qint64 held = 1024 * 1024; // audio read and not yet taken by the engine
        int reopenings = 3;        // after a drop, waiting 1, 2, 4 s
        std::chrono::milliseconds firstPause{1000};
        std::chrono::milliseconds silence{15000};
        int redirects = 10;
        qint64 head = 16 * 1024;                    // a station's answer head
        std::chrono::milliseconds unclaimed{10000}; // a station opened early that the engine did not ask for
    };

    explicit StreamRelay(MediaReader& reader, QObject* parent = nullptr);
    ~StreamRelay() override;

    // The address the engine is to play `address` from; empty when it cannot be relayed (not
    // http or https, or the relay cannot listen).
    Q_INVOKABLE QString relayAddress(const QString& address);
    // As relayAddress, and the station is opened at once, while the page that plays it loads: a
    // station far away takes some hundreds of milliseconds to answer, which the engine then does
    // not wait for. Its answer and first audio (up to the bound held) wait for the engine's
    // connection; unclaimed, they go after Limits::unclaimed or with the page. Playlists and HLS
    // (by the address's ending) are not opened: the page reads those itself.
    QString relayAndOpen(const QString& address);
    // What the station relayed at relayAddress last said was on air; empty when nothing yet.
    Q_INVOKABLE QString titleOf(const QString& relayAddress) const { return m_titles.value(relayAddress); }
    // Ends every stream: another page is shown.
    void endPage();

    Limits& limits() { return m_limits; }
    // Benchmarks only: without the relay a station plays straight from its address.
    void setEnabled(bool enabled) { m_enabled = enabled; }
    // Streams being relayed now (engine connections reading).
    [[nodiscard]] int activeStreams() const;
    // Stations opened early, waiting for the engine to ask for them.
    [[nodiscard]] int stationsWaiting() const { return int(m_waiting.size()); }
    // Audio read from stations and not yet taken by the engine, over all streams.
    [[nodiscard]] qint64 bytesHeld() const;

signals:
    // What the station relayed at relayAddress says is on air now ("StreamTitle").
    void titleChanged(const QString& relayAddress, const QString& title);

private:
    class Session;
    void accept();
    [[nodiscard]] QString addressOf(const QString& id) const;

    MediaReader& m_reader;
    Limits m_limits;
    QTcpServer m_server;
    QHash<QString, QUrl> m_streams; // id → the station's address, for this page
    QSet<Session*> m_sessions;
    QHash<QString, Session*> m_waiting; // id → a station opened early, waiting for the engine
    QHash<QString, QString> m_titles;   // relay address → the title on air
    bool m_enabled = true;
};
