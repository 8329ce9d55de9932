#pragma once

#include <QList>
#include <QNetworkAccessManager>
#include <QNetworkProxy>
#include <QObject>
#include <QPointer>
#include <QString>
#include <QStringList>
#include <functional>

class IniFile;
class QNetworkReply;

// A station found in the public directory of internet radio stations (radio-browser).
struct DirectoryStation {
    QString uuid;
    QString name;
    QString country; // two-letter code
    QString tags;    // genres, comma-separated
    int bitrate = 0; // kbit/s, 0 when unknown
    QString address; // the stream (the directory's resolved address)
    QString logo;    // favicon address, may be empty
};

// The radio-browser directory: its servers, a search, and the click count it keeps per
// station. The servers are the base addresses given (Config.ini [Directory] servers=), else
// those the DNS names for _api._tcp.radio-browser.info; they are tried in random order, the
// next on any failure. Answers are bounded (4 MiB) and read as hostile: only what is shown
// is taken, and a station without an http or https address is left out.
class StationDirectory : public QObject {
    Q_OBJECT
public:
    explicit StationDirectory(QStringList servers, QObject* parent = nullptr);
    // The servers the settings name (Config.ini [Directory] servers=, comma-separated); none
    // means those the DNS names.
    [[nodiscard]] static QStringList configuredServers(const IniFile& settings);
    ~StationDirectory() override;

    // The proxy the program's downloads use now (none when the host is empty).
    void setProxy(const QString& host, int port);

    // Searches by name (any part, any case) and country code (empty: all countries); the
    // answer or why there is none comes by `searched` or `failed`. A new search ends the one
    // before.
    void search(const QString& name, const QString& countryCode);
    // Counts a play or an addition of the station, as the directory asks its clients to.
    void countClick(const QString& uuid);

signals:
    void searched(const QList<DirectoryStation>& stations);
    void failed(const QString& reason);

private:
    using Answer = std::function<void(const QByteArray& body)>;
    // Asks the servers in turn for path until one answers; then `answer`, or failed().
    void ask(const QString& path, const Answer& answer, const std::function<bool()>& wanted, int server = 0);
    void withServers(const std::function<void()>& then);
    QNetworkRequest requestFor(const QString& base, const QString& path) const;

    QNetworkAccessManager m_network;
    QStringList m_servers;
    bool m_looked = false; // the DNS was asked (or servers were given)
    QPointer<QNetworkReply> m_search;
    int m_searches = 0; // the number of the search under way
    QString m_lastFailure;
};
