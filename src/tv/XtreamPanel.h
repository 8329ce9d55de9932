#pragma once

#include "tv/XtreamAccount.h"

#include <QJsonObject>
#include <QNetworkProxy>
#include <QString>
#include <functional>

class QIODevice;

// Asks an account's panel as a player does: with a player's User-Agent (panels behind web
// firewalls answer a browser's with 403), through the program's proxy for its own downloads,
// 10 s for the answer to begin and 30 s at most without a byte. Each answer goes to a file
// in the cache folder as it comes, and is read from there element by element: a 200 MB list
// of channels is never in memory. An answer younger than eight hours is read from the cache
// unless a fresh one is asked for. Blocking: runs a local event loop (a worker thread's, in
// the window). Failures say "Сервер не отвечает: REASON", naming the host, never the address.
class XtreamPanel {
public:
    static constexpr auto defaultUserAgent = "VLC/3.0.18 LibVLC/3.0.18";
    static constexpr qint64 cacheSeconds = 8 * 3600;

    struct Setup {
        QNetworkProxy proxy{QNetworkProxy::NoProxy};
        QString userAgent = QString::fromLatin1(defaultUserAgent);
        QString cacheDir; // where answers are kept; none kept when empty
    };
    XtreamPanel(XtreamAccount account, Setup setup);
    // What Config.ini says: [Proxy] (the program's proxy for its own downloads) and [Provider]
    // user-agent=; the cache in the desktop's cache folder.
    [[nodiscard]] static Setup setupFrom(const QString& configPath);

    [[nodiscard]] const XtreamAccount& account() const { return m_account; }
    [[nodiscard]] const QString& userAgent() const { return m_setup.userAgent; }
    // Logs in (never from the cache). Throws Failure when the panel does not answer as one.
    [[nodiscard]] XtreamLogin login(qint64 now);
    // Every object of the array the action answers, in order; how many there are first, from
    // a quick pass over the file. Throws Failure.
    void forEach(const QString& action, bool fresh, const std::function<void(qint64 total)>& counted,
                 const std::function<void(const QJsonObject&)>& each);
    // The same in two steps: the answer to the action on disk (the cache's, when young enough
    // and not `fresh`), then its objects read (a file of no cache's is removed after).
    [[nodiscard]] QString fetch(const QString& action, bool fresh);
    void readFetched(const QString& file, const std::function<void(qint64 total)>& counted,
                     const std::function<void(const QJsonObject&)>& each);

    // The objects of a JSON array read from a device piece by piece (an element larger than
    // 1 MiB is skipped); `each` null only counts them. Returns how many there were.
    static qint64 readArray(QIODevice& device, const std::function<void(const QJsonObject&)>& each);

private:
    // The answer's file: the cached one, or one downloaded now.
    [[nodiscard]] QString answerFile(const QUrl& address, bool fresh);
    void download(const QUrl& address, const QString& file);
    [[nodiscard]] static QString temporaryFile();

    XtreamAccount m_account;
    Setup m_setup;
};
