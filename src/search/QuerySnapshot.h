#pragma once

#include "search/MappedArray.h"
#include "search/QueryFields.h"

#include <QByteArray>
#include <QStringList>
#include <cstddef>
#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

struct sqlite3;

// A statement's whole result, fetched and not yet shown: key, title and address of every row. Row
// texts live in one UTF-8 buffer with offsets, so a fetch of 100,000 rows costs a few allocations,
// not hundreds of thousands.
struct QuerySnapshot {
    struct Slice {
        qint32 offset = 0;
        qint32 length = -1; // -1: NULL
    };
    struct Row {
        qint64 key = 0;
        Slice title;
        Slice address;
    };

    // The folds of the full titles (before any cut), one after another, each followed by 0xFF, a
    // byte no folded UTF-8 holds; starts[i] is where row i's fold begins. They are on the heap, or
    // read with a list kept long, in a TextFile's mapping.
    struct FoldedTitles {
        std::string bytes;
        MappedArray<qint32> starts;
        std::string_view mapped;
        std::shared_ptr<const void> mapping; // keeps `mapped` readable; empty for folds on the heap

        [[nodiscard]] std::string_view all() const { return mapping ? mapped : std::string_view(bytes); }
    };

    // The rows; those of a long list as read lie in a TextFile's mapping, like its texts.
    using Rows = MappedArray<Row>;
    Rows rows;
    QByteArray text;
    // Keeps `text` readable where it is the mapping of a TextFile; empty when the text is on the heap.
    std::shared_ptr<const void> textMapping;
    // The titles' folds, where they were made while the rows were read and went to a file with them.
    std::optional<FoldedTitles> folds;
    int titleLimit = -1; // the declared length of the title column ("TEXT(255)"), or -1
    int addressLimit = -1;

    // How a result is read.
    struct Reading {
        // Sizes of the buffers (the query's last result).
        std::size_t rowsHint = 0;
        qsizetype textHint = 0;
        // With it, the titles' folds are written there as well.
        FoldedTitles* folded = nullptr;
        std::size_t maxRows = SIZE_MAX;
        // For a result kept long (a list as the catalog holds it): a folder on disk, where the rows
        // and the texts past their first 256 KiB go to a TextFile each, and so do the titles' folds,
        // made while reading for the list's first search (`folds`, unless `folded` is given).
        // Empty: all on the heap.
        QString textFolder;
    };

    // Runs a statement on a connection and reads its whole result. The fields are found among the
    // result's columns by name; a missing one, or a title or address column declared as a number,
    // throws Failure naming the query; a refusal of the engine throws its message. Texts longer than
    // their column's declared length are cut to it. Several statements may be read at once, each on
    // its own connection.
    [[nodiscard]] static QuerySnapshot read(sqlite3* connection, const QString& statement,
                                            const QStringList& parameters, const QString& queryName,
                                            const QueryFields& fields, const Reading& how);

    // The rows, in order, whose folded title contains foldedNeedle (every row with a title when it
    // is empty): what "title LIKE '%text%'" keeps, for a text without wildcards, since our LIKE
    // compares folded characters. The text buffer is shared, not copied.
    [[nodiscard]] QuerySnapshot matching(const FoldedTitles& folded, std::string_view foldedNeedle) const;

    // The folds of the rows' titles as read() gives them, or nothing when a title may have been cut
    // to its column's length (its fold would not be the full title's).
    [[nodiscard]] static std::optional<FoldedTitles> foldTitles(const Rows& rows, const QByteArray& text,
                                                                int titleLimit);

    // Appends a UTF-8 text, cut to its first maxChars UTF-16 units unless maxChars is -1.
    static Slice appendText(QByteArray& buffer, const char* utf8, int bytes, int maxChars);
};
