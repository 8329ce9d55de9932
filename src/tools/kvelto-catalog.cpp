#include "base/Failure.h"
#include "base/ProgramPlaces.h"
#include "net/PageFetcher.h"
#include "settings/IniFile.h"
#include "settings/ProxySettings.h"
#include "tools/CatalogTool.h"

#include <QCoreApplication>
#include <QFile>
#include <cstdio>
#include <unistd.h>

using namespace Qt::StringLiterals;

int main(int argc, char** argv) {
    QCoreApplication app(argc, argv);
    QFile out;
    QFile err;
    if (!out.open(stdout, QIODevice::WriteOnly) ||
        !err.open(stderr, QIODevice::WriteOnly | QIODevice::Unbuffered))
        return 1;
    // Lists named by address are downloaded as the program would: through the proxy its
    // Config.ini names, when there is one and it is in use.
    PageFetcher web;
    const QString config =
        ProgramPlaces::forExecutable(QCoreApplication::applicationDirPath()).settingsFile();
    if (QFile::exists(config)) {
        try {
            ProxySettings::load(IniFile(config)).applyTo(web);
        } catch (const Failure& failure) {
            err.write((config + u": "_s + failure.message() + u"\n"_s).toUtf8());
        }
    }
    return CatalogTool::run(QCoreApplication::arguments().mid(1), out, err, ::isatty(STDERR_FILENO) != 0,
                            &web);
}
