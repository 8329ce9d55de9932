/*
 * Keeps the latest check result of each catalog row in the catalog's itemchecks table and reads it
 * back. store() writes a whole batch in one transaction, creates the table if it is missing, and
 * upserts by kind and address. lastCheck() opens a reader connection and turns a missing table, a
 * missing row or any error into nothing.
 */
#include "tv/ItemChecks.h"

#include "base/Failure.h"
#include "catalog/Database.h"

#include <SQLiteCpp/Database.h>
#include <SQLiteCpp/Statement.h>
#include <SQLiteCpp/Transaction.h>

ItemChecks::ItemChecks(QString catalogPath) : m_path(std::move(catalogPath)) {}

void ItemChecks::store(MediaKind kind, const QList<Checked>& checked, const QDateTime& at) {
    Database database(m_path);
    database.connect();
    try {
        SQLite::Database& db = database.handle();
        // All results of one batch are written together or not at all. If an exception leaves
        // before commit(), the Transaction's destructor rolls back.
        SQLite::Transaction transaction(db);
        // The table is created inside the same transaction, so it first appears together with the
        // first stored result.
        db.exec("CREATE TABLE IF NOT EXISTS itemchecks (kind TEXT NOT NULL, address TEXT NOT NULL, "
                "result TEXT NOT NULL, checked_at INTEGER NOT NULL, PRIMARY KEY (kind, address))");
        // The primary key is (kind, address), so a row holds only its latest result; a conflict
        // overwrites the result and time.
        SQLite::Statement keep(
            db, "INSERT INTO itemchecks (kind, address, result, checked_at) VALUES (?, ?, ?, ?) "
                "ON CONFLICT (kind, address) DO UPDATE SET result = excluded.result, "
                "checked_at = excluded.checked_at");
        const std::string kindText = mediaKindWord(kind);
        for (const Checked& one : checked) {
            // Skipping NotChecked leaves any earlier stored result of that row untouched.
            if (one.result.kind == CheckResult::Kind::NotChecked)
                continue;
            keep.bind(1, kindText);
            keep.bind(2, one.address.toStdString());
            keep.bind(3, one.result.text().toStdString());
            // Every row of the batch gets the same time, whole seconds since the epoch.
            keep.bind(4, static_cast<std::int64_t>(at.toSecsSinceEpoch()));
            keep.exec();
            // reset() is needed before the prepared statement can be bound and run again for the
            // next row.
            keep.reset();
        }
        transaction.commit();
    } catch (const SQLite::Exception& e) {
        // SQLite errors are turned into Failure, the error type callers expect from store().
        throw Failure(QString::fromUtf8(e.what()));
    }
}

std::optional<ItemChecks::Last> ItemChecks::lastCheck(MediaKind kind, const QString& address) const {
    try {
        Database database(m_path);
        const std::unique_ptr<SQLite::Database> db = database.reader();
        // An older catalog without the table has no checks, so there is nothing to find rather
        // than an error.
        if (!db->tableExists("itemchecks"))
            return std::nullopt;
        SQLite::Statement find(*db,
                               "SELECT result, checked_at FROM itemchecks WHERE kind = ? AND address = ?");
        find.bind(1, mediaKindWord(kind));
        find.bind(2, address.toStdString());
        if (!find.executeStep())
            return std::nullopt;
        return Last{QString::fromUtf8(find.getColumn(0).getText()),
                    QDateTime::fromSecsSinceEpoch(find.getColumn(1).getInt64(), Qt::UTC)};
    } catch (const SQLite::Exception&) {
        // Catching both error types means callers cannot tell an unreadable catalog from a row
        // that was never checked.
        return std::nullopt;
    } catch (const Failure&) {
        return std::nullopt;
    }
}
