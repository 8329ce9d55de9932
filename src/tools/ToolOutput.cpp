/*
 * Writes each line as UTF-8 plus a newline; a usage error adds the tool name, appends
 * CatalogTool's usage and returns wrongUsage.
 */
#include "tools/ToolOutput.h"

#include "tools/CatalogTool.h"

#include <QIODevice>
#include <QString>

using namespace Qt::StringLiterals;

void ToolOutput::say(QIODevice& device, const QString& line) {
    device.write(line.toUtf8() + '\n');
}

int ToolOutput::usageError(QIODevice& err, const QString& problem) {
    say(err, u"kvelto-catalog: "_s + problem);
    err.write(CatalogTool::usage().toUtf8());
    return wrongUsage;
}
