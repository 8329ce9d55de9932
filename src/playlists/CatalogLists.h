#pragma once

#include "catalog/CatalogFile.h"
#include "playlists/PlaylistReader.h"
#include "playlists/PlaylistWriter.h"

#include <QByteArray>
#include <QList>
#include <QString>
#include <QStringList>
#include <QUrl>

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

// A catalog file's lists filled from playlists and written back as playlists, as their owner
// does outside the program and the program's import does.
class CatalogLists : public CatalogFile {
public:
    using ListFormat = PlaylistWriter::Format;
    using CatalogFile::CatalogFile;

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

    // The list written as a playlist; rows that cannot be written are reported in `warnings`.
    [[nodiscard]] QByteArray exportList(MediaKind kind, ListFormat format, QList<CatalogProblem>& warnings);
};
