#pragma once

#include <QString>

class QIODevice;

// Why a file could not be opened, read or written, as a short Russian reason for the lines
// "файл не читается: …", "файл не создаётся: …". Qt's own texts (errorString()) are the
// system's English ones.

enum class FileUse { read, write };

// The device's last failure (a file's, else a read's); what was meant (use) tells a file that
// is not there from one that could not be made.
[[nodiscard]] QString fileReason(const QIODevice& device, FileUse use);
