/*
 * Keeps facts about catalog items (logos, channel attributes, stream request headers) and
 * programme guide sources in two tables beside the lists, and reads them back. Every read opens a
 * fresh read-only connection through withReader, which answers with an empty result when the table
 * is missing or the engine or Database throws, so an old catalog simply knows nothing. Writing
 * goes through Writer, which first creates or widens the tables and then prepares three upsert
 * statements that are reused row by row inside the caller's transaction. setLogo and
 * addGuideSource each wrap one Writer call in a connection and transaction of their own.
 * withHeaders joins the stored headers back onto TV and radio row texts when they are played.
 */
#include "catalog/ItemFacts.h"

#include "base/Failure.h"
#include "catalog/CatalogFile.h"
#include "catalog/Database.h"

#include <QHash>
#include <QUrl>
#include <SQLiteCpp/Database.h>
#include <SQLiteCpp/Statement.h>
#include <SQLiteCpp/Transaction.h>

using namespace Qt::StringLiterals;

namespace {

bool isWebAddress(const QString& text) {
    const QUrl url(text, QUrl::StrictMode);
    return text.size() <= 2048 && url.isValid() &&
           (url.scheme() == u"http"_s || url.scheme() == u"https"_s) && !url.host().isEmpty();
}

// NULL reads as the null QString, so absent facts come back empty.
QString textOf(const SQLite::Column& column) {
    return column.isNull() ? QString() : QString::fromUtf8(column.getText());
}

// Whether the facts' table has a column (an older table lacks the later ones).
bool hasColumn(SQLite::Database& db, const char* column) {
    SQLite::Statement has(db, "SELECT 1 FROM pragma_table_info('itemfacts') WHERE name = ?");
    has.bind(1, column);
    return has.executeStep();
}

// The tables, made when missing; a table of an earlier version that knew only logos gains the
// channels' columns.
void prepareTables(SQLite::Database& db) {
    // The primary key on (kind, address) is what the ON CONFLICT clauses of Writer's statements
    // rely on.
    db.exec("CREATE TABLE IF NOT EXISTS itemfacts (kind TEXT NOT NULL, address TEXT NOT NULL, "
            "logo TEXT(2048), PRIMARY KEY (kind, address))");
    // Each column is checked and added on its own, so a table lacking any subset of them catches
    // up; all are declared TEXT, the numeric archive columns included, and readArchiveColumn reads
    // those back with getInt and getDouble.
    for (const char* column :
         {"guide_id", "guide_name", "channel_group", "referer", "user_agent", "catchup", "catchup_source",
          "catchup_days", "catchup_correction", "tvg_shift", "catchup_zone"}) {
        if (!hasColumn(db, column))
            db.exec("ALTER TABLE itemfacts ADD COLUMN " + std::string(column) + " TEXT");
    }
    // added defaults to the Unix time of insertion; the address is the key, so Writer's INSERT OR
    // IGNORE skips a guide already known.
    db.exec("CREATE TABLE IF NOT EXISTS guidesources (address TEXT PRIMARY KEY NOT NULL, "
            "added INTEGER NOT NULL DEFAULT (strftime('%s', 'now')))");
}

// An empty text binds NULL, so empty attributes are stored as NULL; allHeaders' IS NOT NULL filter
// depends on this.
void bindText(SQLite::Statement& statement, int index, const QString& text) {
    if (text.isEmpty())
        statement.bind(index);
    else
        statement.bind(index, text.toStdString());
}

// The archive's columns of a channel's facts (older tables have none of them).
void readArchiveColumn(const std::string& name, const SQLite::Column& column, ChannelAttributes& attributes) {
    // Other names (kind, address, referer, user_agent) fall through untouched; a NULL number reads
    // as 0, matching ChannelAttributes' defaults.
    if (name == "catchup")
        attributes.catchup = textOf(column);
    else if (name == "catchup_source")
        attributes.catchupSource = textOf(column);
    else if (name == "catchup_days")
        attributes.catchupDays = column.isNull() ? 0 : column.getInt();
    else if (name == "catchup_correction")
        attributes.catchupCorrection = column.isNull() ? 0 : column.getDouble();
    else if (name == "tvg_shift")
        attributes.guideShift = column.isNull() ? 0 : column.getDouble();
    else if (name == "catchup_zone")
        attributes.catchupZone = textOf(column);
}

// A channel's facts from a row of itemfacts, by column name (an older table lacks some).
ChannelAttributes attributesOf(SQLite::Statement& row) {
    // Columns are matched by name, not position, because SELECT * returns whatever columns this
    // file's table has; the four plain text facts go through a pointer, the rest to
    // readArchiveColumn.
    ChannelAttributes attributes;
    for (int i = 0; i < row.getColumnCount(); ++i) {
        const std::string name = row.getColumnName(i);
        QString* text = name == "logo"            ? &attributes.logo
                        : name == "guide_id"      ? &attributes.guideId
                        : name == "guide_name"    ? &attributes.guideName
                        : name == "channel_group" ? &attributes.group
                                                  : nullptr;
        if (text)
            *text = textOf(row.getColumn(i));
        else
            readArchiveColumn(name, row.getColumn(i), attributes);
    }
    return attributes;
}

// Result is whatever step returns, so each early exit yields its default: an empty string, list,
// hash or ChannelAttributes.
template <typename Step> auto withReader(const QString& path, const char* table, Step step) {
    using Result = decltype(step(std::declval<SQLite::Database&>()));
    try {
        // This Database is never connected; it only supplies the path and settings for reader(),
        // whose connection closes when db leaves scope.
        Database database(path);
        const std::unique_ptr<SQLite::Database> db = database.reader();
        // A catalog made before any fact was stored has no such table: answer empty rather than
        // let the query fail.
        if (!db->tableExists(table))
            return Result{};
        return step(*db);
    } catch (const SQLite::Exception&) {
        return Result{};
    } catch (const Failure&) {
        return Result{};
    }
}

} // namespace

// Prepared once per Writer so an import's many rows reuse them; preparing needs the tables and
// columns to exist already.
struct ItemFacts::Writer::Statements {
    // channel and headers each upsert only their own columns, so storing a channel's attributes
    // keeps its headers and the other way round; a first insert leaves the other columns NULL.
    explicit Statements(SQLite::Database& db)
        : channel(db,
                  "INSERT INTO itemfacts (kind, address, logo, guide_id, guide_name, channel_group, catchup, "
                  "catchup_source, catchup_days, catchup_correction, tvg_shift, catchup_zone) "
                  "VALUES (?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?) ON CONFLICT (kind, address) DO UPDATE SET "
                  "logo = excluded.logo, guide_id = excluded.guide_id, "
                  "guide_name = excluded.guide_name, channel_group = excluded.channel_group, "
                  "catchup = excluded.catchup, catchup_source = excluded.catchup_source, "
                  "catchup_days = excluded.catchup_days, catchup_correction = excluded.catchup_correction, "
                  "tvg_shift = excluded.tvg_shift, catchup_zone = excluded.catchup_zone"),
          headers(db, "INSERT INTO itemfacts (kind, address, referer, user_agent) VALUES (?, ?, ?, ?) "
                      "ON CONFLICT (kind, address) DO UPDATE SET "
                      "referer = excluded.referer, user_agent = excluded.user_agent"),
          guide(db, "INSERT OR IGNORE INTO guidesources (address) VALUES (?)") {}
    SQLite::Statement channel;
    SQLite::Statement headers;
    SQLite::Statement guide;
};

ItemFacts::Writer::Writer(SQLite::Database& db) {
    // Must come before the statements are prepared: preparing against a missing table or column
    // fails.
    prepareTables(db);
    m_statements = std::make_unique<Statements>(db);
}

ItemFacts::Writer::~Writer() = default;

void ItemFacts::Writer::channel(MediaKind kind, const QString& address, const ChannelAttributes& attributes) {
    SQLite::Statement& store = m_statements->channel;
    // reset makes the statement runnable again after its last exec; clearBindings leaves every
    // parameter NULL until bound anew.
    store.reset();
    store.clearBindings();
    store.bind(1, mediaKindWord(kind));
    store.bind(2, address.toStdString());
    // A logo that is no web address binds NULL, replacing any logo already stored for the item.
    bindText(store, 3, isWebAddress(attributes.logo) ? attributes.logo : QString());
    // Texts are cut to fixed lengths: a 600-character guide id keeps its first 512.
    bindText(store, 4, attributes.guideId.left(512));
    bindText(store, 5, attributes.guideName.left(512));
    bindText(store, 6, attributes.group.left(512));
    bindText(store, 7, attributes.catchup.left(32));
    // A template from the network: no longer than an address may be.
    bindText(store, 8, attributes.catchupSource.left(2048));
    // Numbers are bound as they are, so an unknown archive depth or shift stores 0, not NULL.
    store.bind(9, attributes.catchupDays);
    store.bind(10, attributes.catchupCorrection);
    store.bind(11, attributes.guideShift);
    bindText(store, 12, attributes.catchupZone.left(64));
    store.exec();
}

void ItemFacts::Writer::streamHeaders(MediaKind kind, const QString& address, const StreamHeaders& headers) {
    SQLite::Statement& store = m_statements->headers;
    store.reset();
    store.clearBindings();
    store.bind(1, mediaKindWord(kind));
    store.bind(2, address.toStdString());
    bindText(store, 3, headers.referer.left(2048));
    bindText(store, 4, headers.userAgent.left(512));
    store.exec();
}

// exec returns the rows changed: 1 for a new address, 0 when INSERT OR IGNORE met a known one,
// hence false.
bool ItemFacts::Writer::guideSource(const QString& source) {
    SQLite::Statement& store = m_statements->guide;
    store.reset();
    store.bind(1, source.toStdString());
    return store.exec() > 0;
}

ItemFacts::ItemFacts(QString catalogPath) : m_path(std::move(catalogPath)) {}

// Reads the item's current facts and writes them back with the new logo, because the channel
// upsert replaces every attribute column.
void ItemFacts::setLogo(MediaKind kind, const QString& address, const QString& logo) {
    // A logo that is no web address is dropped silently, with no Failure.
    if (!isWebAddress(logo))
        return;
    // Read through its own reader before the write connection opens.
    ChannelAttributes attributes = channelOf(kind, address);
    attributes.logo = logo;
    Database database(m_path);
    database.connect();
    try {
        // An exception before commit leaves the Transaction to roll back in its destructor, so a
        // failed table change or write is not half kept.
        SQLite::Transaction transaction(database.handle());
        // The Writer also makes or widens the tables, so the first stored logo creates them.
        Writer(database.handle()).channel(kind, address, attributes);
        transaction.commit();
    } catch (const SQLite::Exception& e) {
        throw Failure(QString::fromUtf8(e.what()));
    }
}

QString ItemFacts::logoOf(MediaKind kind, const QString& address) const {
    const QString logo = channelOf(kind, address).logo;
    // Checked again on reading, so a stored value that is no web address is never handed out.
    return isWebAddress(logo) ? logo : QString();
}

ChannelAttributes ItemFacts::channelOf(MediaKind kind, const QString& address) const {
    return withReader(m_path, "itemfacts", [&](SQLite::Database& db) {
        SQLite::Statement find(db, "SELECT * FROM itemfacts WHERE kind = ? AND address = ?");
        find.bind(1, mediaKindWord(kind));
        find.bind(2, address.toStdString());
        // No row means nothing known: default attributes.
        return find.executeStep() ? attributesOf(find) : ChannelAttributes();
    });
}

StreamHeaders ItemFacts::headersOf(MediaKind kind, const QString& address) const {
    return withReader(m_path, "itemfacts", [&](SQLite::Database& db) {
        StreamHeaders headers;
        // An older table has no such columns: it knows no headers.
        if (!hasColumn(db, "user_agent"))
            return headers;
        SQLite::Statement find(db,
                               "SELECT referer, user_agent FROM itemfacts WHERE kind = ? AND address = ?");
        find.bind(1, mediaKindWord(kind));
        find.bind(2, address.toStdString());
        // The primary key allows at most one row, so one step suffices.
        if (find.executeStep())
            headers = {textOf(find.getColumn(0)), textOf(find.getColumn(1))};
        return headers;
    });
}

QHash<QString, StreamHeaders> ItemFacts::allHeaders(MediaKind kind) const {
    return withReader(m_path, "itemfacts", [&](SQLite::Database& db) {
        QHash<QString, StreamHeaders> all;
        if (!hasColumn(db, "user_agent"))
            return all;
        // Only rows with some header are loaded, so the hash holds just the streams that need
        // them.
        SQLite::Statement find(db, "SELECT address, referer, user_agent FROM itemfacts WHERE kind = ? AND "
                                   "(referer IS NOT NULL OR user_agent IS NOT NULL)");
        find.bind(1, mediaKindWord(kind));
        while (find.executeStep())
            all.insert(textOf(find.getColumn(0)), {textOf(find.getColumn(1)), textOf(find.getColumn(2))});
        return all;
    });
}

QString ItemFacts::playedRow(MediaKind kind, const QString& rowText) const {
    // Each call opens its own reader; playedRows avoids that for whole lists.
    return withHeaders(kind, rowText, [&](const QString& address) { return headersOf(kind, address); });
}

QStringList ItemFacts::playedRows(MediaKind kind, const QStringList& rowTexts) const {
    // One read of all headers instead of a connection per row; a stream not in the hash gets empty
    // headers through value().
    const QHash<QString, StreamHeaders> kept = allHeaders(kind);
    const auto headersOf = [&](const QString& stream) { return kept.value(stream); };
    QStringList played;
    played.reserve(rowTexts.size());
    for (const QString& text : rowTexts)
        played << withHeaders(kind, text, headersOf);
    return played;
}

QString ItemFacts::withHeaders(MediaKind kind, const QString& rowText,
                               const std::function<StreamHeaders(const QString&)>& headersOf) {
    if (kind == MediaKind::Radio) {
        // The trimmed text is split into the station's address and any headers the row already
        // carries.
        const HeadedAddress station = HeadedAddress::split(rowText.trimmed());
        if (!station.headers.isEmpty())
            return rowText; // a row of an older import carries its headers itself
        const StreamHeaders headers = headersOf(station.address);
        // Without stored headers the original rowText, untrimmed, comes back unchanged.
        return headers.isEmpty() ? rowText : HeadedAddress::join(station.address, headers);
    }
    if (kind == MediaKind::Tv) {
        // An empty address means no stream could be found in the fragment, so there is nothing to
        // look up.
        const HeadedAddress channel = CatalogFile::streamOfTvFragment(rowText);
        if (channel.address.isEmpty() || !channel.headers.isEmpty())
            return rowText;
        const StreamHeaders headers = headersOf(channel.address);
        return headers.isEmpty() ? rowText : CatalogFile::tvFragment(channel.address, headers);
    }
    // Video rows are played as they are.
    return rowText;
}

QList<CatalogChannel> ItemFacts::tvChannels() const {
    QList<CatalogChannel> channels;
    // Channels keep the list's order and titles; each address is the stream inside its fragment,
    // the key itemfacts uses for TV rows.
    for (const CatalogRow& row : CatalogFile(m_path).rows(MediaKind::Tv)) {
        CatalogChannel channel{row.title, CatalogFile::addressOfTvFragment(row.address), {}};
        channels.append(channel);
    }
    // All TV facts are read in one pass and joined by address; a channel without facts gets
    // default attributes through value().
    const QHash<QString, ChannelAttributes> known =
        withReader(m_path, "itemfacts", [&](SQLite::Database& db) {
            QHash<QString, ChannelAttributes> facts;
            SQLite::Statement all(db, "SELECT * FROM itemfacts WHERE kind = 'tv'");
            while (all.executeStep())
                facts.insert(textOf(all.getColumn("address")), attributesOf(all));
            return facts;
        });
    for (CatalogChannel& channel : channels)
        channel.attributes = known.value(channel.address);
    return channels;
}

QStringList ItemFacts::guideSources() const {
    return withReader(m_path, "guidesources", [](SQLite::Database& db) {
        QStringList sources;
        // Ordered by rowid, which new rows normally get in increasing order, so the oldest comes
        // first.
        SQLite::Statement all(db, "SELECT address FROM guidesources ORDER BY rowid");
        while (all.executeStep())
            sources.append(textOf(all.getColumn(0)));
        return sources;
    });
}

bool ItemFacts::addGuideSource(const QString& source) {
    // A connection and transaction of its own, as in setLogo; connect throws Failure when the file
    // cannot be opened.
    Database database(m_path);
    database.connect();
    try {
        SQLite::Transaction transaction(database.handle());
        // The Writer makes the tables first when they are missing, so a guide can be added to an
        // old catalog.
        const bool added = Writer(database.handle()).guideSource(source);
        transaction.commit();
        return added;
    } catch (const SQLite::Exception& e) {
        throw Failure(QString::fromUtf8(e.what()));
    }
}
