#pragma once

#include <QStringList>

class PageSource;
class QIODevice;

// kvelto-catalog guide add|update|unmatched: the programme guides of a catalog from the command
// line. Exit codes: add and unmatched 0; update 0 when every guide was read, 1 when one failed
// (the others are still applied, the failed one keeps its earlier programmes); 1 when the
// catalog cannot be read; 2 for wrong usage.
class GuideCommand {
public:
    // `words` after "guide"; `configPath` is the settings file whose [Guide] sources= is read too.
    [[nodiscard]] static int run(const QString& catalogPath, const QStringList& words,
                                 const QString& configPath, QIODevice& out, QIODevice& err, PageSource* web);
    [[nodiscard]] static QString usage();
};
