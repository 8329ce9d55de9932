#include "playlists/CatalogLists.h"

#include "base/Failure.h"
#include "base/FileReason.h"
#include "base/PageSource.h"
#include "catalog/ItemFacts.h"
#include "playlists/CatalogImport.h"

#include <QFile>
#include <QHash>

using namespace Qt::StringLiterals;

QString CatalogProblem::toString() const {
    return line > 0 ? u"%1:%2: %3"_s.arg(file).arg(line).arg(text) : u"%1: %2"_s.arg(file, text);
}

bool CatalogLists::isWebAddress(const QString& place) {
    return place.startsWith(u"http://"_s, Qt::CaseInsensitive) ||
           place.startsWith(u"https://"_s, Qt::CaseInsensitive);
}

ImportResult CatalogLists::importFiles(MediaKind kind, const QStringList& files, ImportMode mode,
                                       const Progress& progress, PageSource* web) {
    QList<PlaylistSource> playlists;
    QList<CatalogProblem> unreadable;
    for (const QString& name : files) {
        // Without `web`, an http or https name falls through to QFile and is opened as a file
        // name.
        if (web && isWebAddress(name)) {
            try {
                FetchedFile list = web->fetchFile(name);
                playlists.append({name, std::move(list.bytes), QUrl(list.address)});
            } catch (const Failure& failure) {
                unreadable.append({name, 0, u"список не скачивается: %1"_s.arg(failure.message())});
            }
            // A web name is never also tried as a file, whether or not the download succeeded.
            continue;
        }
        QFile file(name);
        if (!file.open(QIODevice::ReadOnly))
            unreadable.append({name, 0, u"файл не читается: %1"_s.arg(fileReason(file, FileUse::read))});
        else
            playlists.append({name, file.readAll()});
    }
    // Under AllOrNothing, one unreadable source ends the call before anything is parsed or stored,
    // and the result carries only those errors.
    if (!unreadable.isEmpty() && mode == ImportMode::AllOrNothing)
        return {0, 0, unreadable, {}, {}};
    ImportResult result = import(kind, playlists, mode, progress);
    // Errors for unreadable sources come ahead of those the import found.
    result.errors = unreadable + result.errors;
    return result;
}

ImportResult CatalogLists::import(MediaKind kind, const QList<PlaylistSource>& playlists, ImportMode mode,
                                  const Progress& progress) {
    return CatalogImport(database(), kind).run(playlists, mode, progress);
}

bool CatalogLists::addStation(const QString& title, const QString& address, const QString& logo) {
    // A station already counts as present when only its address matches, with any headers split
    // off, whatever its title; an import needs both title and address to match.
    for (const CatalogRow& row : rows(MediaKind::Radio))
        if (HeadedAddress::split(row.address).address == address)
            return false;
    if (const QString why = PlaylistReader::whyNotPlayable(address); !why.isEmpty())
        throw Failure(why);
    // The same checks and the same writing as an import of a one-entry list.
    CatalogImport(database(), MediaKind::Radio).addOne({title, address, {}, 0, {}}, path());
    // Reached only when addOne did not throw, so a logo is never stored for a station that was
    // left out.
    ItemFacts(path()).setLogo(MediaKind::Radio, address, logo);
    return true;
}

QByteArray CatalogLists::exportList(MediaKind kind, ListFormat format, QList<CatalogProblem>& warnings) {
    const QList<CatalogRow> all = rows(kind);
    PlaylistWriter playlist(format);
    QStringList texts;
    for (const CatalogRow& row : all)
        texts << row.address;
    // The headers a list named go back into the list, from beside the row where they are kept.
    const QStringList played = ItemFacts(path()).playedRows(kind, texts);
    for (qsizetype i = 0; i < all.size(); ++i) {
        const CatalogRow& row = all[i];
        const HeadedAddress address =
            kind == MediaKind::Tv ? streamOfTvFragment(played[i]) : HeadedAddress::split(played[i]);
        // A row with no address left after splitting is reported with its 1-based position in the
        // list in place of a line number.
        if (address.address.isEmpty()) {
            warnings.append(
                {path(), static_cast<int>(i + 1),
                 kind == MediaKind::Tv
                     ? u"«%1»: плеер канала задан своей разметкой, а не адресом; запись пропущена"_s.arg(
                           row.title)
                     : u"«%1»: адреса нет, запись пропущена"_s.arg(row.title)});
            continue;
        }
        playlist.add(row.title, address.address, address.headers);
    }
    return playlist.text();
}
