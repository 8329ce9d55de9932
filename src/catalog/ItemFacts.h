#pragma once

#include "base/MediaKind.h"
#include "catalog/PlaylistReader.h"

#include <QList>
#include <QString>
#include <QStringList>

namespace SQLite {
class Database;
}

// A TV channel of the catalog as a programme guide sees it: its row's title and what its list
// said of it.
struct CatalogChannel {
    QString title;
    QString address; // the stream inside the row's fragment
    ChannelAttributes attributes;
};

// What the catalog knows of an item beyond its row: a station's logo from the station directory,
// a channel's guide id, guide name, logo and group from its IPTV list; and the programme guides
// the imported lists name. Kept in tables of their own beside the six lists (itemfacts, keyed by
// the kind and the row's address: for a TV row the stream inside its fragment; guidesources),
// made when the first fact is stored: the lists stay exactly as they are, a catalog without the
// tables (an old file) simply knows no facts, and deleting a row needs nothing here (a fact
// without its row is never asked for).
class ItemFacts {
public:
    explicit ItemFacts(QString catalogPath);

    // Stores the logo of the item at address (an http or https address; others are not kept).
    // Throws Failure when the catalog cannot be written.
    void setLogo(MediaKind kind, const QString& address, const QString& logo);
    // The logo of the item at address; empty when none is known or the catalog cannot be read.
    [[nodiscard]] QString logoOf(MediaKind kind, const QString& address) const;
    // What the list said of the item at address; empty when nothing is known.
    [[nodiscard]] ChannelAttributes channelOf(MediaKind kind, const QString& address) const;
    // The TV list's channels with what is known of each, in the list's order. Throws Failure.
    [[nodiscard]] QList<CatalogChannel> tvChannels() const;

    // The programme guides named by imported lists or added by hand, oldest first.
    [[nodiscard]] QStringList guideSources() const;
    // Adds a guide (an address or a file's path); false when it was known already. Throws Failure.
    bool addGuideSource(const QString& source);

    // Writing within a transaction of the caller's connection (an import's): makes the tables
    // when they are missing, and stores facts row by row.
    class Writer {
    public:
        explicit Writer(SQLite::Database& db);
        ~Writer();
        Writer(const Writer&) = delete;
        Writer& operator=(const Writer&) = delete;
        // Replaces what is known of the item at address (a logo that is no web address is not kept).
        void channel(MediaKind kind, const QString& address, const ChannelAttributes& attributes);
        // False when the guide was known already.
        bool guideSource(const QString& source);

    private:
        struct Statements;
        std::unique_ptr<Statements> m_statements;
    };

private:
    QString m_path;
};
