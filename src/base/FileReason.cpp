#include "base/FileReason.h"

#include <QDir>
#include <QFileDevice>
#include <QFileInfo>

using namespace Qt::StringLiterals;

namespace {

// What the path itself tells of a failed open (a failed open says no more than that it failed);
// empty when it tells nothing.
QString fileReasonOfPath(const QFileInfo& info, FileUse use) {
    const QFileInfo folder(info.absolutePath());
    if (!folder.isDir())
        return u"нет такой папки"_s;
    if (info.isDir())
        return u"это папка, а не файл"_s;
    if (!info.exists()) {
        if (use == FileUse::read)
            return u"нет такого файла"_s;
        return folder.isWritable() ? QString() : u"нет доступа к папке"_s;
    }
    if (use == FileUse::read ? !info.isReadable() : !info.isWritable())
        return u"нет доступа"_s;
    return {};
}

} // namespace

QString fileReason(const QIODevice& device, FileUse use) {
    QString failed = use == FileUse::read ? u"ошибка чтения"_s : u"ошибка записи"_s;
    const auto* file = qobject_cast<const QFileDevice*>(&device);
    if (!file)
        return failed;
    const QString ofPath = file->isOpen() ? QString() : fileReasonOfPath(QFileInfo(file->fileName()), use);
    switch (file->error()) {
    case QFileDevice::NoError:
        return {};
    case QFileDevice::OpenError:
        return ofPath.isEmpty() ? u"файл не открывается"_s : ofPath;
    case QFileDevice::PermissionsError:
        return u"нет доступа"_s;
    // The system's "no space left" for a write; for a read, "too many open files".
    case QFileDevice::ResourceError:
        return use == FileUse::write ? u"нет места на диске"_s : u"открыто слишком много файлов"_s;
    default:
        // A save file reports a failed open as a failed write.
        return ofPath.isEmpty() ? failed : ofPath;
    }
}
