#pragma once

#include <QString>
#include <QStringList>

class QIODevice;

// kvelto-catalog catchup TITLE START [--end END]: the archive address of the TV row titled TITLE
// for the stretch from START (local time, YYYY-MM-DDTHH:MM) to END, or, without END, for the
// guide's programme that starts at START with the padding Config.ini [Catchup] before= and
// after= give (minutes, 5 and 15 by default). Nothing is fetched. Exit codes: 0 the address was
// printed; 1 no such row, no archive for it, a time outside its archive, or an address that is
// refused (the reason on stderr); 2 wrong usage.
class CatchupCommand {
public:
    // `words` after "catchup"; `end` the --end value (empty when not given).
    [[nodiscard]] static int run(const QString& catalogPath, const QStringList& words, const QString& end,
                                 const QString& configPath, QIODevice& out, QIODevice& err);
    [[nodiscard]] static QString usage();
};
