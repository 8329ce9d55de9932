#pragma once

#include <QString>
#include <QStringList>
#include <functional>

// Comma-separated records as RFC 4180 writes them: quoted fields may hold commas, doubled quotes
// and line breaks; unquoted fields are trimmed.
namespace CsvRecords {

// Each record (blank lines aside) with the line it starts on.
using Record = std::function<void(int line, const QStringList& fields)>;
// A quote still open at the end of the text, with the line of the record it began in.
using Unclosed = std::function<void(int line)>;

void read(const QString& text, const Record& record, const Unclosed& unclosed);

} // namespace CsvRecords
