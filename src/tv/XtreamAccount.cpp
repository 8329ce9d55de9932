/*
 * Turns a pasted link into an Xtream account's server and credentials, builds the panel's
 * addresses from an account, masks passwords in texts and reads the login answer. Each address is
 * the server string with fixed paths appended and every user-given part percent-encoded by
 * encoded(), so the server is taken as already encoded, as fromPasted leaves it. XtreamLogin::of
 * reads user_info through number() and server_info through zoneOf.
 */
#include "tv/XtreamAccount.h"

#include <QDateTime>
#include <QJsonArray>
#include <QRegularExpression>
#include <QTimeZone>
#include <QUrlQuery>

using namespace Qt::StringLiterals;

namespace {

// Percent-encodes everything outside the unreserved characters, so a '/', '&' or '?' in a user
// name or password cannot split a path segment or a query item.
QString encoded(const QString& part) {
    return QString::fromLatin1(QUrl::toPercentEncoding(part));
}

// A field that panels give as a number, a numeric string, a boolean or null.
qint64 number(const QJsonValue& value) {
    if (value.isDouble())
        return static_cast<qint64>(value.toDouble());
    if (value.isBool())
        return value.toBool() ? 1 : 0;
    return value.toString().trimmed().toLongLong();
}

// The panel's zone: its name when this machine knows it, else the offset its own clock shows
// against the true time, to the quarter hour; empty when neither is given.
QString zoneOf(const QJsonObject& server) {
    QString name = server.value(u"timezone"_s).toString().trimmed();
    if (!name.isEmpty() && QTimeZone(name.toUtf8()).isValid())
        return name;
    const qint64 trueNow = number(server.value(u"timestamp_now"_s));
    const QDateTime wall =
        QDateTime::fromString(server.value(u"time_now"_s).toString().trimmed(), u"yyyy-MM-dd HH:mm:ss"_s);
    if (trueNow <= 0 || !wall.isValid())
        return {};
    // Worked: a wall clock of 15:00:00, read as if UTC, against a true time of 12:00:07 UTC
    // differs by 10793 s; divided by 900 that is 11.99, rounded to 12 quarters, 10800 s, which
    // gives "UTC+03:00".
    const qint64 offset =
        qRound64((QDateTime(wall.date(), wall.time(), Qt::UTC).toSecsSinceEpoch() - trueNow) / 900.0) * 900;
    if (qAbs(offset) > 14 * 3600)
        return {};
    return u"UTC"_s + (offset < 0 ? u"-"_s : u"+"_s) +
           u"%1:%2"_s.arg(qAbs(offset) / 3600, 2, 10, QChar(u'0'))
               .arg(qAbs(offset) % 3600 / 60, 2, 10, QChar(u'0'));
}

} // namespace

XtreamAccount::Pasted XtreamAccount::fromPasted(const QString& text) {
    const QString typed = text.trimmed();
    QUrl url(typed.contains(u"://"_s) ? typed : u"http://"_s + typed);
    const QUrlQuery query(url);
    Pasted pasted{{},
                  query.queryItemValue(u"username"_s, QUrl::FullyDecoded),
                  query.queryItemValue(u"password"_s, QUrl::FullyDecoded)};
    QString path = url.path();
    static const QRegularExpression apiFile(u"/(get|player_api|panel_api|xmltv)\\.php$"_s);
    // Only an API file at the very end of the path goes, then trailing slashes, so the fixed paths
    // appended later begin with exactly one: "/base/get.php" becomes "/base", and "/" becomes
    // empty.
    path.remove(apiFile);
    while (path.endsWith(u'/'))
        path.chop(1);
    url.setPath(path);
    url.setQuery(QString());
    url.setFragment(QString());
    // Credentials written as user:pass@ before the host are dropped too, as is the query that held
    // username and password.
    url.setUserInfo(QString());
    pasted.server = url.isValid() && !url.host().isEmpty() ? url.toString(QUrl::FullyEncoded) : QString();
    return pasted;
}

QString XtreamAccount::host() const {
    return QUrl(server).host();
}

QUrl XtreamAccount::api(const QString& action) const {
    QString address =
        server + u"/player_api.php?username="_s + encoded(user) + u"&password="_s + encoded(password);
    if (!action.isEmpty())
        address += u"&action="_s + encoded(action);
    return QUrl::fromEncoded(address.toUtf8());
}

QString XtreamAccount::guide() const {
    return server + u"/xmltv.php?username="_s + encoded(user) + u"&password="_s + encoded(password);
}

QString XtreamAccount::live(const QString& streamId, bool hls) const {
    return server + u"/live/"_s + encoded(user) + u'/' + encoded(password) + u'/' + encoded(streamId) +
           (hls ? u".m3u8"_s : u".ts"_s);
}

QString XtreamAccount::movie(const QString& streamId, const QString& extension) const {
    QString kind = extension.toLower();
    static const QRegularExpression word(u"^[a-z0-9]{1,8}$"_s);
    // After lowering, anything but 1 to 8 letters or digits falls back to mp4: "MKV" gives "mkv",
    // while an empty or "m/p4" extension gives "mp4".
    if (!word.match(kind).hasMatch())
        kind = u"mp4"_s;
    return server + u"/movie/"_s + encoded(user) + u'/' + encoded(password) + u'/' + encoded(streamId) +
           u'.' + kind;
}

QString XtreamAccount::legacyTimeshift(const QString& streamId, const QString& start, qint64 minutes) const {
    return server + u"/streaming/timeshift.php?username="_s + encoded(user) + u"&password="_s +
           encoded(password) + u"&stream="_s + encoded(streamId) + u"&start="_s + encoded(start) +
           u"&duration="_s + QString::number(minutes);
}

QString withoutPasswords(const QString& text) {
    static const QRegularExpression query(u"([?&]password=)[^&#\\s]*"_s);
    static const QRegularExpression path(u"(/(?:live|movie|series|timeshift)/[^/\\s]+/)[^/\\s]+/"_s);
    QString out = text;
    out.replace(query, u"\\1***"_s);
    out.replace(path, u"\\1***/"_s);
    return out;
}

XtreamLogin XtreamLogin::of(const QJsonObject& answer, qint64 now) {
    XtreamLogin login;
    const QJsonObject user = answer.value(u"user_info"_s).toObject();
    if (number(user.value(u"auth"_s)) != 1)
        return login;
    const qint64 expires = number(user.value(u"exp_date"_s));
    if (expires > 0)
        login.until = QDateTime::fromSecsSinceEpoch(expires).date();
    const bool active = user.value(u"status"_s).toString().compare(u"Active"_s, Qt::CaseInsensitive) == 0;
    // Active needs the status "Active" in any letter case and either no expiry (0 or less) or one
    // after `now`; an active status with a past expiry counts as Expired.
    login.state = active && (expires <= 0 || expires > now) ? State::Active : State::Expired;
    login.connections = static_cast<int>(number(user.value(u"max_connections"_s)));
    for (const auto& format : user.value(u"allowed_output_formats"_s).toArray())
        login.hls = login.hls || format.toString() == u"m3u8"_s;
    login.zone = zoneOf(answer.value(u"server_info"_s).toObject());
    return login;
}

QString XtreamLogin::line() const {
    switch (state) {
    case State::Refused:
        return u"Неверный пользователь или пароль"_s;
    case State::Expired:
        return u"Срок истёк"_s;
    case State::Active:
        break;
    }
    return (until ? u"Активен до %1"_s.arg(until->toString(u"dd.MM.yyyy"_s)) : u"Без срока"_s) +
           u", подключений: %1"_s.arg(connections);
}
