/*
 * Sets up the catalog's six queries over one Database: the three catalog lists, then the three
 * favorites lists, each on its CatalogSchema table with its key, title and address columns. It
 * hands all six to the ListLoader and the three catalog lists to CatalogSearch. open() connects
 * and lets the loader read the first rows. The bind functions keep TextHolders equal to fields of
 * the queries' current rows. list() and favorites() pick a query by MediaKind.
 */
#include "catalog/Catalog.h"

#include "base/Dialogs.h"
#include "base/ErrorText.h"
#include "catalog/CatalogSchema.h"

using namespace Qt::StringLiterals;

namespace {
// A list's fields as its table names them, with the caption its grid shows.
QueryFields fieldsOf(size_t list, const QString& caption) {
    // lists.at() throws for an index past the six tables; the indexes used below follow the order
    // of CatalogSchema::lists.
    const ListTable& table = CatalogSchema::lists.at(list);
    return {QString::fromLatin1(CatalogSchema::key), QString::fromLatin1(table.title),
            QString::fromLatin1(table.address), caption};
}

QString tableOf(size_t list) {
    return QString::fromLatin1(CatalogSchema::lists.at(list).name);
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
      favoriteStations(u"FavoriteRadioQuery"_s, database, tableOf(5), fieldsOf(5, u"Радиостанции"_s), this),
      m_loader(database,
               {&videos, &channels, &stations, &favoriteVideos, &favoriteChannels, &favoriteStations},
               databasePath),
      m_search(database, {&videos, &channels, &stations}) {
    // The loader's restRead is passed on as the catalog's own signal.
    connect(&m_loader, &ListLoader::restRead, this, &Catalog::restRead);
}

Catalog::~Catalog() = default;

void Catalog::open(Dialogs& dialogs) {
    reportingFailures(dialogs, [this] { database.connect(); });
    // The lists are read only after the connection attempt.
    m_loader.readFirstRows(dialogs);
}

void Catalog::bindHolder(TextHolder& holder, Query& query, const QString& field, QObject* context) {
    QObject::connect(&query, &Query::dataChange, context,
                     [&holder, &query, field] { holder.bind(query.currentText(field)); });
    // A closed query empties its holder.
    QObject::connect(&query, &Query::closed, context, [&holder] { holder.bind({}); });
    // The holder gets the current value now, without waiting for the first change.
    holder.bind(query.currentText(field));
}

void Catalog::bindCurrentItems(CurrentItems& items, QObject* context) {
    bindTitle(items.videoTitle, videos, context);
    bindAddress(items.videoPage, videos, context);
    bindTitle(items.channelTitle, channels, context);
    bindAddress(items.channelFragment, channels, context);
    bindAddress(items.channelLink, channels, context);
    bindTitle(items.stationTitle, stations, context);
    bindAddress(items.stationAddress, stations, context);
}

void Catalog::bindFavoriteItems(FavoriteItems& items, QObject* context) {
    bindTitle(items.videoTitle, favoriteVideos, context);
    bindAddress(items.videoAddress, favoriteVideos, context);
    bindTitle(items.channelTitle, favoriteChannels, context);
    bindAddress(items.channelAddress, favoriteChannels, context);
    bindTitle(items.stationTitle, favoriteStations, context);
    bindAddress(items.stationAddress, favoriteStations, context);
}

Query& Catalog::list(MediaKind kind) {
    Query* const lists[] = {&videos, &channels, &stations};
    // Indexes by MediaKind's value in the order video, TV, radio; the kind is not range-checked.
    return *lists[static_cast<int>(kind)];
}

Query& Catalog::favorites(MediaKind kind) {
    Query* const lists[] = {&favoriteVideos, &favoriteChannels, &favoriteStations};
    return *lists[static_cast<int>(kind)];
}

void Catalog::search(const QString& text) {
    // The lists are made whole first, so the search sees every row.
    completeLists();
    m_search.run(text);
}
