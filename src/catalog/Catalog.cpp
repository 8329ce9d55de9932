#include "catalog/Catalog.h"

#include "base/Dialogs.h"
#include "base/ErrorText.h"
#include "base/Failure.h"
#include "catalog/CaseFolding.h"
#include "catalog/CatalogSchema.h"

#include <QFileInfo>
#include <QSocketNotifier>
#include <SQLiteCpp/Database.h>
#include <sqlite3.h>
#include <sys/eventfd.h>
#include <unistd.h>

#include <algorithm>
#include <array>
#include <chrono>
#include <cstdint>
#include <future>
#include <memory>
#include <string>

using namespace Qt::StringLiterals;

namespace {
// A list's fields as its table names them, with the caption its grid shows.
QueryFields fieldsOf(size_t list, const QString& caption) {
    const ListTable& table = CatalogSchema::lists.at(list);
    return {QString::fromLatin1(CatalogSchema::key), QString::fromLatin1(table.title),
            QString::fromLatin1(table.address), caption};
}

QString tableOf(size_t list) {
    return QString::fromLatin1(CatalogSchema::lists.at(list).name);
}

QStringList startStatement(const Query& query) {
    return {u"SELECT*"_s, u"FROM "_s + query.table()};
}

} // namespace

Catalog::Catalog(const QString& databasePath, QObject* parent)
    // The queries' names are the ones their failures carry ("ADOQuery1: …").
    : QObject(parent), database(databasePath),
      videos(u"ADOQuery1"_s, database, tableOf(0), fieldsOf(0, u"Видео"_s), this),
      channels(u"ADOQuery2"_s, database, tableOf(1), fieldsOf(1, u"Телевидение"_s), this),
      stations(u"ADOQuery3"_s, database, tableOf(2), fieldsOf(2, u"Радиостанции"_s), this),
      favoriteVideos(u"FavoriteVideoQuery"_s, database, tableOf(3), fieldsOf(3, u"Видео"_s), this),
      favoriteChannels(u"FavoriteTVQuery"_s, database, tableOf(4), fieldsOf(4, u"Телевидение"_s), this),
      favoriteStations(u"FavoriteRadioQuery"_s, database, tableOf(5), fieldsOf(5, u"Радиостанции"_s), this) {
    for (Query* query :
         {&videos, &channels, &stations, &favoriteVideos, &favoriteChannels, &favoriteStations})
        query->setSql(startStatement(*query));
    m_path = databasePath;
}

Catalog::~Catalog() {
    for (auto& count : m_counts) {
        if (count.valid())
            count.wait();
    }
    for (auto& reader : m_readers) {
        if (reader.valid())
            reader.wait();
    }
    m_restNotifier.reset();
    if (m_restDone >= 0)
        ::close(m_restDone);
}

Query& Catalog::listAt(size_t index) {
    return index < 3 ? list(MediaKind(index)) : favorites(MediaKind(index - 3));
}

void Catalog::startCounting() {
    for (size_t kind = 0; kind < 3; ++kind) {
        const QByteArray tables[] = {list(MediaKind(kind)).table().toUtf8(),
                                     favorites(MediaKind(kind)).table().toUtf8()};
        m_counts[kind] = std::async(std::launch::async, [this, tables] {
            Counts counts;
            try {
                counts.connection = database.reader();
            } catch (const Failure&) {
                return counts;
            }
            sqlite3* const db = counts.connection->getHandle();
            counts.version = Database::dataVersion(db).value_or(-1);
            for (size_t i = 0; i < 2; ++i) {
                // Every row of "SELECT* FROM table", counted without reading them.
                const QByteArray count = "SELECT count(*) FROM " + tables[i];
                if (const std::optional<qint64> rows = Database::readInteger(db, count.constData()))
                    counts.rows[i] = static_cast<int>(*rows);
            }
            return counts;
        });
    }
}

bool Catalog::listenForRest() {
    if (m_restNotifier)
        return true;
    m_restDone = ::eventfd(0, EFD_CLOEXEC | EFD_NONBLOCK);
    if (m_restDone < 0)
        return false;
    m_restNotifier = std::make_unique<QSocketNotifier>(m_restDone, QSocketNotifier::Read);
    connect(m_restNotifier.get(), &QSocketNotifier::activated, this, [this] {
        std::uint64_t count = 0;
        [[maybe_unused]] const auto got = ::read(m_restDone, &count, sizeof count);
        const bool ready = std::all_of(m_rest.begin(), m_rest.end(), [](const auto& rest) {
            return !rest.valid() || rest.wait_for(std::chrono::seconds(0)) == std::future_status::ready;
        });
        if (ready && !listsComplete())
            emit restRead();
    });
    return true;
}

bool Catalog::readRest() {
    // Without a way to be told, the rows are read when they are needed.
    if (!listenForRest())
        return false;
    // A list's texts take at most the file's size: room for them is set aside at once (memory the
    // system only gives when it is written, the rest handed back after the read) instead of being
    // copied on every growth.
    const qsizetype textRoom = std::min<qint64>(QFileInfo(m_path).size(), qint64(256) << 20);
    for (size_t i = 0; i < 6; ++i) {
        const Query& query = listAt(i);
        if (!query.awaitsRows() || m_rest[i].valid())
            continue;
        const auto rows = std::size_t(query.rowCount());
        auto result = std::make_shared<std::promise<std::optional<Query::Snapshot>>>();
        m_rest[i] = result->get_future();
        m_readers[i] = std::async(std::launch::async, [this, &query, rows, textRoom, result] {
            std::optional<Query::Snapshot> read;
            try {
                const std::unique_ptr<SQLite::Database> connection = database.reader();
                read = QuerySnapshot::read(connection->getHandle(), Query::joinedLines(startStatement(query)),
                                           {}, query.name(), query.fields(), rows, textRoom);
            } catch (const Failure&) {
                // The statement runs again when the rows are needed, and reports it.
            }
            // Given before telling: the last to tell finds every list read.
            result->set_value(std::move(read));
            // A plain write: the main thread hears of it through its notifier.
            const std::uint64_t one = 1;
            [[maybe_unused]] const auto written = ::write(m_restDone, &one, sizeof one);
        });
    }
    return true;
}

void Catalog::open(Dialogs& dialogs) {
    m_dialogs = &dialogs;
    if (!m_counts[0].valid())
        startCounting();
    reportingFailures(dialogs, [this] { database.connect(); });
    m_openedVersion = database.fileVersion();
    // The counts, where nothing was committed to the file since they were taken.
    std::array<std::optional<int>, 6> counts;
    for (size_t kind = 0; kind < 3; ++kind) {
        Counts counted = m_counts[kind].get();
        if (counted.connection && counted.version >= 0 &&
            Database::dataVersion(counted.connection->getHandle()) == counted.version) {
            counts[kind] = counted.rows[0];
            counts[kind + 3] = counted.rows[1];
        }
    }
    // The first rows of every list, in order, each failure in its box; one row more than is shown
    // tells whether the list goes on.
    const auto firstRows = static_cast<std::size_t>(std::max(1, m_firstRows));
    bool readWhole = false;
    for (size_t i = 0; i < 6; ++i) {
        Query* const query = &listAt(i);
        query->close();
        reportingFailures(dialogs, [&] {
            Query::Snapshot first = query->fetchFirst(firstRows + 1);
            if (first.rows.size() <= firstRows) {
                query->apply(std::move(first));
            } else if (m_openedVersion && counts[i] && std::size_t(*counts[i]) > firstRows) {
                first.rows.pop_back();
                query->applyFirstRows(std::move(first), *counts[i], [this] { completeLists(); });
            } else {
                query->open(); // not counted: read here, as always
                readWhole = true;
            }
        });
    }
    // Only a whole list left much to give back (the others wait for completeLists()).
    if (readWhole)
        database.releaseCaches();
}

bool Catalog::listsComplete() const {
    const Query* const lists[] = {&videos,         &channels,         &stations,
                                  &favoriteVideos, &favoriteChannels, &favoriteStations};
    return std::none_of(std::begin(lists), std::end(lists),
                        [](const Query* query) { return query->awaitsRows(); }) &&
           std::none_of(m_rest.begin(), m_rest.end(), [](const auto& rest) { return rest.valid(); });
}

void Catalog::completeLists() {
    if (listsComplete())
        return;
    static_cast<void>(readRest()); // those not being read yet (or read here, as open() would)
    std::array<std::optional<Query::Snapshot>, 6> rest;
    for (size_t i = 0; i < 6; ++i) {
        if (m_rest[i].valid())
            rest[i] = m_rest[i].get();
    }
    // Read after the first rows, on other connections: when nothing was committed to the file
    // since, they are what the statements would read now.
    const bool unchanged = m_openedVersion && database.fileVersion() == m_openedVersion;
    for (size_t i = 0; i < 6; ++i) {
        Query* const query = &listAt(i);
        if (!query->awaitsRows())
            continue;
        if (unchanged && rest[i])
            query->restRows(std::move(*rest[i]));
        else
            reportingFailures(*m_dialogs, [query] { query->open(); });
    }
    database.releaseCaches();
}

void Catalog::bindHolder(TextHolder& holder, Query& query, const QString& field, QObject* context) {
    QObject::connect(&query, &Query::dataChange, context,
                     [&holder, &query, field] { holder.bind(query.currentText(field)); });
    QObject::connect(&query, &Query::closed, context, [&holder] { holder.bind({}); });
    holder.bind(query.currentText(field));
}

void Catalog::bindCurrentItems(CurrentItems& items, QObject* context) {
    const auto bind = [context](TextHolder& holder, Query& query, bool address) {
        bindHolder(holder, query, address ? query.fields().address : query.fields().title, context);
    };
    bind(items.videoTitle, videos, false);
    bind(items.videoPage, videos, true);
    bind(items.channelTitle, channels, false);
    bind(items.channelFragment, channels, true);
    bind(items.channelLink, channels, true);
    bind(items.stationTitle, stations, false);
    bind(items.stationAddress, stations, true);
}

void Catalog::bindFavoriteItems(FavoriteItems& items, QObject* context) {
    const auto bind = [context](TextHolder& holder, Query& query, bool address) {
        bindHolder(holder, query, address ? query.fields().address : query.fields().title, context);
    };
    bind(items.videoTitle, favoriteVideos, false);
    bind(items.videoAddress, favoriteVideos, true);
    bind(items.channelTitle, favoriteChannels, false);
    bind(items.channelAddress, favoriteChannels, true);
    bind(items.stationTitle, favoriteStations, false);
    bind(items.stationAddress, favoriteStations, true);
}

Query& Catalog::list(MediaKind kind) {
    Query* const lists[] = {&videos, &channels, &stations};
    return *lists[static_cast<int>(kind)];
}

Query& Catalog::favorites(MediaKind kind) {
    Query* const lists[] = {&favoriteVideos, &favoriteChannels, &favoriteStations};
    return *lists[static_cast<int>(kind)];
}

QStringList Catalog::searchStatement(const Query& query) {
    // The typed text travels as a parameter: a quote in it is just a character.
    return {u"SELECT*"_s, u"FROM "_s + query.table(),
            u"WHERE "_s + query.fields().title + u" LIKE '%' || ? || '%'"_s};
}

namespace {
// A longer text may exceed the engine's LIKE pattern limit, which only the statement can report.
constexpr qsizetype longestTextInMemory = 1000;

// The folded search text when memory can answer for the statement: no wildcard, no NUL (the
// statement would cut the pattern there), no U+FFFD (the engine and our fold may read a malformed
// title's bytes as a different number of them).
std::optional<std::string> foldedPlainText(const QString& text) {
    const QByteArray utf8 = text.toUtf8();
    if (utf8.size() > longestTextInMemory || utf8.contains('%') || utf8.contains('_') ||
        utf8.contains('\0') || text.contains(QChar::ReplacementCharacter))
        return std::nullopt;
    std::string folded(3 * std::size_t(utf8.size()), '\0');
    const auto* bytes = reinterpret_cast<const unsigned char*>(utf8.constData());
    folded.resize(std::size_t(foldUtf8(bytes, int(utf8.size()), folded.data()) - folded.data()));
    return folded;
}
} // namespace

void Catalog::search(const QString& text) {
    completeLists();
    Query* const queries[] = {&videos, &channels, &stations};
    if (!database.isOpen()) {
        // Nothing to run on: the video list meets the connection's failure.
        m_bases = {};
        m_basesVersion.reset();
        videos.setSql(searchStatement(videos), {text});
        videos.open();
    }
    std::array<QStringList, 3> statements;
    for (size_t i = 0; i < 3; ++i)
        statements[i] = searchStatement(*queries[i]);

    const std::optional<std::string> needle = m_searchInMemory ? foldedPlainText(text) : std::nullopt;
    const std::optional<Database::FileVersion> version = needle ? database.fileVersion() : std::nullopt;
    if (!version || version != m_basesVersion) {
        m_bases = {};
        m_basesVersion.reset();
    }
    if (m_basesVersion) {
        const auto match = [&](size_t i) { return m_bases[i]->all.matching(m_bases[i]->folded, *needle); };
        std::future<Query::Snapshot> video = std::async(std::launch::async, match, 0);
        std::future<Query::Snapshot> tv = std::async(std::launch::async, match, 1);
        Query::Snapshot matched[] = {Query::Snapshot{}, Query::Snapshot{}, match(2)};
        matched[0] = video.get();
        matched[1] = tv.get();
        for (size_t i = 0; i < 3; ++i) {
            queries[i]->setSql(statements[i], {text});
            queries[i]->apply(std::move(matched[i]));
        }
        return;
    }

    std::array<sqlite3*, 3> connections{};
    try {
        connections = {database.worker(0).getHandle(), database.worker(1).getHandle(),
                       database.handle().getHandle()};
    } catch (const Failure&) {
        // The extra connections only run the statements at once; one that cannot be opened
        // refuses the search where a single connection would have: at the video list, which
        // closes, while the later lists stay as they are.
        m_bases = {};
        m_basesVersion.reset();
        videos.setSql(statements[0], {text});
        throw;
    }
    // The three statements run at once, each on its own connection, and all of them end before
    // any list changes. Then the results are shown in the order video, online TV, radio, and the
    // first refusal stops there, just as if the statements had run one after another. When memory
    // may answer the next texts, each list is read whole (the empty text) and filtered here.
    const auto fetch = [&](size_t i) {
        if (!version)
            return queries[i]->fetch(connections[i], statements[i], {text});
        SearchBase base;
        base.all = queries[i]->fetch(connections[i], statements[i], {QString()}, &base.folded);
        Query::Snapshot shown = base.all.matching(base.folded, *needle);
        m_bases[i] = std::move(base);
        return shown;
    };
    std::future<Query::Snapshot> video = std::async(std::launch::async, fetch, 0);
    std::future<Query::Snapshot> tv = std::async(std::launch::async, fetch, 1);
    std::promise<Query::Snapshot> radioResult;
    try {
        radioResult.set_value(fetch(2));
    } catch (...) {
        radioResult.set_exception(std::current_exception());
    }
    std::future<Query::Snapshot> radio = radioResult.get_future();
    std::future<Query::Snapshot>* const results[] = {&video, &tv, &radio};
    for (auto* result : results)
        result->wait();
    if (version && m_bases[0] && m_bases[1] && m_bases[2])
        m_basesVersion = version;
    else
        m_bases = {};
    for (size_t i = 0; i < 3; ++i) {
        queries[i]->setSql(statements[i], {text});
        queries[i]->apply(results[i]->get());
    }
}
