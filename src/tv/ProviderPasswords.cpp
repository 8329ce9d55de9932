/*
 * Keeps provider account passwords in the desktop keyring when that is enabled, and otherwise in a
 * JSON object in provider-passwords.json in the config folder, keyed by account name. Each keyring
 * call is a QtKeychain job that runs to its end inside a local event loop, so store, find and
 * remove block until the keyring answers. store tries the keyring first and clears any file copy
 * once the keyring takes the password. find reads the keyring first and then the file, and remove
 * clears both places. The file is always rewritten whole.
 */
#include "tv/ProviderPasswords.h"

#include "base/Failure.h"
#include "settings/IniFile.h"

#include <QDir>
#include <QEventLoop>
#include <QFile>
#include <QFileInfo>
#include <QJsonDocument>
#include <cstdio>
#include <qt6keychain/keychain.h>

using namespace Qt::StringLiterals;

namespace {

// Every keyring entry is filed under this one service name, with the account name as its key.
const QString service = u"kvelto"_s;

// Runs a keyring job to its end; false when the keyring did not do it.
bool ran(QKeychain::Job& job) {
    // Each caller owns its job on the stack, so the job must not delete itself when it finishes.
    job.setAutoDelete(false);
    QEventLoop loop;
    // The loop runs until the job's finished signal; error() is only read after that.
    QObject::connect(&job, &QKeychain::Job::finished, &loop, &QEventLoop::quit);
    job.start();
    loop.exec();
    return job.error() == QKeychain::NoError;
}

} // namespace

ProviderPasswords::ProviderPasswords(QString configFolder, bool useKeyring)
    : m_folder(std::move(configFolder)), m_useKeyring(useKeyring) {}

ProviderPasswords ProviderPasswords::besideConfig(const QString& configPath) {
    // Keyring use is on when the setting is absent, so only an explicit false keeps passwords to
    // the file.
    return ProviderPasswords(QFileInfo(configPath).absolutePath(),
                             IniFile(configPath).ReadBool(u"Provider"_s, u"keyring"_s, true));
}

QString ProviderPasswords::fileName() const {
    return QDir(m_folder).filePath(u"provider-passwords.json"_s);
}

ProviderPasswords::Place ProviderPasswords::store(const QString& account, const QString& password) {
    if (m_useKeyring) {
        QKeychain::WritePasswordJob job(service);
        job.setKey(account);
        job.setTextData(password);
        // If the keyring fails, control falls through and the password goes to the file instead.
        if (ran(job)) {
            // A password kept in the file before the keyring answered goes from there.
            if (fileEntries().contains(account)) {
                QJsonObject entries = fileEntries();
                entries.remove(account);
                writeFile(entries);
            }
            return Place::Keyring;
        }
    }
    QJsonObject entries = fileEntries();
    entries.insert(account, password);
    writeFile(entries);
    return Place::File;
}

QString ProviderPasswords::find(const QString& account) const {
    if (m_useKeyring) {
        QKeychain::ReadPasswordJob job(service);
        job.setKey(account);
        // A failed read, whether the entry is missing or there is no keyring, falls back to the
        // file, so a password stored there while the keyring was away is still found.
        if (ran(job))
            return job.textData();
    }
    // An account absent from the file gives an empty string.
    return fileEntries().value(account).toString();
}

void ProviderPasswords::remove(const QString& account) {
    if (m_useKeyring) {
        QKeychain::DeletePasswordJob job(service);
        job.setKey(account);
        (void)ran(job);
    }
    // The file copy is removed whatever the keyring did, and the file is only rewritten when it
    // held the account.
    QJsonObject entries = fileEntries();
    if (entries.contains(account)) {
        entries.remove(account);
        writeFile(entries);
    }
}

QJsonObject ProviderPasswords::fileEntries() const {
    QFile file(fileName());
    // A missing or unreadable file counts as holding no entries.
    if (!file.open(QIODevice::ReadOnly))
        return {};
    // At most 1 MiB is read; invalid JSON or a non-object top level yields an empty object.
    return QJsonDocument::fromJson(file.read(1 << 20)).object();
}

void ProviderPasswords::writeFile(const QJsonObject& entries) {
    // Made readable by its owner alone before a byte is in it, then put in place whole.
    const QString target = fileName();
    const QString written = target + u".new"_s;
    // A .new file left by an earlier failed write would make the NewOnly open below fail.
    QFile::remove(written);
    QFile file(written);
    const QByteArray bytes = QJsonDocument(entries).toJson();
    if (!file.open(QIODevice::WriteOnly | QIODevice::NewOnly,
                   QFileDevice::ReadOwner | QFileDevice::WriteOwner) ||
        file.write(bytes) != bytes.size() || !file.flush()) {
        // The partial temporary file is deleted so that no half-written copy stays beside the real
        // one.
        file.remove();
        throw Failure(u"Пароль не сохранён: файл %1 не записывается"_s.arg(QDir::toNativeSeparators(target)));
    }
    // The file is closed before the rename so the renamed file is complete.
    file.close();
    // rename(2) puts it over the old file in one step.
    if (std::rename(QFile::encodeName(written).constData(), QFile::encodeName(target).constData()) != 0) {
        QFile::remove(written);
        throw Failure(u"Пароль не сохранён: файл %1 не записывается"_s.arg(QDir::toNativeSeparators(target)));
    }
}
