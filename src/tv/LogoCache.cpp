/*
 * Keeps downloaded logos as files named by the SHA-1 hex of their address. store() accepts only
 * recognised picture bytes within maxLogo, writes atomically and then trims the folder. find()
 * checks the size and type again and updates the file's modification time. trim() sorts by that
 * time, so recently used logos survive longest.
 */
#include "tv/LogoCache.h"

#include <QCryptographicHash>
#include <QDateTime>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QSaveFile>
#include <QStandardPaths>

using namespace Qt::StringLiterals;

LogoCache::LogoCache(QString dir) : m_dir(std::move(dir)) {}

QString LogoCache::defaultDir() {
    return QDir(QStandardPaths::writableLocation(QStandardPaths::CacheLocation)).filePath(u"logos"_s);
}

QString LogoCache::pictureType(const QByteArray& bytes) {
    // Each test compares only the leading signature bytes of a format; nothing past them is
    // validated.
    if (bytes.startsWith("\x89PNG\r\n\x1a\n"))
        return u"image/png"_s;
    if (bytes.startsWith("\xFF\xD8\xFF"))
        return u"image/jpeg"_s;
    if (bytes.startsWith("GIF87a") || bytes.startsWith("GIF89a"))
        return u"image/gif"_s;
    // The size guard makes sure bytes 8 to 11 exist before they are compared.
    if (bytes.size() > 12 && bytes.startsWith("RIFF") && bytes.mid(8, 4) == "WEBP")
        return u"image/webp"_s;
    if (bytes.startsWith("BM"))
        return u"image/bmp"_s;
    // The explicit length of 4 is needed because the pattern contains NUL bytes, where a plain C
    // string would end.
    if (bytes.startsWith(QByteArrayView("\0\0\1\0", 4)))
        return u"image/x-icon"_s;
    return {};
}

QString LogoCache::pathOf(const QString& address) const {
    // Any address maps to a fixed 40-character hex name, so address characters never reach the
    // file system.
    return QDir(m_dir).filePath(
        QString::fromLatin1(QCryptographicHash::hash(address.toUtf8(), QCryptographicHash::Sha1).toHex()));
}

std::optional<LogoCache::Logo> LogoCache::find(const QString& address) const {
    QFile file(pathOf(address));
    // An empty address is never found, and an oversized file is rejected before it is read.
    if (address.isEmpty() || !file.open(QIODevice::ReadOnly) || file.size() > maxLogo)
        return std::nullopt;
    Logo logo{file.readAll(), {}};
    logo.type = pictureType(logo.bytes);
    // A file whose bytes are no recognised picture is treated as absent.
    if (logo.type.isEmpty())
        return std::nullopt;
    // Used now: the last to go when the folder is trimmed.
    file.setFileTime(QDateTime::currentDateTime(), QFileDevice::FileModificationTime);
    return logo;
}

QString LogoCache::fileOf(const QString& address) const {
    const QString path = pathOf(address);
    return !address.isEmpty() && QFileInfo(path).isFile() ? path : QString();
}

bool LogoCache::store(const QString& address, const QByteArray& bytes) {
    // Size and type are checked before the folder is created; mkpath makes the folder on the first
    // valid store.
    if (bytes.size() > maxLogo || pictureType(bytes).isEmpty() || !QDir().mkpath(m_dir))
        return false;
    QSaveFile file(pathOf(address));
    // QSaveFile replaces the target only on commit(), so a failed write leaves any earlier logo of
    // that address in place.
    if (!file.open(QIODevice::WriteOnly) || file.write(bytes) != bytes.size() || !file.commit())
        return false;
    trim();
    return true;
}

void LogoCache::trim() {
    // QDir::Time sorts by modification time, which find() refreshes on each use.
    QFileInfoList logos = QDir(m_dir).entryInfoList(QDir::Files, QDir::Time); // newest first
    qint64 total = 0;
    for (const QFileInfo& logo : logos) {
        total += logo.size();
        // The sum also counts files already removed, so once it passes maxTotal every older file
        // goes. With 8 MiB logos, the third and each later one are removed.
        if (total > maxTotal)
            QFile::remove(logo.filePath());
    }
}
