#pragma once

#include "base/MediaKind.h"
#include "base/StreamHeaders.h"
#include "catalog/ChannelAttributes.h"

#include <QHash>
#include <QList>
#include <QString>
#include <QStringList>
#include <functional>
#include <memory>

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
// a channel's guide id, guide name, logo and group from its IPTV list, the Referer and User-Agent
// a list names for a stream; and the programme guides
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
    // The Referer and User-Agent the list named for the stream at address; none when it named none.
    [[nodiscard]] StreamHeaders headersOf(MediaKind kind, const QString& address) const;
    // A TV or radio row's text as it is played: with the request headers its list named, which
    // are kept here rather than in the row (they would lengthen it past its column). Rows
    // without such headers, and rows that carry their own, come back as they are.
    [[nodiscard]] QString playedRow(MediaKind kind, const QString& rowText) const;
    // playedRow for each of a list's rows, in one read of the facts.
    [[nodiscard]] QStringList playedRows(MediaKind kind, const QStringList& rowTexts) const;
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
        // Replaces the request headers the stream at address is to be asked for with.
        void streamHeaders(MediaKind kind, const QString& address, const StreamHeaders& headers);
        // False when the guide was known already.
        bool guideSource(const QString& source);

    private:
        struct Statements;
        std::unique_ptr<Statements> m_statements;
    };

private:
    // The headers of every stream of a kind that has some, by address.
    [[nodiscard]] QHash<QString, StreamHeaders> allHeaders(MediaKind kind) const;
    // A row's text with the headers headersOf(its stream's address) gives.
    [[nodiscard]] static QString withHeaders(MediaKind kind, const QString& rowText,
                                             const std::function<StreamHeaders(const QString&)>& headersOf);

    QString m_path;
};
