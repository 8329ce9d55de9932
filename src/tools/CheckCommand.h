#pragma once

#include <QStringList>

class PageSource;
class QIODevice;

// kvelto-catalog check tv|radio [--jobs N] [--timeout S] [--remove-dead]: asks every address of
// the list whether it still answers with media (ChannelCheck), prints each row's result and a
// summary, keeps the results in the catalog, and with --remove-dead removes the rows whose failure
// is final. Exit codes: 0 when the check ran, whatever it found; 1 when the catalog cannot be read
// (or its results cannot be written); 2 for wrong usage.
class CheckCommand {
public:
    // Whether the command line asks for a check: its first word that is neither an option nor an
    // option's value is "check".
    [[nodiscard]] static bool isAsked(const QStringList& arguments);
    // `arguments` without the program's name, options included. `errIsTerminal` shows the progress
    // on `err`. The check asks through the proxy of `web`, the tool's downloader, when it has one.
    [[nodiscard]] static int run(const QStringList& arguments, QIODevice& out, QIODevice& err,
                                 bool errIsTerminal = false, PageSource* web = nullptr);
};
