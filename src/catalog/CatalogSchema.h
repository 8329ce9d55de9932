#pragma once

#include "base/MediaKind.h"

#include <array>
#include <cstddef>
#include <string>

// The tables of a catalog file and the columns the program reads from them. They are spelled
// here and nowhere else: the catalog, the catalog file, the catalog tool and the benchmarks all
// read them from this table.
struct ListTable {
    const char* name;
    const char* title;   // the shown, sorted and searched column
    const char* address; // what playing and adding to favorites use
};

namespace CatalogSchema {

inline constexpr const char* key = "key"; // every table's integer primary key
// The declared lengths of a new file's columns: today's stream addresses (tokens, query strings)
// and the TV fragments around them need far more than a title. An old file keeps its own.
inline constexpr int titleLength = 255;
inline constexpr int addressLength = 2048;

// The three catalog lists in the order of MediaKind, then their three favorites lists.
inline constexpr std::array<ListTable, 6> lists{{
    {"bdf", "films", "fhttp"},
    {"bdtv", "tv", "http"},
    {"radiolist", "radio", "radiolink"},
    {"fbdf", "films", "http"},
    {"fbdtv", "tv", "http"},
    {"fbdr", "radio", "http"},
}};

constexpr const ListTable& catalogList(MediaKind kind) {
    return lists.at(static_cast<std::size_t>(kind));
}
constexpr const ListTable& favoriteList(MediaKind kind) {
    return lists.at(3 + static_cast<std::size_t>(kind));
}

// The statements that make the six tables of a new catalog file.
inline std::string createStatements() {
    std::string statements;
    for (const ListTable& list : lists)
        statements += std::string("CREATE TABLE ") + list.name + " (" + key +
                      " INTEGER PRIMARY KEY AUTOINCREMENT, " + list.title + " TEXT(" +
                      std::to_string(titleLength) + "), " + list.address + " TEXT(" +
                      std::to_string(addressLength) + "));";
    return statements;
}

} // namespace CatalogSchema
