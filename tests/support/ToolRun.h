#pragma once

#include "tools/CatalogTool.h"

#include <QBuffer>
#include <QString>
#include <QStringList>

class PageSource;

// What one run of the catalog tool gave: its exit code and what it printed.
struct ToolRun {
    int code = -1;
    QString out;
    QString err;
};

// Runs the catalog tool in this process, as the command line `arguments` asks; `web` downloads
// the lists named by address.
inline ToolRun runTool(const QStringList& arguments, PageSource* web = nullptr) {
    QBuffer out;
    QBuffer err;
    out.open(QIODevice::WriteOnly);
    err.open(QIODevice::WriteOnly);
    ToolRun result;
    result.code = CatalogTool::run(arguments, out, err, false, web);
    result.out = QString::fromUtf8(out.data());
    result.err = QString::fromUtf8(err.data());
    return result;
}
