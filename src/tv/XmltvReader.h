#pragma once

#include <QByteArray>
#include <QByteArrayView>
#include <QString>
#include <QStringList>

#include <functional>
#include <optional>

class QIODevice;

// A channel of a programme guide: its id and the names it is shown under.
struct GuideChannel {
    QString id;
    QStringList names;
};

// A programme: its channel's id, its start and end (seconds since the epoch, UTC), title, and the
// id its channel's archive knows it by (catch-up id; empty when the guide gives none).
struct GuideProgramme {
    QString channel;
    qint64 start = 0;
    qint64 stop = 0;
    QString title;
    QString catchupId;
};

// Reads an XMLTV programme guide as a stream (libxml2's text reader): the file is never held
// whole, whatever its size. The bytes may be plain XML or compressed with gzip or xz, told by
// their first bytes. What it finds is handed over as it is read; a file that is no guide, or
// breaks off, throws Failure with the reason (what was handed over before stands: the caller
// decides whether to keep it).
//
// A guide is someone else's file: no entity is expanded, nothing is fetched for it (no DTD, no
// network), texts are cut to a few hundred characters, and the unpacked size is bounded.
class XmltvReader {
public:
    struct Handler {
        std::function<void(GuideChannel&&)> channel;
        std::function<void(GuideProgramme&&)> programme;
    };
    static constexpr qint64 unpackedLimit = qint64(2) * 1024 * 1024 * 1024;
    static constexpr int textLimit = 300;

    // Reads everything `device` gives (opened for reading). Throws Failure.
    static void read(QIODevice& device, const Handler& handler);
    // An XMLTV time ("20261213050000 +0300"; seconds, the offset or both may be missing, which
    // means UTC) in seconds since the epoch; nothing when it is no such time.
    [[nodiscard]] static std::optional<qint64> parseTime(QByteArrayView text);
};
