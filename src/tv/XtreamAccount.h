#pragma once

#include <QDate>
#include <QJsonObject>
#include <QString>
#include <QUrl>
#include <optional>

// An IPTV subscription on an Xtream panel: its server (the address the user typed, scheme and
// port kept, without the API's file), user name and password, and the addresses the panel
// serves from them. User and password go into paths and queries URL-encoded.
struct XtreamAccount {
    QString name;
    QString server; // "http://host:port" or with a path before the panel's files; no slash at the end
    QString user;
    QString password;

    // What a pasted address gives: a get.php, player_api.php or panel_api.php link is cut to its
    // base, and its username and password taken from it.
    struct Pasted {
        QString server;
        QString user;
        QString password;
    };
    [[nodiscard]] static Pasted fromPasted(const QString& text);
    // The server's host, for the account's default name and for error texts.
    [[nodiscard]] QString host() const;

    // player_api.php with the credentials and, when given, the action.
    [[nodiscard]] QUrl api(const QString& action = {}) const;
    [[nodiscard]] QString guide() const; // xmltv.php
    [[nodiscard]] QString live(const QString& streamId, bool hls) const;
    [[nodiscard]] QString movie(const QString& streamId, const QString& extension) const;
    // The older archive form some panels have instead of /timeshift/…: the start in the panel's
    // wall clock (YYYY-MM-DD:HH-MM) and the length in minutes.
    [[nodiscard]] QString legacyTimeshift(const QString& streamId, const QString& start,
                                          qint64 minutes) const;
};

// Any text with the passwords of accounts' addresses replaced by ***: the query's password=
// and the path's /live|movie|series|timeshift/USER/PASSWORD/. For logs, errors and the tool.
[[nodiscard]] QString withoutPasswords(const QString& text);

// What the panel says of the account when it logs in.
struct XtreamLogin {
    enum class State { Active, Expired, Refused };
    State state = State::Refused;
    std::optional<QDate> until; // none: without end
    int connections = 0;
    bool hls = false; // its streams may be asked for as .m3u8
    QString zone;     // the panel's wall clock (IANA, or UTC±HH:MM from its own clock)

    // Reads player_api.php's answer; `now` tells an expiry date past.
    [[nodiscard]] static XtreamLogin of(const QJsonObject& answer, qint64 now);
    // "Активен до DD.MM.YYYY, подключений: N", "Без срока, подключений: N", "Срок истёк" or
    // "Неверный пользователь или пароль".
    [[nodiscard]] QString line() const;
};
