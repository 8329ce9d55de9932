/*
 * Fetches answers from an Xtream panel with a blocking request into a file, then streams the JSON
 * array in that file one object at a time. download runs a QNetworkAccessManager request inside a
 * local QEventLoop and writes through QSaveFile, so the target file changes only when the whole
 * answer came. answerFile picks between a cached file, named by the SHA-256 of the encoded
 * address, and a new download; fetch, forEach and login build on it or on download. readArray
 * feeds every byte to ArraySplitter, which tracks bracket depth and strings so each element is
 * parsed alone.
 */
#include "tv/XtreamPanel.h"

#include "base/Failure.h"
#include "net/NetworkReason.h"
#include "settings/IniFile.h"
#include "settings/ProxySettings.h"

#include <QCoreApplication>
#include <QCryptographicHash>
#include <QDateTime>
#include <QDir>
#include <QEventLoop>
#include <QFile>
#include <QFileInfo>
#include <QJsonDocument>
#include <QNetworkAccessManager>
#include <QNetworkReply>
#include <QSaveFile>
#include <QStandardPaths>
#include <QTimer>

#include <atomic>

using namespace Qt::StringLiterals;

namespace {

constexpr qint64 largestElement = 1 << 20;
constexpr qint64 largestLogin = 1 << 20;

// Finds the objects of a JSON array by their braces outside strings, a character at a time;
// each is then parsed alone. One larger than largestElement is passed over.
class ArraySplitter {
public:
    enum class Step { More, Element, End };

    // keep runs before the depth changes, so every character at depth 2 or more is kept, including
    // the closing brace that brings the depth back to 1; the opening brace at depth 1 is stored by
    // the reset below instead.
    Step take(char c) {
        if (m_depth >= 2)
            keep(c);
        if (m_inString) {
            readString(c);
            return Step::More;
        }
        // A quote opens a string only inside the array, and brackets inside strings are not
        // counted, so a '{' in a title starts no element. Only an object directly in the array
        // starts one; a nested array or scalar there never yields Element.
        if (c == '"' && m_depth >= 1) {
            m_inString = true;
        } else if (c == '[' || c == '{') {
            if (m_depth == 1 && c == '{') {
                m_element = QByteArray(1, c);
                m_skipping = false;
            }
            ++m_depth;
        } else if (c == ']' || c == '}') {
            --m_depth;
            if (m_depth == 1 && c == '}')
                return m_skipping ? Step::More : Step::Element;
            // Depth back to 0 means the array closed; reading stops and whatever follows is never
            // looked at.
            if (m_depth <= 0)
                return Step::End;
        }
        return Step::More;
    }
    [[nodiscard]] const QByteArray& element() const { return m_element; }

private:
    void keep(char c) {
        if (m_skipping)
            return;
        m_element += c;
        // Past 1 MiB the partial element is dropped and the rest of it ignored; when it closes
        // take returns More, so it is neither counted nor handed over.
        if (m_element.size() > largestElement) {
            m_skipping = true;
            m_element.clear();
        }
    }
    void readString(char c) {
        if (m_escaped)
            m_escaped = false;
        else if (c == '\\')
            m_escaped = true;
        else if (c == '"')
            m_inString = false;
    }

    int m_depth = 0; // 1 inside the array, 2 and more inside an element
    bool m_inString = false;
    bool m_escaped = false;
    bool m_skipping = false;
    QByteArray m_element;
};

} // namespace

XtreamPanel::Setup XtreamPanel::setupFrom(const QString& configPath) {
    const IniFile settings(configPath);
    Setup setup;
    // The settings tab's proxy, as the program's own downloads take it.
    const ProxySettings proxy = ProxySettings::load(settings);
    bool isNumber = false;
    const int proxyPort = proxy.port.trimmed().toInt(&isNumber);
    // The proxy is used only when enabled, with an address and a port from 1 to 65535; otherwise
    // Setup keeps NoProxy.
    if (proxy.use && !proxy.address.trimmed().isEmpty() && isNumber && proxyPort > 0 && proxyPort < 65536)
        setup.proxy =
            QNetworkProxy(QNetworkProxy::HttpProxy, proxy.address.trimmed(), static_cast<quint16>(proxyPort));
    if (const QString agent = settings.ReadString(u"Provider"_s, u"user-agent"_s, QString()).trimmed();
        !agent.isEmpty())
        setup.userAgent = agent;
    setup.cacheDir = QStandardPaths::writableLocation(QStandardPaths::CacheLocation) + u"/provider"_s;
    return setup;
}

XtreamPanel::XtreamPanel(XtreamAccount account, Setup setup)
    : m_account(std::move(account)), m_setup(std::move(setup)) {}

XtreamLogin XtreamPanel::login(qint64 now) {
    // Never kept: the answer repeats the password.
    const QString file = temporaryFile();
    download(m_account.api(), file);
    QFile answer(file);
    // At most 1 MiB is read; a longer answer is cut, fails to parse and ends in the Failure below.
    const QByteArray bytes = answer.open(QIODevice::ReadOnly) ? answer.read(largestLogin) : QByteArray();
    answer.close();
    QFile::remove(file);
    const QJsonDocument document = QJsonDocument::fromJson(bytes);
    if (!document.isObject() || !document.object().contains(u"user_info"_s))
        throw Failure(u"Сервер не отвечает: %1 не отвечает как панель Xtream"_s.arg(m_account.host()));
    return XtreamLogin::of(document.object(), now);
}

void XtreamPanel::forEach(const QString& action, bool fresh, const std::function<void(qint64 total)>& counted,
                          const std::function<void(const QJsonObject&)>& each) {
    readFetched(fetch(action, fresh), counted, each);
}

QString XtreamPanel::fetch(const QString& action, bool fresh) {
    return answerFile(m_account.api(action), fresh);
}

void XtreamPanel::readFetched(const QString& path, const std::function<void(qint64 total)>& counted,
                              const std::function<void(const QJsonObject&)>& each) {
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly))
        throw Failure(u"Сервер не отвечает: ответ %1 не сохранён"_s.arg(m_account.host()));
    // The counting pass reads the whole file with no callback, then seek(0) rewinds it for the
    // pass that hands out objects.
    if (counted) {
        counted(readArray(file, nullptr));
        file.seek(0);
    }
    readArray(file, each);
    file.close();
    if (m_setup.cacheDir.isEmpty())
        QFile::remove(path);
}

qint64 XtreamPanel::readArray(QIODevice& device, const std::function<void(const QJsonObject&)>& each) {
    qint64 count = 0;
    ArraySplitter splitter;
    QByteArray piece;
    // Reads 64 KiB at a time until the device runs dry; an array cut off before its ']' still
    // returns the elements completed so far.
    while (!(piece = device.read(64 * 1024)).isEmpty()) {
        for (const char c : std::as_const(piece)) {
            switch (splitter.take(c)) {
            case ArraySplitter::Step::Element:
                ++count;
                if (each)
                    each(QJsonDocument::fromJson(splitter.element()).object());
                break;
            case ArraySplitter::Step::End:
                return count;
            case ArraySplitter::Step::More:
                break;
            }
        }
    }
    return count;
}

QString XtreamPanel::temporaryFile() {
    static std::atomic<int> serial = 0;
    // The process id together with a counter shared by all threads keeps each name apart within
    // the process and from other running instances.
    return QDir::temp().filePath(
        u"kvelto-panel-%1-%2.json"_s.arg(QCoreApplication::applicationPid()).arg(serial.fetch_add(1)));
}

QString XtreamPanel::answerFile(const QUrl& address, bool fresh) {
    QString file;
    if (m_setup.cacheDir.isEmpty()) {
        file = temporaryFile();
    } else {
        QDir().mkpath(m_setup.cacheDir);
        file =
            QDir(m_setup.cacheDir)
                .filePath(
                    QString::fromLatin1(
                        QCryptographicHash::hash(address.toEncoded(), QCryptographicHash::Sha256).toHex()) +
                    u".json"_s);
        const QFileInfo kept(file);
        // A kept file is reused only when not `fresh` and modified less than cacheSeconds (8 h)
        // ago: one modified 7 h 59 min ago is reused, one exactly 8 h old is downloaded again.
        if (!fresh && kept.exists() &&
            kept.lastModified().secsTo(QDateTime::currentDateTime()) < cacheSeconds)
            return file;
    }
    download(address, file);
    return file;
}

void XtreamPanel::download(const QUrl& address, const QString& file) {
    QSaveFile out(file);
    if (!out.open(QIODevice::WriteOnly))
        throw Failure(u"Сервер не отвечает: ответ %1 не сохранить"_s.arg(m_account.host()));
    QFile::setPermissions(file, QFileDevice::ReadOwner | QFileDevice::WriteOwner);
    QNetworkAccessManager network;
    network.setProxy(m_setup.proxy);
    QNetworkRequest request(address);
    request.setRawHeader("User-Agent", m_setup.userAgent.toUtf8());
    request.setAttribute(QNetworkRequest::RedirectPolicyAttribute, QNetworkRequest::NoLessSafeRedirectPolicy);
    request.setTransferTimeout(30'000);
    QNetworkReply* reply = network.get(request);
    QEventLoop loop;
    QTimer beginning;
    beginning.setSingleShot(true);
    // beginning aborts the request when no headers arrive within 10 s; metaDataChanged stops it at
    // the first headers, after which only the 30 s transfer timeout applies.
    QObject::connect(&beginning, &QTimer::timeout, reply, &QNetworkReply::abort);
    QObject::connect(reply, &QNetworkReply::metaDataChanged, &beginning, &QTimer::stop);
    QObject::connect(reply, &QNetworkReply::readyRead, &loop, [&] {
        // A body with an error status is not written; Qt reports such a reply as an error, so the
        // save is cancelled below.
        if (reply->attribute(QNetworkRequest::HttpStatusCodeAttribute).toInt() < 400)
            out.write(reply->readAll());
    });
    QObject::connect(reply, &QNetworkReply::finished, &loop, &QEventLoop::quit);
    beginning.start(10'000);
    loop.exec();
    const bool whole = reply->error() == QNetworkReply::NoError;
    if (whole)
        out.write(reply->readAll());
    const QString reason = whole ? QString() : networkReason(*reply);
    reply->deleteLater();
    if (!whole) {
        // cancelWriting discards what was written, so a cached file from an earlier download stays
        // as it was.
        out.cancelWriting();
        throw Failure(u"Сервер не отвечает: %1 (%2)"_s.arg(reason, m_account.host()));
    }
    if (!out.commit())
        throw Failure(u"Сервер не отвечает: ответ %1 не сохранить"_s.arg(m_account.host()));
}
