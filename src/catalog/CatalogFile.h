#pragma once

#include "base/MediaKind.h"
#include "base/StreamHeaders.h"

#include <QByteArray>
#include <QList>
#include <QString>
#include <QUrl>
#include <functional>
#include <memory>

class Database;
class PageSource;

struct CatalogRow {
    QString title;
    QString address; // as stored: for a TV channel the fragment that embeds its player
};

// The catalog file as its owner edits it outside the program: creating an empty catalog, reading
// a list, removing rows (filling a list from playlists and writing it back as one is
// CatalogLists'). The program's own connection may
// have the file open meanwhile; a busy file is waited for as the program waits.
class CatalogFile {
public:
    using Progress = std::function<void(qsizetype done, qsizetype total)>;

    explicit CatalogFile(QString path);
    ~CatalogFile();
    CatalogFile(const CatalogFile&) = delete;
    CatalogFile& operator=(const CatalogFile&) = delete;

    // Creates a catalog with its six empty tables; throws Failure when the file exists or
    // cannot be made (nothing is left behind then).
    static void create(const QString& path);
    // The statements that make those six tables.
    [[nodiscard]] static QString schemaSql();

    // The list's rows in the engine's order. Throws Failure.
    [[nodiscard]] QList<CatalogRow> rows(MediaKind kind);
    // How a TV channel's address is stored: a fragment the player page shows as it is, with
    // the request headers its stream wants as data-referer and data-user-agent.
    [[nodiscard]] static QString tvFragment(const QString& address, const StreamHeaders& headers = {});
    // The address inside such a fragment (empty when the fragment is of another shape) and its headers.
    [[nodiscard]] static HeadedAddress streamOfTvFragment(const QString& fragment);
    [[nodiscard]] static QString addressOfTvFragment(const QString& fragment) {
        return streamOfTvFragment(fragment).address;
    }

protected:
    // The catalog's connection, opened at the first use.
    Database& database();
    [[nodiscard]] const QString& path() const { return m_path; }

private:
    QString m_path;
    std::unique_ptr<Database> m_database;

public:
    // Removes the list's rows stored with one of these addresses (as rows() gives them), all in
    // one transaction; returns how many rows went. Throws Failure.
    int removeRows(MediaKind kind, const QStringList& addresses);
};
