#pragma once

#include <QStringList>

class PageSource;
class QIODevice;

// The catalog tool's command line: creating a catalog, importing playlists (files or http(s)
// addresses) into one of its lists, exporting a list, listing it. Exit codes: 0 done (an
// import added something, even when it left entries out), 1 bad input or a refused write (one
// "FILE:LINE: what is wrong" line per problem on `err`), 2 wrong usage.
class CatalogTool {
public:
    // `arguments` without the program's name. `errIsTerminal` lets a long import show its
    // progress on `err`. `web` downloads lists named by address; without it they cannot be.
    [[nodiscard]] static int run(const QStringList& arguments, QIODevice& out, QIODevice& err,
                                 bool errIsTerminal = false, PageSource* web = nullptr);

    [[nodiscard]] static QString usage();
};
