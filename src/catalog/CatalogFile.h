#pragma once

#include "base/MediaKind.h"
#include "catalog/PlaylistReader.h"
#include "catalog/PlaylistWriter.h"

#include <QByteArray>
#include <QList>
#include <QString>
#include <QUrl>
#include <functional>
#include <memory>

class Database;
class PageSource;

// A problem found while importing or exporting: in a playlist FILE at LINE, or in the catalog
// (LINE 0 when it concerns the whole file).
struct CatalogProblem {
    QString file;
    int line = 0;
    QString text;

    // "FILE:LINE: text", or "FILE: text" without a line.
    [[nodiscard]] QString toString() const;
};

struct ImportResult {
    int added = 0;
    int duplicates = 0;             // entries already in the list (same title and address), not added again
    QList<CatalogProblem> errors;   // each an entry left out, or a file that gave nothing
    QList<CatalogProblem> warnings; // taken anyway, or lines that held no entry
    QStringList guideAddresses;     // programme guides a TV list's header named, kept with the catalog
};

// A playlist to import: a name for the messages, its bytes, and the address it was downloaded
// from (relative entries are resolved against it; empty for a file on disk).
struct PlaylistSource {
    QString name;
    QByteArray bytes;
    QUrl base = {};
};

enum class ImportMode {
    TakeWhatFits, // entries that cannot be stored are left out and named, the rest is added
    AllOrNothing, // any entry with a problem leaves the catalog untouched
};

struct CatalogRow {
    QString title;
    QString address; // as stored: for a TV channel the fragment that embeds its player
};

// The catalog file as its owner edits it outside the program: creating an empty catalog,
// filling a catalog list from playlists, reading a list back. The program's own connection may
// have the file open meanwhile; a busy file is waited for as the program waits.
class CatalogFile {
public:
    using ListFormat = PlaylistWriter::Format;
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

    // Reads every playlist and checks every entry first, finding every problem in one pass;
    // then stores the entries that can be stored, all in one transaction (with AllOrNothing,
    // only when nothing was wrong). Throws Failure when the catalog cannot be opened or written.
    // `files` may also name http and https addresses of lists, which `web` downloads (without
    // one they are read as file names); relative entries of such a list are resolved against
    // the address it came from.
    [[nodiscard]] ImportResult importFiles(MediaKind kind, const QStringList& files,
                                           ImportMode mode = ImportMode::TakeWhatFits,
                                           const Progress& progress = {}, PageSource* web = nullptr);
    // Whether an argument names a list on the web rather than a file.
    [[nodiscard]] static bool isWebAddress(const QString& place);
    // The same for playlists already read.
    [[nodiscard]] ImportResult import(MediaKind kind, const QList<PlaylistSource>& playlists,
                                      ImportMode mode = ImportMode::TakeWhatFits,
                                      const Progress& progress = {});

    // Adds a station (from the station directory) to the radio list, with its logo kept beside
    // it; false, and nothing stored, when the list has a station at that address already.
    // Throws Failure when the address cannot be stored or the catalog cannot be written.
    bool addStation(const QString& title, const QString& address, const QString& logo);

    // The list's rows in the engine's order. Throws Failure.
    [[nodiscard]] QList<CatalogRow> rows(MediaKind kind);
    // The list written as a playlist; rows that cannot be written are reported in `warnings`.
    [[nodiscard]] QByteArray exportList(MediaKind kind, ListFormat format, QList<CatalogProblem>& warnings);

    // How a TV channel's address is stored: a fragment the player page shows as it is, with
    // the request headers its stream wants as data-referer and data-user-agent.
    [[nodiscard]] static QString tvFragment(const QString& address, const StreamHeaders& headers = {});
    // The address inside such a fragment (empty when the fragment is of another shape) and its headers.
    [[nodiscard]] static HeadedAddress streamOfTvFragment(const QString& fragment);
    [[nodiscard]] static QString addressOfTvFragment(const QString& fragment) {
        return streamOfTvFragment(fragment).address;
    }

private:
    Database& database();

    QString m_path;
    std::unique_ptr<Database> m_database;

public:
    // Removes the list's rows stored with one of these addresses (as rows() gives them), all in
    // one transaction; returns how many rows went. Throws Failure.
    int removeRows(MediaKind kind, const QStringList& addresses);
};
