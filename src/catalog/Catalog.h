#pragma once

#include "base/MediaKind.h"
#include "catalog/CatalogSearch.h"
#include "catalog/CurrentItems.h"
#include "catalog/Database.h"
#include "catalog/ListLoader.h"
#include "catalog/Query.h"

#include <QObject>

class Dialogs;

// The catalog: the connection to bdv.db, the three catalog lists and the three favorites lists.
// Windows bind their grids and current items to it. Bringing the lists in is the ListLoader's
// job, search while typing the CatalogSearch's.
class Catalog : public QObject {
    Q_OBJECT
public:
    explicit Catalog(const QString& databasePath, QObject* parent = nullptr);
    ~Catalog() override;
    Catalog(const Catalog&) = delete;
    Catalog& operator=(const Catalog&) = delete;

    // Starts counting the lists' rows in the background while the windows are being built, so that
    // open() can show a long list's first rows with all of them counted. (open() starts it itself
    // when it was not.)
    void startCounting() { m_loader.startCounting(); }

    // Connects and opens the six lists in their order. Every failure (the connection, then each
    // list trying on its own) is shown in an error box of its own; what could not open stays
    // closed. A list longer than its first rows (setFirstRows) shows those, already counting every
    // row; the others come with completeLists(), or as soon as anything reads or changes the rows.
    void open(Dialogs& dialogs);
    // Starts reading the rows still to come in the background, on connections of their own;
    // restRead() tells when they have been read. False when the system gives no way to be told.
    bool readRest() { return m_loader.readRest(); }
    // Brings the rows still to come into the lists (reading them first when that has not started).
    // When the file has changed since open(), or a background read failed, those lists run their
    // statements again, as open() would now, and their failures are shown in error boxes.
    void completeLists() { m_loader.completeLists(); }
    [[nodiscard]] bool listsComplete() const { return m_loader.listsComplete(); }
    // How many rows of each list open() reads before showing it: more than a screen holds.
    void setFirstRows(int rows) { m_loader.setFirstRows(rows); }
    static constexpr int defaultFirstRows = ListLoader::defaultFirstRows;

    // Keeps a holder equal to one field of a query's current row, for as long as
    // `context` lives.
    static void bindHolder(TextHolder& holder, Query& query, const QString& field, QObject* context);
    // The same for the query's title or address field.
    static void bindTitle(TextHolder& holder, Query& query, QObject* context) {
        bindHolder(holder, query, query.fields().title, context);
    }
    static void bindAddress(TextHolder& holder, Query& query, QObject* context) {
        bindHolder(holder, query, query.fields().address, context);
    }
    void bindCurrentItems(CurrentItems& items, QObject* context);
    void bindFavoriteItems(FavoriteItems& items, QObject* context);

    [[nodiscard]] Query& list(MediaKind kind);
    [[nodiscard]] Query& favorites(MediaKind kind);

    // Runs the three catalog lists' search statements again with the text (CatalogSearch), once
    // every list is whole. Stops at the first refusal (that list stays closed) and throws it.
    void search(const QString& text);
    [[nodiscard]] static QStringList searchStatement(const Query& query) {
        return CatalogSearch::statement(query);
    }
    // On by default; off runs the statements at every search (benchmarks compare the two).
    void setSearchInMemory(bool on) { m_search.setInMemory(on); }

    Database database;
    Query videos;
    Query channels;
    Query stations;
    Query favoriteVideos;
    Query favoriteChannels;
    Query favoriteStations;

signals:
    // Every list's rest is read: completeLists() brings them without waiting.
    void restRead();

private:
    // After the lists: it reads into them, and its readers end before they go.
    ListLoader m_loader;
    CatalogSearch m_search;
};
