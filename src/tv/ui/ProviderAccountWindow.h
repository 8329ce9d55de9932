#pragma once

#include "base/ui/ListWindow.h"

#include <QDialog>
#include <QString>

class Dialogs;
class QComboBox;
class QLabel;
class QLineEdit;
class QPushButton;
class QThread;
struct XtreamAccount;

// Ctrl+P "Аккаунт провайдера…": an IPTV subscription's server, user and password. "Проверить"
// logs in and tells the account's state on the window's line; "Добавить" logs in and brings its
// channels, radio and films to the lists ("Загружено: N из M" meanwhile, a box at the end); an
// account chosen above is refreshed ("Обновить", always from the panel) or removed ("Удалить",
// after a question with No the default). The panel is asked on a thread of its own: the windows
// stay responsive. The password goes to the keyring, or the file beside Config.ini.
class ProviderAccountWindow : public QDialog {
    Q_OBJECT
public:
    ProviderAccountWindow(ListWindow lists, Dialogs& dialogs, QString configPath, QString catalogPath);
    ~ProviderAccountWindow() override;

    // Shown with the accounts read afresh.
    void showAccounts();

private:
    enum class Work { Check, Add, Refresh };
    void accountChosen();
    void enableForChoice();
    void serverEdited(const QString& text);
    [[nodiscard]] XtreamAccount typedAccount() const;
    void start(Work work);
    void finished(Work work, const QString& outcome, bool failed);
    void removeChosen();
    void setBusy(bool busy);

    ListWindow m_lists;
    Dialogs& m_dialogs;
    QString m_configPath;
    QString m_catalogPath;
    QComboBox* m_accounts;
    QLineEdit* m_server;
    QLineEdit* m_user;
    QLineEdit* m_password;
    QLineEdit* m_name;
    QLabel* m_line;
    QPushButton* m_check;
    QPushButton* m_add;
    QPushButton* m_refresh;
    QPushButton* m_remove;
    QPushButton* m_cancel;
    QThread* m_worker = nullptr;
    bool m_fileNoted = false; // the window said once that the password went to the file
};
