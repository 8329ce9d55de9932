#pragma once

#include "base/Failure.h"

#include <QString>
#include <SQLiteCpp/Column.h>
#include <SQLiteCpp/Exception.h>

// What the catalog file's parts share when they talk to the engine.
namespace CatalogSteps {

// A text column as the program reads it: NULL is the null string.
inline QString fromColumn(const SQLite::Column& column) {
    return column.isNull() ? QString() : QString::fromUtf8(column.getText());
}

// Runs a step against the engine; the engine's errors come out as Failures with its message.
template <typename Step> auto engine(Step step) {
    try {
        return step();
    } catch (const SQLite::Exception& e) {
        throw Failure(QString::fromUtf8(e.what()));
    }
}

} // namespace CatalogSteps
