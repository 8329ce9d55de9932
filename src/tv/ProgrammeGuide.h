#pragma once

#include "catalog/ItemFacts.h"
#include "tv/XmltvReader.h"

#include <QList>
#include <QString>

#include <functional>
#include <memory>
#include <optional>

namespace SQLite {
class Database;
}

// A programme as the guide tab shows it: its times in seconds since the epoch (UTC).
struct Programme {
    qint64 start = 0;
    qint64 stop = 0;
    QString title;
    QString catchupId; // the id the channel's archive knows it by (empty when none)
};

// How a guide source fared when it was last read.
struct GuideSourceState {
    QString source;
    std::optional<qint64> attempted; // when it was last tried
    std::optional<qint64> read;      // when it was last read whole
    QString failure;                 // why the last try failed; empty when it did not
    int programmes = 0;
};

// The programmes of every guide read, in a file of their own beside the catalog (guide.db):
// they are many, they are made again from their sources twice a day, and they are nobody's
// own data, so they neither grow the user's catalog nor hold its lock while a guide is written;
// losing the file loses nothing that the next update does not bring back.
//
// A source's programmes are replaced whole or not at all: a guide that breaks off leaves the
// programmes it gave before. Channels of the catalog are matched by their list's guide id,
// else by their guide name or title folded (see foldedName()) against the guide's display names.
class ProgrammeGuide {
public:
    // Programmes that ended longer ago than this are not kept.
    static constexpr qint64 keptAfterEnd = 24 * 3600;
    // A programme without an end, and no programme after it, is taken to last an hour.
    static constexpr qint64 assumedLength = 3600;

    // The guide of the catalog at catalogPath: guide.db in the same folder.
    [[nodiscard]] static QString besideCatalog(const QString& catalogPath);
    explicit ProgrammeGuide(QString path);
    ~ProgrammeGuide();
    ProgrammeGuide(const ProgrammeGuide&) = delete;
    ProgrammeGuide& operator=(const ProgrammeGuide&) = delete;

    // Replaces what `source` gave before with what `read` hands over (programmes that ended
    // before now - keptAfterEnd are left out) and returns how many programmes were kept. When
    // `read` throws Failure, nothing of it is kept, the source's earlier programmes stay, the
    // failure is recorded and thrown on. Throws Failure when the guide's file cannot be written.
    int replaceSource(const QString& source, const std::function<void(const XmltvReader::Handler&)>& read,
                      qint64 now);
    [[nodiscard]] QList<GuideSourceState> sources() const;
    // Whether a source was never tried or not within `age` seconds before now.
    [[nodiscard]] bool isStale(const QStringList& sources, qint64 now, qint64 age) const;

    // The programmes of a catalog channel that end after `from` and start before `until`, in
    // their order; empty when the channel is not in any guide or the file cannot be read.
    [[nodiscard]] QList<Programme> programmesOf(const CatalogChannel& channel, qint64 from,
                                                qint64 until) const;
    // Whether a catalog channel has programmes in any guide.
    [[nodiscard]] bool hasProgrammes(const CatalogChannel& channel) const;
    // The programme on air at `now`.
    [[nodiscard]] std::optional<Programme> onAir(const CatalogChannel& channel, qint64 now) const;

    // A name as names are compared: case folded, ё as е, without blanks and a trailing "HD" or "FHD".
    [[nodiscard]] static QString foldedName(const QString& name);

private:
    // The guide's connection; a missing file is made only when `create` (a writer) asks.
    SQLite::Database& connection(bool create = false) const;
    // The guide's id of a catalog channel that has programmes; empty when none matches.
    [[nodiscard]] QString guideIdOf(const CatalogChannel& channel) const;
    void recordAttempt(const QString& source, qint64 now, const QString& failure);

    QString m_path;
    mutable std::unique_ptr<SQLite::Database> m_db;
    mutable bool m_writable = false; // m_db made the file's tables and may write
};
