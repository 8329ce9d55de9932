#pragma once

#include "catalog/Database.h"
#include "catalog/Query.h"

#include <QObject>
#include <array>
#include <future>
#include <memory>
#include <optional>

class Dialogs;
class QSocketNotifier;
namespace SQLite {
class Database;
}

// Brings the six lists of a catalog into their queries: counts their rows in the background while
// the windows are built, shows each long list's first rows with all of them counted, and reads the
// rest on connections of its own, bringing it in when asked or needed.
class ListLoader : public QObject {
    Q_OBJECT
public:
    // The lists in the catalog's order: the three catalog lists, then their favorites.
    ListLoader(Database& database, const std::array<Query*, 6>& lists, QString databasePath,
               QObject* parent = nullptr);
    ~ListLoader() override;
    ListLoader(const ListLoader&) = delete;
    ListLoader& operator=(const ListLoader&) = delete;

    // Starts counting the rows in the background (readFirstRows() starts it when nothing did, after
    // the connection was made).
    void startCounting();
    [[nodiscard]] bool counting() const { return m_counts.valid(); }
    // Reads every list's first rows, in order, each failure in an error box of its own; a list
    // longer than them shows them with its whole count, a list not counted is read whole.
    void readFirstRows(Dialogs& dialogs);
    // Starts reading the rows still to come in the background; restRead() tells when they have
    // been read. False when the system gives no way to be told.
    bool readRest();
    // Brings the rows still to come into the lists (reading them first when that has not started).
    // When the file has changed since readFirstRows(), or a background read failed, those lists
    // run their statements again, and their failures are shown in error boxes.
    void completeLists();
    [[nodiscard]] bool listsComplete() const;
    void setFirstRows(int rows) { m_firstRows = rows; }
    static constexpr int defaultFirstRows = 256;

signals:
    void restRead();

private:
    [[nodiscard]] bool listenForRest();
    // Runs a list's own statement and marks it as the whole table.
    void openWhole(Query& query);

    Database& m_database;
    std::array<Query*, 6> m_lists;
    QString m_path;
    int m_firstRows = defaultFirstRows;
    Dialogs* m_dialogs = nullptr;
    std::optional<Database::FileVersion> m_openedVersion; // the file's when the first rows were read

    // The lists' rows counted on a connection of their own (nothing: not counted), and the file's
    // data version there when they were.
    struct Counts {
        std::unique_ptr<SQLite::Database> connection;
        qint64 version = -1;
        std::array<std::optional<int>, 6> rows;
    };
    std::future<Counts> m_counts;
    // The whole result of a list's statement, read in the background (nothing: the read failed).
    std::array<std::future<std::optional<Query::Snapshot>>, 6> m_rest;
    std::array<std::future<void>, 6> m_readers; // the threads reading them
    // Each reader, done, writes to this counter; the notifier then looks whether all are. Not a
    // queued call: no Qt code runs on the readers' threads, which keeps ThreadSanitizer able to
    // judge them (the system's Qt is not built for it, its own locks are invisible to it).
    int m_restDone = -1;
    std::unique_ptr<QSocketNotifier> m_restNotifier;
};
