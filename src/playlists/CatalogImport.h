#pragma once

#include "base/MediaKind.h"
#include "playlists/CatalogLists.h"

#include <QList>
#include <QSet>
#include <QString>
#include <utility>

class Database;

// Filling one catalog list from playlists, in three steps: every list read, every entry checked
// against the catalog's columns, then what can be stored written in one transaction. Each step
// adds its problems to the result. CatalogLists runs it on its own connection.
class CatalogImport {
public:
    CatalogImport(Database& database, MediaKind kind);

    // With AllOrNothing, nothing is stored when anything was wrong. Throws Failure when the
    // catalog cannot be read or written.
    [[nodiscard]] ImportResult run(const QList<PlaylistSource>& playlists, ImportMode mode,
                                   const CatalogFile::Progress& progress);
    // One entry, checked and stored as an entry of a list is. Throws Failure with the first
    // problem, and stores nothing then.
    void addOne(const PlaylistEntry& entry, const QString& origin);

private:
    // An entry read, with the playlist it came from.
    struct Entry {
        PlaylistEntry entry;
        QString origin;
    };
    [[nodiscard]] QList<Entry> read(const QList<PlaylistSource>& playlists, ImportResult& result) const;
    // Leaves out the entries that do not fit the catalog's columns, naming each.
    void check(QList<Entry>& entries, ImportResult& result);
    void store(const QList<Entry>& entries, const CatalogFile::Progress& progress, ImportResult& result);
    [[nodiscard]] QSet<std::pair<QString, QString>> presentRows(qsizetype expected);
    [[nodiscard]] QString storedAddress(const PlaylistEntry& entry) const;

    Database& m_database;
    MediaKind m_kind;
};
