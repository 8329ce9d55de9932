/*
 * Plays the Xtream player API on one route of a loopback server for tests. Each request there is
 * counted, checked for a browser User-Agent, then checked for the user and password in its query,
 * and answered with a JSON body chosen by its action parameter. The public fields are the content
 * the test fills in. answer reads them while holding lock, so a test that changes them while
 * requests may arrive takes the same lock.
 */
#pragma once

#include "support/LoopbackHttpServer.h"

#include <QByteArray>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QMutex>
#include <QUrl>
#include <QUrlQuery>

// An Xtream panel on the loopback server: it knows one user and password, answers a browser's
// User-Agent with 403 as panels behind web firewalls do, and serves what the test puts in it.
// What it serves may be changed between requests (under its lock).
class FakeXtreamPanel {
public:
    // The route's handler captures this, so the panel has to outlive any request the server can
    // still route to it.
    explicit FakeXtreamPanel(LoopbackHttpServer& server, QString user = QStringLiteral("user"),
                             QString password = QStringLiteral("p@ss/w rd"))
        : m_user(std::move(user)), m_password(std::move(password)) {
        server.routeTo("/panel/player_api.php",
                       [this](const QByteArray& request) { return answer(request); });
    }

    QJsonObject login{{QStringLiteral("user_info"),
                       QJsonObject{{QStringLiteral("auth"), 1},
                                   {QStringLiteral("status"), QStringLiteral("Active")},
                                   {QStringLiteral("exp_date"), QStringLiteral("1893456000")},
                                   {QStringLiteral("max_connections"), QStringLiteral("2")},
                                   {QStringLiteral("allowed_output_formats"),
                                    QJsonArray{QStringLiteral("m3u8"), QStringLiteral("ts")}}}},
                      {QStringLiteral("server_info"),
                       QJsonObject{{QStringLiteral("timezone"), QStringLiteral("America/New_York")}}}};
    QJsonArray categories;
    QJsonArray live;
    QJsonArray films;
    QByteArray bigLive;  // served instead of `live` when not empty
    QByteArray bigFilms; // served instead of `films` when not empty
    // Counts every request to the route, including those refused for their User-Agent or their
    // credentials.
    int requests = 0;
    QMutex lock;

private:
    QByteArray answer(const QByteArray& request) {
        const QMutexLocker locked(&lock);
        ++requests;
        // This is checked before the credentials, so a browser User-Agent gets 403 even with the
        // right user and password.
        if (request.contains("User-Agent: Mozilla"))
            return "HTTP/1.1 403 Forbidden\r\nContent-Type: text/html\r\nContent-Length: 9\r\n\r\nForbidden";
        // The second word of the request line is the target. Its query is fully decoded, so %2F
        // and %20 compare as a slash and a space against the stored password.
        const QUrlQuery query(QUrl(QString::fromLatin1(request.split(' ').value(1))).query());
        const auto field = [&](const QString& name) {
            return query.queryItemValue(name, QUrl::FullyDecoded);
        };
        QByteArray body;
        if (field(QStringLiteral("username")) != m_user || field(QStringLiteral("password")) != m_password) {
            // Wrong credentials still get status 200, with auth 0 in the body: a login failure
            // rather than an HTTP error.
            body = R"({"user_info":{"auth":0}})";
        } else {
            const QString action = field(QStringLiteral("action"));
            // A request with no action is the login call. An action not handled below gets an
            // empty array.
            if (action.isEmpty())
                body = QJsonDocument(login).toJson();
            else if (action == QStringLiteral("get_live_categories"))
                body = QJsonDocument(categories).toJson();
            else if (action == QStringLiteral("get_live_streams"))
                body = bigLive.isEmpty() ? QJsonDocument(live).toJson() : bigLive;
            else if (action == QStringLiteral("get_vod_streams"))
                body = bigFilms.isEmpty() ? QJsonDocument(films).toJson() : bigFilms;
            else
                body = "[]";
        }
        return "HTTP/1.1 200 OK\r\nContent-Type: application/json\r\nContent-Length: " +
               QByteArray::number(body.size()) + "\r\n\r\n" + body;
    }

    QString m_user;
    QString m_password;
};
