/*
 * Publishes the player on a D-Bus connection under the two MPRIS interfaces, so desktop media
 * controls can show what plays and press its buttons. The two adaptors are children of
 * MprisService: their property reads go to its playbackStatus() and metadata(), and their slots go
 * to the window or the playback state. The constructor registers the object and the service name
 * only on a connected bus, then follows PlaybackState::changed. tellChanges() compares against the
 * last status and metadata it sent and emits one PropertiesChanged signal holding only what
 * differs. The destructor unregisters only when both registrations succeeded.
 */
#include "app/ui/MprisService.h"

#include "base/AppInfo.h"
#include "player/PlaybackState.h"

#include <QDBusAbstractAdaptor>
#include <QDBusMessage>
#include <QDBusObjectPath>

using namespace Qt::StringLiterals;

namespace {

// org.mpris.MediaPlayer2: the program itself.
class MprisRoot : public QDBusAbstractAdaptor {
    Q_OBJECT
    Q_CLASSINFO("D-Bus Interface", "org.mpris.MediaPlayer2")
    Q_PROPERTY(bool CanQuit READ yes)
    Q_PROPERTY(bool CanRaise READ yes)
    Q_PROPERTY(bool CanSetFullscreen READ no)
    Q_PROPERTY(bool Fullscreen READ no)
    Q_PROPERTY(bool HasTrackList READ no)
    Q_PROPERTY(QString Identity READ identity)
    Q_PROPERTY(QString DesktopEntry READ desktopEntry)
    Q_PROPERTY(QStringList SupportedUriSchemes READ none)
    Q_PROPERTY(QStringList SupportedMimeTypes READ none)
public:
    // Parenting the adaptor to the service object is what makes Qt D-Bus export its properties and
    // slots on that object once it is registered; the reference is kept for the slots.
    explicit MprisRoot(MprisService& service) : QDBusAbstractAdaptor(&service), m_service(service) {}
    [[nodiscard]] bool yes() const { return true; }
    [[nodiscard]] bool no() const { return false; }
    [[nodiscard]] QString identity() const { return AppInfo::title; }
    [[nodiscard]] QString desktopEntry() const { return u"org.kvelto.Kvelto"_s; }
    [[nodiscard]] QStringList none() const { return {}; }

public slots:
    void Raise() { m_service.window().raise(); }
    void Quit() { m_service.window().quit(); }

private:
    MprisService& m_service;
};

// org.mpris.MediaPlayer2.Player: what plays, and the buttons. Live streams: no seeking.
class MprisPlayer : public QDBusAbstractAdaptor {
    Q_OBJECT
    Q_CLASSINFO("D-Bus Interface", "org.mpris.MediaPlayer2.Player")
    Q_PROPERTY(QString PlaybackStatus READ playbackStatus)
    Q_PROPERTY(QVariantMap Metadata READ metadata)
    Q_PROPERTY(double Rate READ one)
    Q_PROPERTY(double MinimumRate READ one)
    Q_PROPERTY(double MaximumRate READ one)
    Q_PROPERTY(double Volume READ one)
    Q_PROPERTY(qlonglong Position READ position)
    Q_PROPERTY(bool CanGoNext READ yes)
    Q_PROPERTY(bool CanGoPrevious READ yes)
    Q_PROPERTY(bool CanPlay READ yes)
    Q_PROPERTY(bool CanPause READ yes)
    Q_PROPERTY(bool CanSeek READ no)
    Q_PROPERTY(bool CanControl READ yes)
public:
    explicit MprisPlayer(MprisService& service) : QDBusAbstractAdaptor(&service), m_service(service) {}
    [[nodiscard]] QString playbackStatus() const { return m_service.playbackStatus(); }
    [[nodiscard]] QVariantMap metadata() const { return m_service.metadata(); }
    [[nodiscard]] double one() const { return 1.0; }
    // Position is always 0 and CanSeek false; Seek, SetPosition and OpenUri accept the call and do
    // nothing.
    [[nodiscard]] qlonglong position() const { return 0; }
    [[nodiscard]] bool yes() const { return true; }
    [[nodiscard]] bool no() const { return false; }

public slots:
    // Next and Previous pass a step of +1 or -1 to the window's playNeighbour, which plays that
    // neighbouring row.
    void Next() { m_service.window().playNeighbour(1); }
    void Previous() { m_service.window().playNeighbour(-1); }
    void Pause() { m_service.playback().pause(); }
    void PlayPause() { m_service.playback().playPause(); }
    void Stop() { m_service.playback().stop(); }
    void Play() { m_service.playback().play(); }
    void Seek(qlonglong) {}
    void SetPosition(const QDBusObjectPath&, qlonglong) {}
    void OpenUri(const QString&) {}

signals:
    void Seeked(qlonglong position);

private:
    MprisService& m_service;
};

} // namespace

MprisService::MprisService(PlaybackState& playback, Window window, QDBusConnection bus, QObject* parent)
    : QObject(parent), m_playback(playback), m_window(std::move(window)), m_bus(std::move(bus)) {
    // Without a connected bus no adaptor is made, nothing is registered and changes are not
    // followed, so m_registered stays false and the destructor does nothing.
    if (!m_bus.isConnected())
        return;
    new MprisRoot(*this);
    new MprisPlayer(*this);
    // The && short-circuits, so if the object path cannot be registered the service name is never
    // requested.
    m_registered = m_bus.registerObject(QString::fromLatin1(objectPath), this) &&
                   m_bus.registerService(QString::fromLatin1(serviceName));
    // Seeding the last-sent values means the first change sends only what differs from the state
    // at start.
    m_lastStatus = playbackStatus();
    m_lastMetadata = metadata();
    connect(&m_playback, &PlaybackState::changed, this, &MprisService::tellChanges);
}

MprisService::~MprisService() {
    if (m_registered) {
        m_bus.unregisterService(QString::fromLatin1(serviceName));
        m_bus.unregisterObject(QString::fromLatin1(objectPath));
    }
}

QString MprisService::playbackStatus() const {
    switch (m_playback.status()) {
    case PlaybackState::Status::Playing:
        return u"Playing"_s;
    case PlaybackState::Status::Paused:
        return u"Paused"_s;
    // Stopped leaves the switch so that it, and any value not listed, reads as "Stopped".
    case PlaybackState::Status::Stopped:
        break;
    }
    return u"Stopped"_s;
}

QVariantMap MprisService::metadata() const {
    const QString item = m_playback.itemTitle();
    // With no item the MPRIS NoTrack path stands for nothing loaded, and no title or artist is
    // given.
    if (item.isEmpty())
        return {{u"mpris:trackid"_s,
                 QVariant::fromValue(QDBusObjectPath(u"/org/mpris/MediaPlayer2/TrackList/NoTrack"_s))}};
    const QString onAir = m_playback.onAir();
    // The track id carries m_track, so it changes whenever tellChanges() sees a new item title.
    // For an item "Station A" with an empty on-air text, the title is "Station A" and the artist
    // is ["Station A"].
    QVariantMap metadata{
        {u"mpris:trackid"_s,
         QVariant::fromValue(QDBusObjectPath(u"/org/kvelto/Kvelto/track/%1"_s.arg(m_track)))},
        {u"xesam:title"_s, onAir.isEmpty() ? item : onAir},
        {u"xesam:artist"_s, QStringList{item}},
    };
    if (!m_playback.logo().isEmpty())
        metadata.insert(u"mpris:artUrl"_s, m_playback.logo());
    return metadata;
}

void MprisService::tellChanges() {
    // The counter moves before metadata() is compared, so the new track id goes out in this same
    // signal.
    if (m_playback.itemTitle() != m_item) {
        m_item = m_playback.itemTitle();
        ++m_track;
    }
    QVariantMap changed;
    if (const QString status = playbackStatus(); status != m_lastStatus) {
        m_lastStatus = status;
        changed.insert(u"PlaybackStatus"_s, status);
    }
    if (const QVariantMap now = metadata(); now != m_lastMetadata) {
        m_lastMetadata = now;
        changed.insert(u"Metadata"_s, now);
    }
    if (changed.isEmpty())
        return;
    // This is the standard PropertiesChanged signal: the interface name, the changed properties,
    // and an empty list of invalidated ones.
    QDBusMessage signal = QDBusMessage::createSignal(
        QString::fromLatin1(objectPath), u"org.freedesktop.DBus.Properties"_s, u"PropertiesChanged"_s);
    signal << u"org.mpris.MediaPlayer2.Player"_s << changed << QStringList();
    m_bus.send(signal);
}

#include "MprisService.moc"
