/*
 * Stores programme guides in an SQLite file of their own. Writing goes through connection(true),
 * which creates the file in WAL mode, creates its tables and adds any missing column.
 * replaceSource() then, in one transaction, records the attempt, clears the source's rows, streams
 * channels and programmes through SourceWriter, closes open ends and marks the source read.
 * Reading goes through connection(): guideIdOf() matches a catalog channel to a guide id, and
 * programmesOf() and onAir() query a time window. SQLite errors are turned into Failure by
 * engine(); most read methods turn Failure into an empty result.
 */
#include "tv/ProgrammeGuide.h"

#include "base/Failure.h"

#include <QDir>
#include <QFileInfo>
#include <SQLiteCpp/Database.h>
#include <SQLiteCpp/Statement.h>
#include <SQLiteCpp/Transaction.h>
#include <string_view>

using namespace Qt::StringLiterals;

namespace {

// Returns whatever the step returns, which is why steps with nothing to give return 0. Any SQLite
// exception becomes a Failure carrying the engine's message.
template <typename Step> auto engine(Step step) {
    try {
        return step();
    } catch (const SQLite::Exception& e) {
        throw Failure(u"программа передач: %1"_s.arg(QString::fromUtf8(e.what())));
    }
}

QString textOf(const SQLite::Column& column) {
    return column.isNull() ? QString() : QString::fromUtf8(column.getText());
}

// NULL becomes nullopt, so a source never attempted or never read can be told apart from time 0.
std::optional<qint64> numberOf(const SQLite::Column& column) {
    return column.isNull() ? std::nullopt : std::optional<qint64>(column.getInt64());
}

// channels.source and programmes.source hold sources.id. The folded index serves name matching,
// and (channel, start) serves window queries. IF NOT EXISTS lets the script run on every writer
// open.
constexpr const char* schema = R"(
CREATE TABLE IF NOT EXISTS sources (id INTEGER PRIMARY KEY, address TEXT UNIQUE NOT NULL,
    attempted INTEGER, read INTEGER, failure TEXT, programmes INTEGER NOT NULL DEFAULT 0);
CREATE TABLE IF NOT EXISTS channels (source INTEGER NOT NULL, id TEXT NOT NULL, folded TEXT NOT NULL);
CREATE INDEX IF NOT EXISTS channels_folded ON channels (folded);
CREATE TABLE IF NOT EXISTS programmes (source INTEGER NOT NULL, channel TEXT NOT NULL,
    start INTEGER NOT NULL, stop INTEGER NOT NULL, title TEXT NOT NULL, catchup_id TEXT);
CREATE INDEX IF NOT EXISTS programmes_channel ON programmes (channel, start);
)";

} // namespace

QString ProgrammeGuide::besideCatalog(const QString& catalogPath) {
    return QFileInfo(catalogPath).absoluteDir().filePath(u"guide.db"_s);
}

ProgrammeGuide::ProgrammeGuide(QString path) : m_path(std::move(path)) {}

ProgrammeGuide::~ProgrammeGuide() = default;

SQLite::Database& ProgrammeGuide::connection(bool create) const {
    // A cached connection serves any reader. A writer reuses it only if it was opened writable;
    // otherwise a new connection replaces the read-only one.
    if (m_db && (m_writable || !create))
        return *m_db;
    // Reading a guide that was never written makes no file.
    if (!create && !QFileInfo::exists(m_path))
        throw Failure(u"программ передач ещё нет"_s);
    engine([&] {
        if (!create) {
            // A reader changes nothing: the writer made the file WAL (the file keeps that) and
            // its tables. So a reader never needs the write lock an update holds while it reads
            // its guide, and in WAL it never waits for the writer. Tables not made yet fail a
            // query ("no such table"): nothing is shown, and the next query sees them.
            m_db = std::make_unique<SQLite::Database>(m_path.toStdString(), SQLite::OPEN_READWRITE, 100);
            m_writable = false;
            return 0;
        }
        auto db = std::make_unique<SQLite::Database>(m_path.toStdString(),
                                                     SQLite::OPEN_READWRITE | SQLite::OPEN_CREATE, 5000);
        // WAL mode is stored in the file itself, so later reader connections get it without
        // setting it. NORMAL synchronous is the usual pairing with WAL.
        db->exec("PRAGMA journal_mode = WAL");
        db->exec("PRAGMA synchronous = NORMAL");
        db->exec(schema);
        // A guide written before programmes had their archive's ids gains the column.
        SQLite::Statement has(*db, "SELECT 1 FROM pragma_table_info('programmes') WHERE name = 'catchup_id'");
        // When the column check finds no row, the file predates catchup_id, and the column is
        // added once.
        if (!has.executeStep())
            db->exec("ALTER TABLE programmes ADD COLUMN catchup_id TEXT");
        m_db = std::move(db);
        m_writable = true;
        return 0;
    });
    return *m_db;
}

QString ProgrammeGuide::foldedName(const QString& name) {
    QString folded;
    folded.reserve(name.size());
    // After case folding, blanks are dropped and ё becomes е. "Ёлка FHD" becomes "елкаfhd", which
    // the suffix step then trims.
    for (const QChar c : name.toCaseFolded())
        if (!c.isSpace())
            folded.append(c == u'ё' ? u'е' : c);
    // "fhd" is tried before "hd", so "елкаfhd" becomes "елка" rather than "елкаf". At most one
    // suffix is removed. The size test keeps a name that is only "HD" as "hd" instead of emptying
    // it.
    for (const QString& suffix : {u"fhd"_s, u"hd"_s})
        if (folded.size() > suffix.size() && folded.endsWith(suffix)) {
            folded.chop(suffix.size());
            break;
        }
    return folded;
}

void ProgrammeGuide::recordAttempt(const QString& source, qint64 now, const QString& failure) {
    SQLite::Database& db = connection(true);
    // The upsert changes only attempted and failure, so a failed try keeps the read time and
    // programme count of the last success.
    SQLite::Statement record(db, "INSERT INTO sources (address, attempted, failure) VALUES (?, ?, ?) "
                                 "ON CONFLICT (address) DO UPDATE SET attempted = excluded.attempted, "
                                 "failure = excluded.failure");
    record.bind(1, source.toStdString());
    record.bind(2, std::int64_t{now});
    if (failure.isEmpty())
        record.bind(3);
    else
        record.bind(3, failure.toStdString());
    record.exec();
}

namespace {

// Writes one source's channels and programmes as the reader hands them over.
class SourceWriter {
public:
    // Both statements are prepared once and reset for each row. They belong to one source's id,
    // and programmes ending before oldestEnd are dropped.
    SourceWriter(SQLite::Database& db, std::int64_t source, qint64 oldestEnd)
        : m_channel(db, "INSERT INTO channels (source, id, folded) VALUES (?, ?, ?)"),
          m_programme(db, "INSERT INTO programmes (source, channel, start, stop, title, catchup_id) "
                          "VALUES (?, ?, ?, ?, ?, ?)"),
          m_source(source), m_oldestEnd(oldestEnd) {}

    // A channel under its id and each of its names, folded, once.
    void channel(const GuideChannel& found) {
        const QByteArray guideId = found.id.toUtf8();
        // The folded id is always a key, so a channel can also be matched by its id's folded form.
        // Names that fold to an existing key or to nothing add no row.
        QStringList folded{ProgrammeGuide::foldedName(found.id)};
        for (const QString& name : found.names)
            if (const QString key = ProgrammeGuide::foldedName(name); !key.isEmpty() && !folded.contains(key))
                folded.append(key);
        for (const QString& key : folded) {
            const QByteArray bytes = key.toUtf8();
            m_channel.reset();
            m_channel.bind(1, m_source);
            // bindNoCopy keeps only the pointer, so the QByteArrays must outlive exec(); here they
            // live until the end of the loop body.
            m_channel.bindNoCopy(2, guideId.constData());
            m_channel.bindNoCopy(3, bytes.constData());
            m_channel.exec();
        }
    }

    void programme(const GuideProgramme& found) {
        // Only programmes with a real end can be dropped as old; an open one (stop <= start) is
        // kept for closeOpenEnds(). With now 100000, oldestEnd is 13600, so 10000 to 12000 is
        // skipped.
        if (found.stop > found.start && found.stop < m_oldestEnd)
            return;
        const QByteArray channelId = found.channel.toUtf8();
        const QByteArray title = found.title.toUtf8();
        m_programme.reset();
        m_programme.bind(1, m_source);
        m_programme.bindNoCopy(2, channelId.constData());
        m_programme.bind(3, std::int64_t{found.start});
        m_programme.bind(4, std::int64_t{found.stop});
        m_programme.bindNoCopy(5, title.constData());
        const QByteArray catchupId = found.catchupId.toUtf8();
        // An empty archive id is stored as NULL, which textOf() reads back as an empty string.
        if (catchupId.isEmpty())
            m_programme.bind(6);
        else
            m_programme.bindNoCopy(6, catchupId.constData());
        m_programme.exec();
        // Counts only programmes actually inserted; the skipped old ones are not included.
        ++m_kept;
    }

    [[nodiscard]] int kept() const { return m_kept; }

private:
    SQLite::Statement m_channel;
    SQLite::Statement m_programme;
    std::int64_t m_source;
    qint64 m_oldestEnd;
    int m_kept = 0;
};

std::int64_t sourceIdOf(SQLite::Database& db, const QString& source) {
    SQLite::Statement id(db, "SELECT id FROM sources WHERE address = ?");
    id.bind(1, source.toStdString());
    // The source's row always exists here, because recordAttempt() upserted it earlier in the same
    // transaction.
    id.executeStep();
    return id.getColumn(0).getInt64();
}

// A programme without its end lasts until the next one on its channel.
void closeOpenEnds(SQLite::Database& db, std::int64_t source) {
    // Each open programme ends at the next later start on its channel from the same source, or
    // lasts assumedLength when none follows. Open programmes at 1000 and 2800 get ends 2800 and
    // 6400.
    SQLite::Statement ends(
        db, "UPDATE programmes SET stop = coalesce((SELECT min(next.start) FROM programmes next "
            "WHERE next.channel = programmes.channel AND next.source = programmes.source AND "
            "next.start > programmes.start), start + ?) WHERE source = ? AND stop <= start");
    ends.bind(1, std::int64_t{ProgrammeGuide::assumedLength});
    ends.bind(2, source);
    ends.exec();
}

} // namespace

int ProgrammeGuide::replaceSource(const QString& source,
                                  const std::function<void(const XmltvReader::Handler&)>& read, qint64 now) {
    // The writer connection is opened outside the try, so a failure to open propagates without an
    // attempt being recorded.
    SQLite::Database& db = connection(true);
    try {
        return engine([&] {
            // If `read` throws, the transaction's destructor undoes the deletions and new rows,
            // and also the attempted time written just below.
            SQLite::Transaction transaction(db);
            // Recording the attempt first creates the source's row when it is new, so sourceIdOf()
            // finds an id.
            recordAttempt(source, now, {});
            const std::int64_t sourceId = sourceIdOf(db, source);
            // Only this source's rows are deleted; other guides' channels and programmes stay.
            for (const char* table : {"programmes", "channels"}) {
                SQLite::Statement clear(db, "DELETE FROM " + std::string(table) + " WHERE source = ?");
                clear.bind(1, sourceId);
                clear.exec();
            }
            SourceWriter writer(db, sourceId, now - keptAfterEnd);
            read({[&](GuideChannel&& found) { writer.channel(found); },
                  [&](GuideProgramme&& found) { writer.programme(found); }});
            closeOpenEnds(db, sourceId);
            SQLite::Statement done(db, "UPDATE sources SET read = ?, programmes = ? WHERE id = ?");
            done.bind(1, std::int64_t{now});
            done.bind(2, writer.kept());
            done.bind(3, sourceId);
            done.exec();
            transaction.commit();
            return writer.kept();
        });
    } catch (const Failure& failure) {
        // After the rollback, the attempt and its message are written on their own. If that write
        // fails too, its Failure replaces the original one.
        engine([&] {
            recordAttempt(source, now, failure.message());
            return 0;
        });
        throw;
    }
}

QList<GuideSourceState> ProgrammeGuide::sources() const {
    // ORDER BY id lists sources in the order they were first tried.
    return engine([&] {
        QList<GuideSourceState> states;
        SQLite::Statement all(
            connection(), "SELECT address, attempted, read, failure, programmes FROM sources ORDER BY id");
        while (all.executeStep())
            states.append({textOf(all.getColumn(0)), numberOf(all.getColumn(1)), numberOf(all.getColumn(2)),
                           textOf(all.getColumn(3)), all.getColumn(4).getInt()});
        return states;
    });
}

bool ProgrammeGuide::isStale(const QStringList& wanted, qint64 now, qint64 age) const {
    QHash<QString, qint64> attempted;
    try {
        // A guide that cannot be read, for example before any file exists, counts as stale so that
        // an update runs.
        for (const GuideSourceState& state : sources())
            attempted.insert(state.source, state.attempted.value_or(0));
    } catch (const Failure&) {
        return true;
    }
    // A source never tried counts as attempted at 0. With now 100000 and an age of 43200, an
    // attempt at 50000 is stale and one at 60000 is not.
    for (const QString& source : wanted)
        if (attempted.value(source, 0) < now - age)
            return true;
    return false;
}

QString ProgrammeGuide::guideIdOf(const CatalogChannel& channel) const {
    // May throw Failure; both callers run this inside engine() and catch Failure.
    SQLite::Database& db = connection();
    const ChannelAttributes& attributes = channel.attributes;
    // The list's guide id wins only when some source has programmes under it; otherwise name
    // matching is tried.
    if (!attributes.guideId.isEmpty()) {
        SQLite::Statement has(db, "SELECT 1 FROM programmes WHERE channel = ? LIMIT 1");
        has.bind(1, attributes.guideId.toStdString());
        if (has.executeStep())
            return attributes.guideId;
    }
    // The guide name is tried before the title; a name that folds to nothing is skipped.
    for (const QString& name : {attributes.guideName, channel.title}) {
        const QString folded = foldedName(name);
        if (folded.isEmpty())
            continue;
        // Of the guide's channels of that name, the first that has programmes.
        SQLite::Statement find(db, "SELECT c.id FROM channels c WHERE c.folded = ? AND EXISTS "
                                   "(SELECT 1 FROM programmes p WHERE p.channel = c.id) LIMIT 1");
        find.bind(1, folded.toStdString());
        if (find.executeStep())
            return textOf(find.getColumn(0));
    }
    return {};
}

QList<Programme> ProgrammeGuide::programmesOf(const CatalogChannel& channel, qint64 from,
                                              qint64 until) const {
    try {
        return engine([&] {
            QList<Programme> programmes;
            const QString id = guideIdOf(channel);
            if (id.isEmpty())
                return programmes;
            // Two guides may both have the channel: each start once.
            SQLite::Statement find(connection(),
                                   "SELECT start, max(stop), title, * FROM programmes WHERE channel = ? "
                                   "AND stop > ? AND start < ? GROUP BY start ORDER BY start");
            find.bind(1, id.toStdString());
            find.bind(2, std::int64_t{from});
            find.bind(3, std::int64_t{until});
            // The archive's id where the guide's file has the column (a file written before it
            // was added has not).
            int catchupColumn = -1;
            // The search starts at 3, past the computed start, max(stop) and title, so it looks
            // only among the table's own columns.
            for (int i = 3; i < find.getColumnCount(); ++i)
                if (std::string_view(find.getColumnName(i)) == "catchup_id")
                    catchupColumn = i;
            while (find.executeStep())
                programmes.append({find.getColumn(0).getInt64(), find.getColumn(1).getInt64(),
                                   textOf(find.getColumn(2)),
                                   catchupColumn < 0 ? QString() : textOf(find.getColumn(catchupColumn))});
            return programmes;
        });
    } catch (const Failure&) {
        return {};
    }
}

bool ProgrammeGuide::hasProgrammes(const CatalogChannel& channel) const {
    try {
        return engine([&] { return !guideIdOf(channel).isEmpty(); });
    } catch (const Failure&) {
        return false;
    }
}

std::optional<Programme> ProgrammeGuide::onAir(const CatalogChannel& channel, qint64 now) const {
    // The window [now, now+1) returns programmes ending after now and starting by now. The loop
    // then picks the first with start <= now < stop.
    const QList<Programme> programmes = programmesOf(channel, now, now + 1);
    for (const Programme& programme : programmes)
        if (programme.start <= now && now < programme.stop)
            return programme;
    return std::nullopt;
}
