#pragma once

#include <QDBusConnection>
#include <QObject>
#include <QString>
#include <QVariantMap>
#include <functional>

class PlaybackState;

// Kvelto in the desktop's media controls and on its media keys: an MPRIS 2 player
// (org.mpris.MediaPlayer2.kvelto on the session bus) that shows what the player view plays
// (the title on air, else the item's title; the item's title as the artist) and whether it
// plays, and passes Play, Pause, Stop to the view's media, Next and Previous to the current
// list, Raise and Quit to the main window. Without a session bus it does nothing.
class MprisService : public QObject {
    Q_OBJECT
public:
    static constexpr const char* serviceName = "org.mpris.MediaPlayer2.kvelto";
    static constexpr const char* objectPath = "/org/mpris/MediaPlayer2";

    // What the main window does for the controls.
    struct Window {
        std::function<void()> raise;
        std::function<void()> quit;
        std::function<void(int step)> playNeighbour; // +1 the next row of the current list, -1 the one before
    };

    MprisService(PlaybackState& playback, Window window, QDBusConnection bus = QDBusConnection::sessionBus(),
                 QObject* parent = nullptr);
    ~MprisService() override;
    MprisService(const MprisService&) = delete;
    MprisService& operator=(const MprisService&) = delete;

    [[nodiscard]] bool isRegistered() const { return m_registered; }

    // What the adaptors read and do.
    [[nodiscard]] PlaybackState& playback() { return m_playback; }
    [[nodiscard]] const Window& window() const { return m_window; }
    [[nodiscard]] QString playbackStatus() const;
    [[nodiscard]] QVariantMap metadata() const;

private:
    void tellChanges();

    PlaybackState& m_playback;
    Window m_window;
    QDBusConnection m_bus;
    bool m_registered = false;
    int m_track = 0; // the number of the item played, for its track id
    QString m_item;
    QString m_lastStatus;
    QVariantMap m_lastMetadata;
};
