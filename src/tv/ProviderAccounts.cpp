/*
 * Imports an account of a panel (XtreamPanel) into the catalog's TV, radio and video lists.
 * providerrows marks which rows came from which account, so a later import or removal touches
 * exactly those rows. store() first checks the login and gets the categories and both stream lists
 * to disk. Then, in one transaction, takeRows() deletes the old rows and RowWriter writes the new
 * ones with their marks. followFavorites() moves favorites to the new row of the same stream id,
 * and keepAccount() swaps the account's guide source. remove() goes through the same takeRows()
 * and followFavorites() path, and the timeshift form is read and set through a TV row's mark.
 */
#include "tv/ProviderAccounts.h"

#include "base/Failure.h"
#include "catalog/CatalogFile.h"
#include "catalog/CatalogSchema.h"
#include "catalog/CatalogSteps.h"
#include "catalog/Database.h"
#include "catalog/ItemFacts.h"
#include "tv/XtreamPanel.h"

#include <QDateTime>
#include <QHash>
#include <QJsonArray>
#include <QSet>
#include <SQLiteCpp/Database.h>
#include <SQLiteCpp/Statement.h>
#include <SQLiteCpp/Transaction.h>

using namespace Qt::StringLiterals;

namespace {

// Creates the account table (one row per name) and the mark table (one row per imported list row)
// only when they are missing.
void prepareTables(SQLite::Database& db) {
    db.exec(
        "CREATE TABLE IF NOT EXISTS provideraccounts (name TEXT PRIMARY KEY NOT NULL, server TEXT NOT NULL, "
        "user TEXT NOT NULL, zone TEXT, guide TEXT, timeshift TEXT)");
    db.exec("CREATE TABLE IF NOT EXISTS providerrows (account TEXT NOT NULL, kind TEXT NOT NULL, "
            "stream TEXT NOT NULL, address TEXT NOT NULL)");
    db.exec("CREATE INDEX IF NOT EXISTS providerrows_account ON providerrows (account)");
}

// A word matching none of the three kinds is read as Tv.
MediaKind kindOfWord(const QString& word) {
    for (const MediaKind kind : {MediaKind::Video, MediaKind::Tv, MediaKind::Radio})
        if (word == QLatin1StringView(mediaKindWord(kind)))
            return kind;
    return MediaKind::Tv;
}

// Panels may send ids as strings or numbers; 1234 and "1234" both become "1234". Any other JSON
// type gives an empty string, which the readers treat as a missing id.
QString text(const QJsonValue& value) {
    return value.isString()   ? value.toString()
           : value.isDouble() ? QString::number(value.toInteger())
                              : QString();
}

// A kind's rows of the account before the change: address → stream id.
using Rows = QHash<QString, QString>;

// One per kind, indexed by the kind's numeric value. rows.at() throws for a kind whose value falls
// outside the array.
struct KindRows {
    Rows before;
    QSet<QString> followed;        // the stream ids of `before`, whose favorites may follow them
    QHash<QString, QString> after; // of those, stream id → new address
};

// Deletes the account's rows of the lists and its marks; what they were, per kind.
std::array<KindRows, 3> takeRows(SQLite::Database& db, const QString& account) {
    std::array<KindRows, 3> rows;
    SQLite::Statement marks(db, "SELECT kind, stream, address FROM providerrows WHERE account = ?");
    marks.bind(1, account.toStdString());
    while (marks.executeStep()) {
        const MediaKind kind = kindOfWord(CatalogSteps::fromColumn(marks.getColumn(0)));
        KindRows& kindRows = rows.at(static_cast<size_t>(kind));
        const QString stream = CatalogSteps::fromColumn(marks.getColumn(1));
        // Keyed by address: if two marks share an address, the later stream id replaces the
        // earlier.
        kindRows.before.insert(CatalogSteps::fromColumn(marks.getColumn(2)), stream);
        kindRows.followed.insert(stream);
    }
    // For each kind, removes every list row whose address matches one of the account's marked
    // addresses.
    for (const MediaKind kind : {MediaKind::Video, MediaKind::Tv, MediaKind::Radio}) {
        const ListTable& list = CatalogSchema::catalogList(kind);
        SQLite::Statement drop(db,
                               "DELETE FROM " + std::string(list.name) + " WHERE " + list.address + " = ?");
        for (const QString& address : rows.at(static_cast<size_t>(kind)).before.keys()) {
            drop.bind(1, address.toStdString());
            drop.exec();
            drop.reset();
        }
    }
    // The account's old marks go; RowWriter writes new ones for the rows it adds.
    SQLite::Statement forget(db, "DELETE FROM providerrows WHERE account = ?");
    forget.bind(1, account.toStdString());
    forget.exec();
    return rows;
}

// Favorites of the account's old rows: moved to the new row of the same stream, or removed.
void followFavorites(SQLite::Database& db, const std::array<KindRows, 3>& rows) {
    for (const MediaKind kind : {MediaKind::Video, MediaKind::Tv, MediaKind::Radio}) {
        const KindRows& kindRows = rows.at(static_cast<size_t>(kind));
        const ListTable& favorites = CatalogSchema::favoriteList(kind);
        SQLite::Statement move(db, "UPDATE " + std::string(favorites.name) + " SET " + favorites.address +
                                       " = ? WHERE " + favorites.address + " = ?");
        SQLite::Statement drop(db, "DELETE FROM " + std::string(favorites.name) + " WHERE " +
                                       favorites.address + " = ?");
        // For each old address: if its stream id came back, favorites move to the new address,
        // otherwise they are deleted. With A for stream 7 and B for stream 8, if the import gives
        // 7 at C, A becomes C and B is deleted.
        for (auto it = kindRows.before.cbegin(); it != kindRows.before.cend(); ++it) {
            const QString now = kindRows.after.value(it.value());
            SQLite::Statement& change = now.isEmpty() ? drop : move;
            int at = 1;
            // The move statement takes the new address first, so the old address shifts to
            // parameter 2; drop takes it as parameter 1.
            if (!now.isEmpty())
                change.bind(at++, now.toStdString());
            change.bind(at, it.key().toStdString());
            change.exec();
            change.reset();
        }
    }
}

// Writes one kind's rows as the panel's answer gives them.
class RowWriter {
public:
    RowWriter(SQLite::Database& db, ItemFacts::Writer& facts, const QString& account,
              std::array<KindRows, 3>& rows)
        : m_facts(facts), m_rows(rows), m_account(account.toStdString()),
          m_mark(db, "INSERT INTO providerrows (account, kind, stream, address) VALUES (?, ?, ?, ?)") {
        // Inserts are pushed in the order Video, Tv, Radio, so add() finds them by the same kind
        // index as the rows array.
        for (const MediaKind kind : {MediaKind::Video, MediaKind::Tv, MediaKind::Radio}) {
            const ListTable& list = CatalogSchema::catalogList(kind);
            m_insert.emplace_back(db, "INSERT INTO " + std::string(list.name) + " (" + list.title + ", " +
                                          list.address + ") VALUES (?, ?)");
        }
    }

    void add(MediaKind kind, const QString& streamId, const QString& title, const QString& stream,
             const ChannelAttributes& attributes, const StreamHeaders& headers) {
        // TV rows store the stream's tvFragment; radio and video store the stream itself. Marks
        // and favorites follow the same row form.
        const QString row = kind == MediaKind::Tv ? CatalogFile::tvFragment(stream) : stream;
        // An over-long row is skipped entirely: no list row and no mark. A favorite on that
        // stream's old row is then deleted by followFavorites().
        if (row.size() > CatalogSchema::addressLength)
            return;
        SQLite::Statement& insert = m_insert.at(static_cast<size_t>(kind));
        // Titles are cut to the list's title length; addresses are never cut, only rejected.
        insert.bind(1, title.left(CatalogSchema::titleLength).toStdString());
        insert.bind(2, row.toStdString());
        insert.exec();
        insert.reset();
        m_mark.bind(1, m_account);
        m_mark.bind(2, mediaKindWord(kind));
        m_mark.bind(3, streamId.toStdString());
        m_mark.bind(4, row.toStdString());
        m_mark.exec();
        m_mark.reset();
        // Facts are keyed by the full stream address, not the row form; headers are written for
        // every row, attributes only when there are any.
        if (!attributes.isEmpty())
            m_facts.channel(kind, stream, attributes);
        m_facts.streamHeaders(kind, stream, headers);
        // Only streams that had a row before are recorded. A stream id given twice keeps its last
        // row.
        if (KindRows& kindRows = m_rows.at(static_cast<size_t>(kind)); kindRows.followed.contains(streamId))
            kindRows.after.insert(streamId, row);
    }

private:
    ItemFacts::Writer& m_facts;
    std::array<KindRows, 3>& m_rows;
    std::string m_account;
    SQLite::Statement m_mark;
    std::vector<SQLite::Statement> m_insert;
};

// What the rows of an account are read with.
struct Reading {
    XtreamPanel& panel;
    QString liveFile; // the answers, on disk already
    QString filmFile;
    const QHash<QString, QString>& categories; // id → name
    const XtreamLogin& login;
    StreamHeaders headers;
    // `counted` goes to readFetched() and adds what it reports to the total that progress uses;
    // `step` runs once per written row.
    std::function<void(qint64)> counted;
    std::function<void()> step;
};

void storeLive(const Reading& reading, RowWriter& writer, ProviderAccounts::Counts& counts) {
    const XtreamAccount& account = reading.panel.account();
    reading.panel.readFetched(reading.liveFile, reading.counted, [&](const QJsonObject& stream) {
        const QString id = text(stream.value(u"stream_id"_s));
        if (id.isEmpty())
            return;
        // A stream is radio only when its stream_type says so; everything else is filed as TV.
        const bool radio = stream.value(u"stream_type"_s).toString() == u"radio_streams"_s;
        ChannelAttributes attributes;
        attributes.logo = stream.value(u"stream_icon"_s).toString();
        attributes.guideId = stream.value(u"epg_channel_id"_s).toString();
        attributes.group = reading.categories.value(text(stream.value(u"category_id"_s)));
        // Archive settings apply only to TV with tv_archive "1". The day count is at least 1, so a
        // missing or "0" duration gives 1 and "7" gives 7.
        if (!radio && text(stream.value(u"tv_archive"_s)) == u"1"_s) {
            attributes.catchup = u"xc"_s;
            attributes.catchupDays = qMax(1, text(stream.value(u"tv_archive_duration"_s)).toInt());
            attributes.catchupZone = reading.login.zone;
        }
        writer.add(radio ? MediaKind::Radio : MediaKind::Tv, id, stream.value(u"name"_s).toString(),
                   account.live(id, reading.login.hls), attributes, reading.headers);
        // Increments whichever counter matches the kind just written.
        ++(radio ? counts.stations : counts.channels);
        reading.step();
    });
}

void storeFilms(const Reading& reading, RowWriter& writer, ProviderAccounts::Counts& counts) {
    const XtreamAccount& account = reading.panel.account();
    reading.panel.readFetched(reading.filmFile, reading.counted, [&](const QJsonObject& film) {
        const QString id = text(film.value(u"stream_id"_s));
        if (id.isEmpty())
            return;
        ChannelAttributes attributes;
        attributes.logo = film.value(u"stream_icon"_s).toString();
        // The film's address is built from its id and its container extension.
        writer.add(MediaKind::Video, id, film.value(u"name"_s).toString(),
                   account.movie(id, film.value(u"container_extension"_s).toString()), attributes,
                   reading.headers);
        ++counts.films;
        reading.step();
    });
}

// The account itself, and its guide instead of the one it had.
void keepAccount(SQLite::Database& db, ItemFacts::Writer& facts, const XtreamAccount& account,
                 const XtreamLogin& login) {
    // The account's previous guide address is removed first, so a changed guide address leaves no
    // stale source; an unchanged one is removed and added again.
    SQLite::Statement old(db, "SELECT guide FROM provideraccounts WHERE name = ?");
    old.bind(1, account.name.toStdString());
    if (old.executeStep()) {
        SQLite::Statement drop(db, "DELETE FROM guidesources WHERE address = ?");
        drop.bind(1, old.getColumn(0).getString());
        drop.exec();
    }
    facts.guideSource(account.guide());
    // INSERT OR REPLACE rewrites the whole row. Because timeshift is not listed, a re-import
    // leaves it NULL, which timeshiftFormOf() reads as Unknown.
    SQLite::Statement keep(db, "INSERT OR REPLACE INTO provideraccounts (name, server, user, zone, guide) "
                               "VALUES (?, ?, ?, ?, ?)");
    keep.bind(1, account.name.toStdString());
    keep.bind(2, account.server.toStdString());
    keep.bind(3, account.user.toStdString());
    keep.bind(4, login.zone.toStdString());
    keep.bind(5, account.guide().toStdString());
    keep.exec();
}

} // namespace

QString ProviderAccounts::Counts::line() const {
    return u"Добавлено: каналов %1, радиостанций %2, фильмов %3."_s.arg(channels).arg(stations).arg(films);
}

ProviderAccounts::ProviderAccounts(QString catalogPath) : m_path(std::move(catalogPath)) {}

// An old catalog without the table gives an empty list; accounts come sorted by name.
QList<ProviderAccounts::Stored> ProviderAccounts::list() const {
    Database database(m_path);
    const std::unique_ptr<SQLite::Database> db = database.reader();
    return CatalogSteps::engine([&] {
        QList<Stored> accounts;
        if (!db->tableExists("provideraccounts"))
            return accounts;
        SQLite::Statement all(*db, "SELECT name, server, user, zone FROM provideraccounts ORDER BY name");
        while (all.executeStep())
            accounts.append(
                {CatalogSteps::fromColumn(all.getColumn(0)), CatalogSteps::fromColumn(all.getColumn(1)),
                 CatalogSteps::fromColumn(all.getColumn(2)), CatalogSteps::fromColumn(all.getColumn(3))});
        return accounts;
    });
}

// A linear search over list(), reading the whole table for one name.
std::optional<ProviderAccounts::Stored> ProviderAccounts::find(const QString& name) const {
    for (const Stored& account : list())
        if (account.name == name)
            return account;
    return std::nullopt;
}

ProviderAccounts::Counts ProviderAccounts::store(XtreamPanel& panel, bool fresh, const Progress& progress) {
    const XtreamAccount& account = panel.account();
    // The login is checked at the current time. An account that is not Active fails with its own
    // line before anything is fetched or written.
    const XtreamLogin login = panel.login(QDateTime::currentSecsSinceEpoch());
    if (login.state != XtreamLogin::State::Active)
        throw Failure(login.line());
    QHash<QString, QString> categories;
    // Category id → name, used as each live stream's group.
    panel.forEach(u"get_live_categories"_s, fresh, {}, [&](const QJsonObject& category) {
        categories.insert(text(category.value(u"category_id"_s)),
                          category.value(u"category_name"_s).toString());
    });
    // Both big answers are on disk before the catalog is touched: the transaction is as short as
    // the writing, and a panel that fails halfway changes nothing.
    const QString liveFile = panel.fetch(u"get_live_streams"_s, fresh);
    const QString filmFile = panel.fetch(u"get_vod_streams"_s, fresh);
    qint64 total = 0;
    const auto counted = [&](qint64 count) { total += count; };
    Counts counts;
    qint64 done = 0;
    // Progress is reported every 2000 rows, at 2000, 4000 and so on. total may still grow while
    // the lists are being read.
    const auto step = [&] {
        if (progress && ++done % 2000 == 0)
            progress(done, total);
    };
    Database database(m_path);
    database.connect();
    SQLite::Database& db = database.handle();
    CatalogSteps::engine([&] {
        // The tables are created before the transaction begins, so they exist even if the import
        // is rolled back.
        prepareTables(db);
        SQLite::Transaction transaction(db);
        // Old rows are taken before any new ones are written, so new rows at the same addresses
        // are not deleted afterwards.
        std::array<KindRows, 3> rows = takeRows(db, account.name);
        ItemFacts::Writer facts(db);
        RowWriter writer(db, facts, account.name, rows);
        const Reading reading{panel,   liveFile, filmFile, categories, login, {{}, panel.userAgent()},
                              counted, step};
        storeLive(reading, writer, counts);
        storeFilms(reading, writer, counts);
        // This must follow both writers, because `after` is filled only while rows are added.
        followFavorites(db, rows);
        keepAccount(db, facts, account, login);
        // Any exception before this point rolls back everything, including the deletions, so the
        // catalog keeps the account as it was.
        transaction.commit();
        return 0;
    });
    if (progress)
        progress(total, total);
    return counts;
}

bool ProviderAccounts::remove(const QString& name) {
    Database database(m_path);
    database.connect();
    SQLite::Database& db = database.handle();
    return CatalogSteps::engine([&] {
        // Returns false when there is no account table or no account of that name; nothing changes
        // then.
        if (!db.tableExists("provideraccounts"))
            return false;
        SQLite::Transaction transaction(db);
        SQLite::Statement guide(db, "SELECT guide FROM provideraccounts WHERE name = ?");
        guide.bind(1, name.toStdString());
        if (!guide.executeStep())
            return false;
        const std::string guideAddress = guide.getColumn(0).getString();
        // No new rows are written, so `after` is empty and every favorite of the account's rows is
        // deleted.
        followFavorites(db, takeRows(db, name));
        // The guide table may be missing in this catalog, so its guide entry is dropped only when
        // it exists.
        if (db.tableExists("guidesources")) {
            SQLite::Statement drop(db, "DELETE FROM guidesources WHERE address = ?");
            drop.bind(1, guideAddress);
            drop.exec();
        }
        SQLite::Statement forget(db, "DELETE FROM provideraccounts WHERE name = ?");
        forget.bind(1, name.toStdString());
        forget.exec();
        transaction.commit();
        return true;
    });
}

ProviderAccounts::TimeshiftForm ProviderAccounts::timeshiftFormOf(const QString& stream) const {
    try {
        Database database(m_path);
        const std::unique_ptr<SQLite::Database> db = database.reader();
        if (!db->tableExists("provideraccounts"))
            return TimeshiftForm::None;
        SQLite::Statement form(*db,
                               "SELECT a.timeshift FROM providerrows r JOIN provideraccounts a ON a.name = "
                               "r.account WHERE r.kind = ? AND r.address = ?");
        form.bind(1, mediaKindWord(MediaKind::Tv));
        // The mark holds the TV row form, so the stream is looked up by its tvFragment.
        form.bind(2, CatalogFile::tvFragment(stream).toStdString());
        if (!form.executeStep())
            return TimeshiftForm::None;
        const QString kept = CatalogSteps::fromColumn(form.getColumn(0));
        // "legacy" and "path" map to their forms. Any other stored text, including NULL from a
        // re-import, gives Unknown; a stream with no mark gives None.
        return kept == u"legacy"_s ? TimeshiftForm::Legacy
               : kept == u"path"_s ? TimeshiftForm::Path
                                   : TimeshiftForm::Unknown;
    } catch (const SQLite::Exception&) {
        return TimeshiftForm::None;
    } catch (const Failure&) {
        return TimeshiftForm::None;
    }
}

void ProviderAccounts::setTimeshiftForm(const QString& stream, TimeshiftForm form) {
    Database database(m_path);
    database.connect();
    SQLite::Database& db = database.handle();
    CatalogSteps::engine([&] {
        if (!db.tableExists("provideraccounts"))
            return 0;
        SQLite::Transaction transaction(db);
        SQLite::Statement account(db, "SELECT account FROM providerrows WHERE kind = ? AND address = ?");
        account.bind(1, mediaKindWord(MediaKind::Tv));
        account.bind(2, CatalogFile::tvFragment(stream).toStdString());
        // A stream that no account imported changes nothing.
        if (!account.executeStep())
            return 0;
        const std::string name = account.getColumn(0).getString();
        SQLite::Statement keep(db, "UPDATE provideraccounts SET timeshift = ? WHERE name = ?");
        // Forms other than Legacy and Path are stored as empty text, which is read back as
        // Unknown.
        keep.bind(1, form == TimeshiftForm::Legacy ? "legacy" : form == TimeshiftForm::Path ? "path" : "");
        keep.bind(2, name);
        keep.exec();
        if (form == TimeshiftForm::Legacy && db.tableExists("itemfacts")) {
            // The facts are kept by stream, the marks by row: each of the account's channels.
            SQLite::Statement rows(db, "SELECT address FROM providerrows WHERE account = ? AND kind = ?");
            rows.bind(1, name);
            rows.bind(2, mediaKindWord(MediaKind::Tv));
            SQLite::Statement turn(
                db, "UPDATE itemfacts SET catchup = 'xc-legacy' WHERE kind = ? AND address = ? "
                    "AND catchup = 'xc'");
            while (rows.executeStep()) {
                turn.bind(1, mediaKindWord(MediaKind::Tv));
                turn.bind(2, CatalogFile::addressOfTvFragment(CatalogSteps::fromColumn(rows.getColumn(0)))
                                 .toStdString());
                turn.exec();
                turn.reset();
            }
        }
        transaction.commit();
        return 0;
    });
}
