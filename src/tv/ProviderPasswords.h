#pragma once

#include <QJsonObject>
#include <QString>

// Where the passwords of provider accounts are kept: the desktop's keyring (Secret Service,
// KWallet, through QtKeychain), else, where no keyring answers, a file beside Config.ini that
// only its owner may read (provider-passwords.json, mode 0600). Never Config.ini.
class ProviderPasswords {
public:
    enum class Place { Keyring, File };

    // `useKeyring` false keeps to the file (where asking the desktop would hang, as in tests).
    explicit ProviderPasswords(QString configFolder, bool useKeyring = true);
    // Beside that Config.ini, with the keyring unless its [Provider] keyring=0.
    [[nodiscard]] static ProviderPasswords besideConfig(const QString& configPath);

    // Throws Failure when neither place takes it.
    Place store(const QString& account, const QString& password);
    // Empty when none is kept.
    [[nodiscard]] QString find(const QString& account) const;
    void remove(const QString& account);

    [[nodiscard]] QString fileName() const;

private:
    [[nodiscard]] QJsonObject fileEntries() const;
    void writeFile(const QJsonObject& entries);

    QString m_folder;
    bool m_useKeyring;
};
