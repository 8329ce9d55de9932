#pragma once

#include "base/MediaKind.h"

#include <QString>

// What the catalog knows of an item beyond its row: for now its logo (a station's from the
// station directory). Kept in a table of its own beside the six lists (itemfacts), keyed by
// the kind and the row's address, made when the first fact is stored: the lists stay exactly
// as they are, a catalog without the table (an old file) simply knows no facts, and deleting
// a row needs nothing here (a fact without its row is never asked for).
class ItemFacts {
public:
    explicit ItemFacts(QString catalogPath);

    // Stores the logo of the item at address (an http or https address; others are not kept).
    // Throws Failure when the catalog cannot be written.
    void setLogo(MediaKind kind, const QString& address, const QString& logo);
    // The logo of the item at address; empty when none is known or the catalog cannot be read.
    [[nodiscard]] QString logoOf(MediaKind kind, const QString& address) const;

private:
    QString m_path;
};
