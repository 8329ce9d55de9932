#pragma once

#include "catalog/Database.h"
#include "catalog/Query.h"

#include <QString>
#include <QStringList>
#include <array>
#include <optional>
#include <string>

// Search while typing over the three catalog lists: each list's statement with the title
// condition and the text as a bound parameter. A text without wildcards is answered from memory
// while the file is unchanged since the lists' last full read, with the rows, order and failures
// the statements would give.
class CatalogSearch {
public:
    CatalogSearch(Database& database, const std::array<Query*, 3>& lists);

    // Runs the three statements again, video, online TV, radio. Stops at the first refusal (that
    // query stays closed) and throws its Failure.
    void run(const QString& text);
    [[nodiscard]] static QStringList statement(const Query& query);
    // On by default; off runs the statements at every search (benchmarks compare the two).
    void setInMemory(bool on) { m_inMemory = on; }

private:
    // Each list's result from the rows in memory.
    void answerFromMemory(const QString& text, const std::string& needle);
    // The three statements at once, each on a connection of its own; with a version, every row
    // is read and kept for the next texts.
    void runStatements(const QString& text, const std::optional<std::string>& needle,
                       const std::optional<Database::FileVersion>& version);
    // The bases taken from the lists themselves, when each holds its whole table as the file is at
    // `version` and no title was cut: what the statements would read, without reading it again.
    [[nodiscard]] bool takeBasesFromLists(const Database::FileVersion& version);
    void forget();

    Database& m_database;
    std::array<Query*, 3> m_lists;
    std::array<QStringList, 3> m_statements;
    // One list's search statement with the empty text: every row with a title, in the
    // statement's order, with the folds of the full titles.
    struct Base {
        Query::Snapshot all;
        Query::Snapshot::FoldedTitles folded;
    };
    std::array<std::optional<Base>, 3> m_bases;
    std::optional<Database::FileVersion> m_basesVersion; // set while all three bases are current
    bool m_inMemory = true;
};
