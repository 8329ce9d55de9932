/*
 * Checks that fileReason turns a failed open into a short Russian reason: a missing file, a
 * missing folder, and a folder opened as a file by QFile and by QSaveFile. Each case first asserts
 * that the open really fails, so the reason is read from a device left in that failed state. A
 * file that opened without error gives an empty string, and a QBuffer never opened gives the
 * read-error text.
 */
#include "base/FileReason.h"

#include <QBuffer>
#include <QDir>
#include <QFile>
#include <QSaveFile>
#include <QTemporaryDir>
#include <gtest/gtest.h>

using namespace Qt::StringLiterals;

TEST(FileReason, SaysWhyAFileDidNotOpenInRussian) {
    QTemporaryDir dir;
    ASSERT_TRUE(QDir(dir.path()).mkdir(u"folder"_s));
    // The created and closed file is used again at the end, as a device on which nothing failed.
    QFile existing(dir.filePath(u"list.m3u"_s));
    ASSERT_TRUE(existing.open(QIODevice::WriteOnly));
    existing.close();
    const struct {
        QString name;
        FileUse use;
        QString reason;
    } cases[] = {
        {u"missing.m3u"_s, FileUse::read, u"нет такого файла"_s},
        {u"no-folder/list.m3u"_s, FileUse::read, u"нет такой папки"_s},
        {u"no-folder/bdv.db"_s, FileUse::write, u"нет такой папки"_s},
        {u"folder"_s, FileUse::read, u"это папка, а не файл"_s},
        {u"folder"_s, FileUse::write, u"это папка, а не файл"_s},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name.toStdString());
        QFile file(dir.filePath(c.name));
        ASSERT_FALSE(file.open(c.use == FileUse::read ? QIODevice::ReadOnly : QIODevice::WriteOnly));
        EXPECT_EQ(fileReason(file, c.use), c.reason) << file.errorString().toStdString();
    }
    // A save over a path that is a folder.
    QSaveFile save(dir.filePath(u"folder"_s));
    ASSERT_FALSE(save.open(QIODevice::WriteOnly));
    EXPECT_EQ(fileReason(save, FileUse::write), u"это папка, а не файл"_s)
        << save.errorString().toStdString();
    // Nothing failed; and a device that is no file.
    EXPECT_EQ(fileReason(existing, FileUse::read), QString());
    QBuffer buffer;
    EXPECT_EQ(fileReason(buffer, FileUse::read), u"ошибка чтения"_s);
}
