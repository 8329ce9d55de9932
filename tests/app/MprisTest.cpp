// The desktop's media controls, as a desktop reads and presses them: a private session bus,
// a client that reads the player's properties and calls its methods.
#include "app/ui/MprisService.h"
#include "player/PlaybackState.h"
#include "support/FormWidgets.h"
#include "support/MainWindowFixture.h"

#include <QDBusArgument>
#include <QDBusConnection>
#include <QDBusMessage>
#include <QDBusObjectPath>
#include <QDBusPendingCall>
#include <QDBusVariant>
#include <QProcess>
#include <QSignalSpy>
#include <QTest>
#include <gtest/gtest.h>

using namespace Qt::StringLiterals;

namespace {

// A session bus of the test's own, ended with it.
class PrivateBus {
public:
    // --print-address=1 makes the daemon write its bus address to standard output, and the first
    // line read is that address. If it fails to start or prints nothing within ten seconds each,
    // m_address stays empty and isUp() is false.
    PrivateBus() {
        m_daemon.start(u"dbus-daemon"_s, {u"--session"_s, u"--nofork"_s, u"--print-address=1"_s});
        if (m_daemon.waitForStarted(10000) && m_daemon.waitForReadyRead(10000))
            m_address = QString::fromUtf8(m_daemon.readLine()).trimmed();
    }
    // A later connectToBus with the same name would otherwise get back the connection to this dead
    // daemon, so both named connections are dropped before the daemon is killed.
    ~PrivateBus() {
        QDBusConnection::disconnectFromBus(u"kvelto"_s);
        QDBusConnection::disconnectFromBus(u"desktop"_s);
        m_daemon.kill();
        m_daemon.waitForFinished(5000);
    }
    PrivateBus(const PrivateBus&) = delete;
    PrivateBus& operator=(const PrivateBus&) = delete;

    // Only the names "kvelto" and "desktop" are disconnected by the destructor.
    [[nodiscard]] QDBusConnection connect(const QString& name) const {
        return QDBusConnection::connectToBus(m_address, name);
    }
    [[nodiscard]] bool isUp() const { return !m_address.isEmpty(); }

private:
    QProcess m_daemon;
    QString m_address;
};

// A call as a desktop makes it. The player answers on this thread: the call is waited for with
// the event loop running.
QDBusMessage ask(QDBusConnection& bus, const QString& interface, const QString& method,
                 const QVariantList& arguments = {}) {
    // The call is made on the name and path the service exports; callers pass the interface and
    // method.
    QDBusMessage call =
        QDBusMessage::createMethodCall(QString::fromLatin1(MprisService::serviceName),
                                       QString::fromLatin1(MprisService::objectPath), interface, method);
    call.setArguments(arguments);
    const QDBusPendingCall pending = bus.asyncCall(call, 10000);
    // On timeout a locally made error message is returned, so callers that check for ReplyMessage
    // fail instead of waiting longer.
    if (!QTest::qWaitFor([&] { return pending.isFinished(); }, 10000))
        return QDBusMessage::createError(u"timeout"_s, u"no answer"_s);
    return pending.reply();
}

QVariant property(QDBusConnection& bus, const QString& interface, const QString& name) {
    // Goes through the standard Properties.Get call; an error reply becomes a string starting with
    // "error: ", so a failed comparison shows the bus's error text.
    const QDBusMessage reply = ask(bus, u"org.freedesktop.DBus.Properties"_s, u"Get"_s, {interface, name});
    if (reply.type() != QDBusMessage::ReplyMessage)
        return QString(u"error: "_s + reply.errorMessage());
    // The reply's value is wrapped in a QDBusVariant; composite values such as the metadata map
    // still come out as an undemarshalled QDBusArgument.
    return reply.arguments().value(0).value<QDBusVariant>().variant();
}

// What the desktop was told changed, by property name.
class ChangeListener : public QObject {
    Q_OBJECT
public:
    QStringList changes;
public slots:
    // Records each changed property as the interface's last dot section plus its name, e.g.
    // "org.mpris.MediaPlayer2.Player" and "PlaybackStatus" give "Player.PlaybackStatus"; the
    // invalidated list is ignored.
    void changed(const QString& interface, const QVariantMap& properties, const QStringList&) {
        for (auto it = properties.cbegin(); it != properties.cend(); ++it)
            changes << interface.section(u'.', -1) + u'.' + it.key();
    }
};

TEST(Mpris, TheDesktopReadsWhatPlaysAndItsButtonsReachThePlayerAndTheList) {
    PrivateBus bus;
    ASSERT_TRUE(bus.isUp());
    PlaybackState playback;
    QStringList window;
    // The three callbacks record in window what the service asks of the main window: raise, quit
    // and a step to a neighbouring row.
    MprisService service(playback,
                         {[&] { window << u"raise"_s; }, [&] { window << u"quit"_s; },
                          [&](int step) { window << u"neighbour %1"_s.arg(step); }},
                         bus.connect(u"kvelto"_s));
    ASSERT_TRUE(service.isRegistered());
    QDBusConnection desktop = bus.connect(u"desktop"_s);
    ChangeListener listener;
    // An empty service matches PropertiesChanged from any sender at the player's path; the slot's
    // signature must fit the signal's arguments or connect fails.
    ASSERT_TRUE(desktop.connect(QString(), QString::fromLatin1(MprisService::objectPath),
                                u"org.freedesktop.DBus.Properties"_s, u"PropertiesChanged"_s, &listener,
                                SLOT(changed(QString, QVariantMap, QStringList))));

    const QString root = u"org.mpris.MediaPlayer2"_s;
    const QString player = u"org.mpris.MediaPlayer2.Player"_s;
    EXPECT_EQ(property(desktop, root, u"Identity"_s).toString(), u"Kvelto 7"_s);
    EXPECT_EQ(property(desktop, root, u"DesktopEntry"_s).toString(), u"org.kvelto.Kvelto"_s);
    EXPECT_TRUE(property(desktop, root, u"CanRaise"_s).toBool());
    EXPECT_EQ(property(desktop, player, u"PlaybackStatus"_s).toString(), u"Stopped"_s);

    // A station plays and says what is on air.
    playback.startItem(u"Радио Маяк"_s, u"https://mayak.example/logo.png"_s);
    playback.report(u"Playing"_s);
    playback.setOnAir(u"Артист — Песня"_s);
    EXPECT_EQ(property(desktop, player, u"PlaybackStatus"_s).toString(), u"Playing"_s);
    // Metadata is a map of variants and arrives as a QDBusArgument, which is streamed into a
    // QVariantMap.
    const QDBusArgument raw = property(desktop, player, u"Metadata"_s).value<QDBusArgument>();
    QVariantMap metadata;
    raw >> metadata;
    EXPECT_EQ(metadata.value(u"xesam:title"_s).toString(), u"Артист — Песня"_s);
    EXPECT_EQ(metadata.value(u"xesam:artist"_s).toStringList(), QStringList{u"Радио Маяк"_s});
    EXPECT_EQ(metadata.value(u"mpris:artUrl"_s).toString(), u"https://mayak.example/logo.png"_s);
    EXPECT_TRUE(
        metadata.value(u"mpris:trackid"_s).value<QDBusObjectPath>().path().startsWith(u"/org/kvelto/"_s));
    // Change signals are delivered only while the event loop runs, so they are waited for.
    EXPECT_TRUE(QTest::qWaitFor([&] { return listener.changes.size() >= 3; }, 5000));
    EXPECT_TRUE(listener.changes.contains(u"Player.PlaybackStatus"_s))
        << listener.changes.join(u' ').toStdString();
    EXPECT_TRUE(listener.changes.contains(u"Player.Metadata"_s)) << listener.changes.join(u' ').toStdString();

    // The buttons.
    QSignalSpy commands(&playback, &PlaybackState::command);
    // Each transport method must get a normal reply rather than an error.
    for (const char* method : {"PlayPause", "Pause", "Play", "Stop", "Next", "Previous"})
        EXPECT_EQ(ask(desktop, player, QString::fromLatin1(method)).type(), QDBusMessage::ReplyMessage)
            << method;
    EXPECT_EQ(ask(desktop, root, u"Raise"_s).type(), QDBusMessage::ReplyMessage);
    QStringList given;
    for (const QList<QVariant>& command : commands)
        given << command[0].toString();
    // Only the four transport methods reach PlaybackState::command, as lowercase words in call
    // order; Next and Previous go to the window as steps 1 and -1, followed by Raise.
    EXPECT_EQ(given, (QStringList{u"playpause"_s, u"pause"_s, u"play"_s, u"stop"_s}));
    EXPECT_EQ(window, (QStringList{u"neighbour 1"_s, u"neighbour -1"_s, u"raise"_s}));
}

TEST(Mpris, NextAndPreviousPlayTheNeighbouringRowsOfTheCurrentList) {
    MainWindowFixture app;
    app.start();
    const MainWindowWidgets ui(app.window);
    // F8 selects the radio list.
    QTest::keyClick(app.window, Qt::Key_F8); // the radio list
    const auto current = [&] { return ui.sDBGrid1->currentIndex().row(); };
    const int first = current();
    const qsizetype shown = app.player.targets.size();
    // Steps one row down: the grid's current row moves and the player gets one more target.
    app.window->playNeighbour(1);
    EXPECT_EQ(current(), first + 1);
    EXPECT_EQ(app.player.targets.size(), shown + 1);
    app.window->playNeighbour(-1);
    // From the first row a step back changes nothing and adds no target, so after the two
    // back-steps the count is shown + 2, not shown + 3.
    app.window->playNeighbour(-1); // nothing before the first row
    EXPECT_EQ(current(), first);
    EXPECT_EQ(app.player.targets.size(), shown + 2);
}

} // namespace

#include "MprisTest.moc"
