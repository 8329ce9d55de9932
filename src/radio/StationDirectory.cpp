/*
 * Talks to the station directory's JSON API over Qt networking. search() and countClick() first go
 * through withServers(), which uses the configured servers or runs a single SRV lookup to fill the
 * shuffled server list. They then call ask(), which walks that list from index 0 and moves to the
 * next server on any network error or non-200 status. A search's wanted() predicate compares its
 * number with m_searches, so only the latest search can emit searched or failed. Search bodies are
 * turned into DirectoryStation values by stationsOf().
 */
#include "radio/StationDirectory.h"

#include "base/Version.h"
#include "net/NetworkReason.h"
#include "settings/IniFile.h"

#include <QDnsLookup>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QNetworkReply>
#include <QRandomGenerator>
#include <algorithm>
#include <random>

using namespace Qt::StringLiterals;

namespace {

// Both the download-progress check and the final read stop at this bound. A larger body is aborted
// and counts as that server's failure.
constexpr qint64 answerLimit = 4 * 1024 * 1024;
// Given to setTransferTimeout: a reply that moves no data for 15 s is ended, and the next server
// is asked.
constexpr int answerTimeoutMs = 15000;

bool isWebAddress(const QString& text) {
    const QUrl url(text, QUrl::StrictMode);
    return url.isValid() && (url.scheme() == u"http"_s || url.scheme() == u"https"_s) &&
           !url.host().isEmpty();
}

// A text of the directory as shown in one cell: one line, bounded.
QString cell(const QJsonValue& value, int limit = 200) {
    // simplified() turns each run of whitespace, line breaks included, into one space and trims
    // the ends, so "  Jazz\n FM " becomes "Jazz FM". A value that is not a string gives an empty
    // text.
    QString text = value.toString().simplified();
    return text.size() > limit ? text.left(limit) : text;
}

QList<DirectoryStation> stationsOf(const QByteArray& body) {
    QList<DirectoryStation> stations;
    // A body that is not valid JSON, or not an array, gives an empty array, so the search reports
    // no stations rather than a failure.
    const QJsonArray all = QJsonDocument::fromJson(body).array();
    for (const auto& item : all) {
        const QJsonObject station = item.toObject();
        // The country is cut to two characters before upper-casing. A missing or non-number
        // bitrate reads as 0, and any bitrate is clamped to 0..100000.
        DirectoryStation found{cell(station.value(u"stationuuid"_s), 64),
                               cell(station.value(u"name"_s)),
                               cell(station.value(u"countrycode"_s), 2).toUpper(),
                               cell(station.value(u"tags"_s)),
                               qBound(0, station.value(u"bitrate"_s).toInt(), 100000),
                               station.value(u"url_resolved"_s).toString().trimmed(),
                               station.value(u"favicon"_s).toString().trimmed()};
        // Only a bad stream address drops the station; a bad logo is just cleared below.
        if (found.address.size() > 2048 || !isWebAddress(found.address))
            continue;
        if (!isWebAddress(found.logo))
            found.logo.clear();
        stations.append(found);
    }
    return stations;
}

} // namespace

// Given servers mark the lookup as done, so withServers never asks the DNS. An empty list leaves
// that to the first request.
StationDirectory::StationDirectory(QStringList servers, QObject* parent)
    : QObject(parent), m_servers(std::move(servers)), m_looked(!m_servers.isEmpty()) {
    // The try order is random per instance, seeded from Qt's global generator.
    std::shuffle(m_servers.begin(), m_servers.end(), std::mt19937(QRandomGenerator::global()->generate()));
}

QStringList StationDirectory::configuredServers(const IniFile& settings) {
    QStringList servers;
    // Each comma-separated item is trimmed, so "a, b" gives "a" and "b".
    for (const QString& server :
         settings.ReadString(u"Directory"_s, u"servers"_s, QString()).split(u',', Qt::SkipEmptyParts))
        servers << server.trimmed();
    return servers;
}

StationDirectory::~StationDirectory() = default;

void StationDirectory::setProxy(const QString& host, int port) {
    m_network.setProxy(host.isEmpty()
                           ? QNetworkProxy(QNetworkProxy::NoProxy)
                           : QNetworkProxy(QNetworkProxy::HttpProxy, host, static_cast<quint16>(port)));
}

void StationDirectory::search(const QString& name, const QString& countryCode) {
    // The number is raised before the old reply is aborted. The aborted reply's finished handler
    // then finds wanted() false and stops, instead of trying the next server.
    const int number = ++m_searches;
    if (m_search)
        m_search->abort();
    // Only two characters of the country code are sent, and both values are percent-encoded so
    // they cannot add query fields. At most 100 stations come back, most clicked first.
    const QString path = u"/json/stations/search?name="_s +
                         QString::fromLatin1(QUrl::toPercentEncoding(name)) + u"&countrycode="_s +
                         QString::fromLatin1(QUrl::toPercentEncoding(countryCode.left(2))) +
                         u"&hidebroken=true&order=clickcount&reverse=true&limit=100"_s;
    withServers([this, path, number] {
        ask(
            path, [this](const QByteArray& body) { emit searched(stationsOf(body)); },
            [this, number] { return number == m_searches; });
    });
}

void StationDirectory::countClick(const QString& uuid) {
    if (uuid.isEmpty())
        return;
    const QString path = u"/json/url/"_s + QString::fromLatin1(QUrl::toPercentEncoding(uuid));
    withServers([this, path] {
        // The answer is ignored and wanted() is always true, so a newer search never cancels a
        // click. Its reply is not stored in m_search.
        ask(
            path, [](const QByteArray&) {}, [] { return true; });
    });
}

void StationDirectory::withServers(const std::function<void()>& then) {
    if (m_looked) {
        then();
        return;
    }
    // The directory names its servers in the DNS; each is asked over https by its name.
    auto* lookup = new QDnsLookup(QDnsLookup::SRV, u"_api._tcp.radio-browser.info"_s, this);
    connect(lookup, &QDnsLookup::finished, this, [this, lookup, then] {
        lookup->deleteLater();
        m_looked = true;
        // Only each record's target host is used, asked over https on the default port. The
        // records' ports, priorities and weights are ignored.
        for (const QDnsServiceRecord& record : lookup->serviceRecords())
            m_servers << u"https://"_s + record.target();
        std::shuffle(m_servers.begin(), m_servers.end(),
                     std::mt19937(QRandomGenerator::global()->generate()));
        // With no servers, the DNS error is kept, and ask(), finding server 0 past the end,
        // reports it.
        if (m_servers.isEmpty())
            m_lastFailure = dnsReason(lookup->error());
        then();
    });
    lookup->lookup();
}

QNetworkRequest StationDirectory::requestFor(const QString& base, const QString& path) const {
    QNetworkRequest request(QUrl(base + path, QUrl::TolerantMode));
    request.setRawHeader("User-Agent", "Kvelto/" KVELTO_VERSION);
    // Redirects are followed, except from https to http.
    request.setAttribute(QNetworkRequest::RedirectPolicyAttribute, QNetworkRequest::NoLessSafeRedirectPolicy);
    request.setTransferTimeout(answerTimeoutMs);
    return request;
}

void StationDirectory::ask(const QString& path, const Answer& answer, const std::function<bool()>& wanted,
                           int server) {
    // Checked before each server, so a superseded search stops walking the list.
    if (!wanted())
        return;
    // With two servers that both failed, the call for server 2 lands here and reports the last
    // recorded reason, or a fixed message when none was recorded.
    if (server >= m_servers.size()) {
        emit failed(m_lastFailure.isEmpty() ? u"ни один сервер каталога не отвечает"_s : m_lastFailure);
        return;
    }
    QNetworkReply* reply = m_network.get(requestFor(m_servers[server], path));
    // Only station searches are kept, so the next search() can abort them.
    if (path.startsWith(u"/json/stations/"_s))
        m_search = reply;
    // The reply is the context object, so this connection goes away with it.
    connect(reply, &QNetworkReply::downloadProgress, reply, [reply](qint64 received, qint64) {
        if (received > answerLimit)
            reply->abort();
    });
    connect(reply, &QNetworkReply::finished, this, [this, reply, path, answer, wanted, server] {
        reply->deleteLater();
        if (!wanted())
            return; // a newer search took over
        const int status = reply->attribute(QNetworkRequest::HttpStatusCodeAttribute).toInt();
        // Any status other than 200 counts as this server's failure, redirects left unfollowed
        // included, and the next server is asked.
        if (reply->error() != QNetworkReply::NoError || status != 200) {
            m_lastFailure =
                reply->error() != QNetworkReply::NoError ? networkReason(*reply) : httpStatusReason(status);
            ask(path, answer, wanted, server + 1);
            return;
        }
        // read() also caps the body, even when the last chunk crossed the limit between progress
        // checks.
        answer(reply->read(answerLimit));
    });
}
