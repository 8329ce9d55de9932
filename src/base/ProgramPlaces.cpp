/*
 * Chooses the folders for settings and the player page, and can move the working folder to the
 * user's data folder, seeding it once with a copy of the sample catalog.
 */
#include "base/ProgramPlaces.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QStandardPaths>
#include <unistd.h>

using namespace Qt::StringLiterals;

ProgramPlaces ProgramPlaces::forExecutable(const QString& executableDir) {
    // access() asks the kernel, so a read-only file system counts too.
    return forExecutable(executableDir, ::access(QFile::encodeName(executableDir).constData(), W_OK) == 0);
}

ProgramPlaces ProgramPlaces::forExecutable(const QString& executableDir, bool executableDirWritable) {
    if (executableDirWritable)
        return {executableDir, executableDir};
    ProgramPlaces places{userConfigDir(), userDataDir()};
    QDir().mkpath(places.configDir);
    QDir().mkpath(places.pageDir);
    return places;
}

bool ProgramPlaces::enterUserDataDir(const QString& executableDir) {
    const QString dir = userDataDir();
    if (!QDir().mkpath(dir) || !QDir::setCurrent(dir))
        return false;
    const QString catalog = QDir(dir).filePath(u"bdv.db"_s);
    // An existing catalog is never overwritten, so the user's own rows survive later starts.
    if (QFile::exists(catalog))
        return true;
    QStringList samples{QDir(executableDir).filePath(u"../share/kvelto/bdv.db"_s),
                        QDir(executableDir).filePath(u"share/kvelto/bdv.db"_s)}; // installed; build folder
    for (const QString& data : QStandardPaths::standardLocations(QStandardPaths::GenericDataLocation))
        samples.append(QDir(data).filePath(u"kvelto/bdv.db"_s));
    for (const QString& sample : samples) {
        // The first sample that is a file and copies wins; a failed copy moves on to the next
        // place.
        if (QFileInfo(sample).isFile() &&
            QFileInfo(sample).canonicalFilePath() != QFileInfo(catalog).canonicalFilePath() &&
            QFile::copy(sample, catalog)) {
            // The copy keeps the sample's permissions, which may be read-only in an installed
            // share folder; the owner gets read and write so the catalog can be edited.
            QFile::setPermissions(catalog,
                                  QFile::permissions(catalog) | QFile::WriteOwner | QFile::ReadOwner);
            break;
        }
    }
    // True even when no sample was found or copied: only the folder itself matters to the caller.
    return true;
}

QString ProgramPlaces::settingsFile() const {
    return QDir(configDir).filePath(QStringLiteral("Config.ini"));
}

QString ProgramPlaces::userConfigDir() {
    return QDir(QStandardPaths::writableLocation(QStandardPaths::GenericConfigLocation))
        .filePath(u"kvelto"_s);
}

QString ProgramPlaces::userDataDir() {
    return QDir(QStandardPaths::writableLocation(QStandardPaths::GenericDataLocation)).filePath(u"kvelto"_s);
}
