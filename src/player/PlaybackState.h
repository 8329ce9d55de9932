#pragma once

#include <QObject>
#include <QString>

// What the player view plays, as the desktop's media controls see it: whether the page's media
// plays (the view's own script reports it), the item being played and what its station says
// is on air; and the commands the controls give the page's media, which the view's script
// carries out. Offered to that script alone, on the player view's web channel.
class PlaybackState : public QObject {
    Q_OBJECT
public:
    enum class Status { Stopped, Playing, Paused };

    using QObject::QObject;

    // The view's script: the page's media now plays ("Playing"), is paused ("Paused") or
    // has ended or failed ("Stopped").
    Q_INVOKABLE void report(const QString& status);

    // A catalog item is being played (its title and its logo's address, when one is known), or
    // a page without one is shown (empty).
    void startItem(const QString& title, const QString& logo = QString());
    // What the station says is on air (the relay's titles, or the view's script for an HLS
    // station's ID3 titles).
    Q_INVOKABLE void setOnAir(const QString& title);

    [[nodiscard]] Status status() const { return m_status; }
    [[nodiscard]] QString itemTitle() const { return m_itemTitle; }
    [[nodiscard]] QString onAir() const { return m_onAir; }
    [[nodiscard]] QString logo() const { return m_logo; }

    // Commands for the page's media.
    void play() { emit command(QStringLiteral("play")); }
    void pause() { emit command(QStringLiteral("pause")); }
    void playPause() { emit command(QStringLiteral("playpause")); }
    void stop() { emit command(QStringLiteral("stop")); }

signals:
    // For the view's script: "play", "pause", "playpause" or "stop".
    void command(const QString& what);
    // Status, item or title on air changed.
    void changed();

private:
    Status m_status = Status::Stopped;
    QString m_itemTitle;
    QString m_onAir;
    QString m_logo;
};
