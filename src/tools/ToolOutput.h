#pragma once

class QIODevice;
class QString;

// How the catalog tool's commands speak and end.
namespace ToolOutput {

// The exit codes every command shares.
enum Exit { done = 0, failed = 1, wrongUsage = 2 };

// Writes one line, in UTF-8.
void say(QIODevice& device, const QString& line);
// Names the problem and shows the usage; returns wrongUsage.
int usageError(QIODevice& err, const QString& problem);

} // namespace ToolOutput
