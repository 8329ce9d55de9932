#pragma once

#include <QByteArray>
#include <QString>

#include <optional>

// Channel logos kept on disk (the user's cache folder), so the guide tab shows them offline. A
// logo is stored only when its bytes are a picture of a common raster kind (PNG, JPEG, GIF,
// WebP, BMP, ICO; not SVG, which can carry script) and at most maxLogo bytes; the folder holds
// at most maxTotal bytes, the logos used longest ago going first.
class LogoCache {
public:
    static constexpr qint64 maxLogo = 1024 * 1024;
    static constexpr qint64 maxTotal = 20 * 1024 * 1024;

    struct Logo {
        QByteArray bytes;
        QString type; // "image/png"
    };

    // The cache in `dir` (made when the first logo is stored).
    explicit LogoCache(QString dir);
    // The program's: "logos" in the user's cache folder.
    [[nodiscard]] static QString defaultDir();

    // The logo downloaded from address, when it is kept.
    [[nodiscard]] std::optional<Logo> find(const QString& address) const;
    // Its file, for the desktop's media controls; empty when it is not kept.
    [[nodiscard]] QString fileOf(const QString& address) const;
    // Keeps a logo downloaded from address; false when the bytes are no picture or too large.
    bool store(const QString& address, const QByteArray& bytes);
    // The media type of a picture by its first bytes; empty when it is none we show.
    [[nodiscard]] static QString pictureType(const QByteArray& bytes);

private:
    [[nodiscard]] QString pathOf(const QString& address) const;
    void trim();

    QString m_dir;
};
