#include "catalog/ListLoader.h"

#include "base/Dialogs.h"
#include "base/ErrorText.h"
#include "base/Failure.h"

#include <QFileInfo>
#include <QSocketNotifier>
#include <SQLiteCpp/Database.h>
#include <sqlite3.h>
#include <sys/eventfd.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdint>
#include <utility>

namespace {

QStringList startStatement(const Query& query) {
    return {QStringLiteral("SELECT*"), QStringLiteral("FROM ") + query.table()};
}

} // namespace

ListLoader::ListLoader(Database& database, const std::array<Query*, 6>& lists, QString databasePath,
                       QObject* parent)
    : QObject(parent), m_database(database), m_lists(lists), m_path(std::move(databasePath)) {
    for (Query* query : m_lists)
        query->setSql(startStatement(*query));
}

ListLoader::~ListLoader() {
    if (m_counts.valid())
        m_counts.wait();
    for (auto& reader : m_readers) {
        if (reader.valid())
            reader.wait();
    }
    m_restNotifier.reset();
    if (m_restDone >= 0)
        ::close(m_restDone);
}

void ListLoader::startCounting() {
    std::array<QByteArray, 6> tables;
    for (size_t i = 0; i < 6; ++i)
        tables[i] = m_lists[i]->table().toUtf8();
    // One thread on one connection, the lists one after another: the main thread builds the windows
    // meanwhile and the engine's processes start, and on two cores a thread a list took their time.
    m_counts = std::async(std::launch::async, [this, tables] {
        Counts counts;
        try {
            counts.connection = m_database.reader();
        } catch (const Failure&) {
            return counts;
        }
        sqlite3* const db = counts.connection->getHandle();
        counts.version = Database::dataVersion(db).value_or(-1);
        for (size_t i = 0; i < 6; ++i) {
            // Every row of "SELECT* FROM table", counted without reading them.
            const QByteArray count = "SELECT count(*) FROM " + tables[i];
            if (const std::optional<qint64> rows = Database::readInteger(db, count.constData()))
                counts.rows[i] = static_cast<int>(*rows);
        }
        return counts;
    });
}

void ListLoader::readFirstRows(Dialogs& dialogs) {
    m_dialogs = &dialogs;
    if (!counting())
        startCounting();
    m_openedVersion = m_database.fileVersion();
    // The counts, where nothing was committed to the file since they were taken.
    std::array<std::optional<int>, 6> counts;
    if (const Counts counted = m_counts.get(); // its connection closes right after
        counted.connection && counted.version >= 0 &&
        Database::dataVersion(counted.connection->getHandle()) == counted.version)
        counts = counted.rows;
    // The first rows of every list, in order, each failure in its box; one row more than is shown
    // tells whether the list goes on.
    const auto firstRows = static_cast<std::size_t>(std::max(1, m_firstRows));
    bool readWhole = false;
    for (size_t i = 0; i < 6; ++i) {
        Query* const query = m_lists[i];
        query->close();
        reportingFailures(dialogs, [&] {
            Query::Snapshot first = query->fetchFirst(firstRows + 1);
            if (first.rows.size() <= firstRows) {
                query->apply(std::move(first));
                query->markWholeTable(m_openedVersion);
            } else if (m_openedVersion && counts[i] && std::size_t(*counts[i]) > firstRows) {
                first.rows.pop_back();
                query->applyFirstRows(std::move(first), *counts[i], [this] { completeLists(); });
                // The rest comes from the same file, or is read again (completeLists).
                query->markWholeTable(m_openedVersion);
            } else {
                openWhole(*query); // not counted: read here, as always
                readWhole = true;
            }
        });
    }
    // Only a whole list left much to give back (the others wait for completeLists()).
    if (readWhole)
        m_database.releaseCaches();
}

void ListLoader::openWhole(Query& query) {
    // Marked with the file's version from before the read: a commit meanwhile leaves a mark no
    // later version equals.
    const std::optional<Database::FileVersion> before = m_database.fileVersion();
    query.open();
    query.markWholeTable(before);
}

bool ListLoader::listenForRest() {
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

bool ListLoader::readRest() {
    // Without a way to be told, the rows are read when they are needed.
    if (!listenForRest())
        return false;
    // A list's texts take at most the file's size: room for them is set aside at once (memory the
    // system only gives when it is written, the rest handed back after the read) instead of being
    // copied on every growth.
    const qsizetype textRoom = std::min<qint64>(QFileInfo(m_path).size(), qint64(256) << 20);
    // The texts of long lists go to a file beside the catalog (QuerySnapshot::Reading).
    const QString textFolder = QFileInfo(m_path).absolutePath();
    for (size_t i = 0; i < 6; ++i) {
        const Query& query = *m_lists[i];
        if (!query.awaitsRows() || m_rest[i].valid())
            continue;
        const auto rows = std::size_t(query.rowCount());
        auto result = std::make_shared<std::promise<std::optional<Query::Snapshot>>>();
        m_rest[i] = result->get_future();
        m_readers[i] = std::async(std::launch::async, [this, &query, rows, textRoom, textFolder, result] {
            std::optional<Query::Snapshot> read;
            try {
                const std::unique_ptr<SQLite::Database> connection = m_database.reader();
                QuerySnapshot::Reading how;
                how.rowsHint = rows;
                how.textHint = textRoom;
                how.textFolder = textFolder;
                read = QuerySnapshot::read(connection->getHandle(), Query::joinedLines(startStatement(query)),
                                           {}, query.name(), query.fields(), how);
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

bool ListLoader::listsComplete() const {
    return std::none_of(m_lists.begin(), m_lists.end(),
                        [](const Query* query) { return query->awaitsRows(); }) &&
           std::none_of(m_rest.begin(), m_rest.end(), [](const auto& rest) { return rest.valid(); });
}

void ListLoader::completeLists() {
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
    const bool unchanged = m_openedVersion && m_database.fileVersion() == m_openedVersion;
    for (size_t i = 0; i < 6; ++i) {
        Query* const query = m_lists[i];
        if (!query->awaitsRows())
            continue;
        if (unchanged && rest[i])
            query->restRows(std::move(*rest[i]));
        else
            reportingFailures(*m_dialogs, [this, query] { openWhole(*query); });
    }
    m_database.releaseCaches();
}
