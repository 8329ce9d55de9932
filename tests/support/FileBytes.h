#pragma once

#include <QByteArray>
#include <QFile>
#include <QString>

// A file's bytes as a test compares them: "<none>" where the file cannot be read, so that a
// missing file and an empty one tell apart in a failure.
inline QByteArray fileBytes(const QString& path) {
    QFile file(path);
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray("<none>");
}
