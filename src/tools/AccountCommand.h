#pragma once

#include <QString>
#include <QStringList>

class QIODevice;

// kvelto-catalog account add NAME SERVER USER (the password on standard input), list,
// refresh NAME, remove NAME: provider accounts of the catalog. Exit codes: 0 done, 1 refused
// (the reason on stderr, never a password), 2 bad usage.
namespace AccountCommand {

[[nodiscard]] QString usage();
[[nodiscard]] int run(const QString& catalogPath, const QStringList& words, const QString& configPath,
                      QIODevice& in, QIODevice& out, QIODevice& err);

} // namespace AccountCommand
