/*
 * A dialog that checks, adds, refreshes or removes provider accounts kept in the catalog, with
 * their passwords held by ProviderPasswords beside the config. Entry 0 of the box is always "Новый
 * аккаунт", and the stored accounts follow it. Check, Add and Refresh each run on a QThread
 * created per job. The thread posts progress and its final outcome back to this object with
 * invokeMethod. finished joins and deletes the thread, saves the password and rereads the lists.
 * setBusy disables every control while a job runs, so at most one worker exists at a time.
 */
#include "tv/ui/ProviderAccountWindow.h"

#include "base/Dialogs.h"
#include "base/Failure.h"
#include "tv/ProviderAccounts.h"
#include "tv/ProviderPasswords.h"
#include "tv/XtreamPanel.h"

#include <QComboBox>
#include <QDateTime>
#include <QFormLayout>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QThread>
#include <QVBoxLayout>

using namespace Qt::StringLiterals;

namespace {

// Auto-default is off, so Return in a field does not press whichever button last had focus.
QPushButton* button(const QString& text, const char* name, QWidget* parent) {
    auto* made = new QPushButton(text, parent);
    made->setObjectName(QString::fromLatin1(name));
    made->setAutoDefault(false);
    return made;
}

QLineEdit* field(const char* name, QWidget* parent) {
    auto* made = new QLineEdit(parent);
    made->setObjectName(QString::fromLatin1(name));
    return made;
}

} // namespace

// The lists' widget is the parent, so the dialog is owned by it and centred over it.
ProviderAccountWindow::ProviderAccountWindow(ListWindow lists, Dialogs& dialogs, QString configPath,
                                             QString catalogPath)
    : QDialog(&lists.widget), m_lists(std::move(lists)), m_dialogs(dialogs),
      m_configPath(std::move(configPath)), m_catalogPath(std::move(catalogPath)),
      m_accounts(new QComboBox(this)), m_server(field("ProviderServerEdit", this)),
      m_user(field("ProviderUserEdit", this)), m_password(field("ProviderPasswordEdit", this)),
      m_name(field("ProviderNameEdit", this)), m_line(new QLabel(this)),
      m_check(button(u"Проверить"_s, "ProviderCheckButton", this)),
      m_add(button(u"Добавить"_s, "ProviderAddButton", this)),
      m_refresh(button(u"Обновить"_s, "ProviderRefreshButton", this)),
      m_remove(button(u"Удалить"_s, "ProviderRemoveButton", this)),
      m_cancel(button(u"Отмена"_s, "ProviderCancelButton", this)) {
    setObjectName(u"ProviderAccountWindow"_s);
    setWindowTitle(u"Аккаунт провайдера"_s);
    m_accounts->setObjectName(u"ProviderAccountsBox"_s);
    m_password->setEchoMode(QLineEdit::Password);
    m_line->setObjectName(u"ProviderLine"_s);
    // Plain text, so a failure message shows literally even if it looks like markup.
    m_line->setTextFormat(Qt::PlainText);
    m_line->setWordWrap(true);
    m_server->setPlaceholderText(u"http://сервер:порт"_s);

    auto* form = new QFormLayout;
    form->addRow(u"Аккаунт"_s, m_accounts);
    form->addRow(u"Сервер"_s, m_server);
    form->addRow(u"Пользователь"_s, m_user);
    form->addRow(u"Пароль"_s, m_password);
    form->addRow(u"Название"_s, m_name);
    auto* buttons = new QHBoxLayout;
    for (QPushButton* each : {m_check, m_add, m_refresh, m_remove})
        buttons->addWidget(each);
    buttons->addStretch();
    buttons->addWidget(m_cancel);
    auto* layout = new QVBoxLayout(this);
    layout->addLayout(form);
    layout->addWidget(m_line);
    layout->addLayout(buttons);
    resize(520, 260);

    // activated fires only on a user's choice, not on setCurrentIndex or setCurrentText. For that
    // reason showAccounts and finished call accountChosen themselves.
    connect(m_accounts, &QComboBox::activated, this, &ProviderAccountWindow::accountChosen);
    // textEdited, not textChanged: the setText calls inside serverEdited do not call it again.
    connect(m_server, &QLineEdit::textEdited, this, &ProviderAccountWindow::serverEdited);
    connect(m_check, &QPushButton::clicked, this, [this] { start(Work::Check); });
    connect(m_add, &QPushButton::clicked, this, [this] { start(Work::Add); });
    connect(m_refresh, &QPushButton::clicked, this, [this] { start(Work::Refresh); });
    connect(m_remove, &QPushButton::clicked, this, &ProviderAccountWindow::removeChosen);
    connect(m_cancel, &QPushButton::clicked, this, &QDialog::reject);
}

ProviderAccountWindow::~ProviderAccountWindow() {
    // The worker's lambda captures this. Waiting here keeps it from running on a destroyed window.
    if (m_worker) {
        m_worker->wait();
        delete m_worker;
    }
}

void ProviderAccountWindow::showAccounts() {
    m_accounts->clear();
    // Entry 0 is added even when listing fails, so the new-account choice is always there.
    m_accounts->addItem(u"Новый аккаунт"_s);
    try {
        for (const ProviderAccounts::Stored& account : ProviderAccounts(m_catalogPath).list())
            m_accounts->addItem(account.name);
    } catch (const Failure& failure) {
        m_line->setText(failure.message());
    }
    // After clear and the first addItem, entry 0 is current, so this clears the fields and sets
    // the buttons for a new account.
    accountChosen();
    show();
    raise();
    activateWindow();
}

void ProviderAccountWindow::enableForChoice() {
    // Add works only for a new account; Refresh and Remove work only for a stored one. A stored
    // name is read-only because it is the key for both the catalog entry and the password.
    const bool stored = m_accounts->currentIndex() > 0;
    m_refresh->setEnabled(stored);
    m_remove->setEnabled(stored);
    m_add->setEnabled(!stored);
    m_name->setReadOnly(stored);
}

void ProviderAccountWindow::accountChosen() {
    enableForChoice();
    // Index -1, from an empty box, is treated like the new-account entry.
    if (m_accounts->currentIndex() <= 0) {
        for (QLineEdit* each : {m_server, m_user, m_password, m_name})
            each->clear();
        return;
    }
    const QString name = m_accounts->currentText();
    try {
        // A name that find does not return leaves the fields as they were.
        if (const std::optional<ProviderAccounts::Stored> account =
                ProviderAccounts(m_catalogPath).find(name)) {
            m_server->setText(account->server);
            m_user->setText(account->user);
            m_name->setText(account->name);
            m_password->setText(ProviderPasswords::besideConfig(m_configPath).find(name));
        }
    } catch (const Failure& failure) {
        m_line->setText(failure.message());
    }
}

void ProviderAccountWindow::serverEdited(const QString& text) {
    // A pasted link of the panel's: its base, and its user and password into their fields.
    if (!text.contains(u"username="_s))
        return;
    // The field must contain "username=". If fromPasted yields no server, the text stays as typed.
    const XtreamAccount::Pasted pasted = XtreamAccount::fromPasted(text);
    if (pasted.server.isEmpty())
        return;
    m_server->setText(pasted.server);
    if (!pasted.user.isEmpty())
        m_user->setText(pasted.user);
    if (!pasted.password.isEmpty())
        m_password->setText(pasted.password);
}

XtreamAccount ProviderAccountWindow::typedAccount() const {
    // The server field goes through fromPasted again, so a whole pasted link still gives the base
    // server. The user name is trimmed but the password is kept exactly as typed.
    const XtreamAccount::Pasted pasted = XtreamAccount::fromPasted(m_server->text());
    XtreamAccount account{m_name->text().trimmed(), pasted.server, m_user->text().trimmed(),
                          m_password->text()};
    if (account.name.isEmpty())
        account.name = account.host();
    return account;
}

void ProviderAccountWindow::start(Work work) {
    const XtreamAccount account = typedAccount();
    if (account.server.isEmpty() || account.user.isEmpty()) {
        m_line->setText(u"Укажите сервер и пользователя"_s);
        return;
    }
    try {
        // Add refuses a name already stored. find may throw a catalog Failure, which is shown
        // instead.
        if (work == Work::Add && ProviderAccounts(m_catalogPath).find(account.name)) {
            m_line->setText(u"Аккаунт «%1» уже есть: выберите его выше, чтобы обновить"_s.arg(account.name));
            return;
        }
    } catch (const Failure& failure) {
        m_line->setText(failure.message());
        return;
    }
    setBusy(true);
    m_line->setText(work == Work::Check ? u"Вход…"_s : u"Загрузка…"_s);
    // The setup, account and catalog path are read on the GUI thread and copied into the lambda,
    // so the worker never touches the widgets.
    const XtreamPanel::Setup setup = XtreamPanel::setupFrom(m_configPath);
    m_worker = QThread::create([this, work, account, setup, catalogPath = m_catalogPath] {
        QString outcome;
        bool failed = false;
        try {
            XtreamPanel panel(account, setup);
            if (work == Work::Check) {
                // Check only logs in and stores nothing.
                outcome = panel.login(QDateTime::currentSecsSinceEpoch()).line();
            } else {
                // Add and Refresh both store through the panel; the second argument is true only
                // for Refresh.
                outcome = ProviderAccounts(catalogPath)
                              .store(panel, work == Work::Refresh,
                                     [this](qint64 done, qint64 total) {
                                         // The callback runs on the worker. invokeMethod with this
                                         // as context queues the label update onto the GUI thread,
                                         // where the widgets live.
                                         QMetaObject::invokeMethod(this, [this, done, total] {
                                             m_line->setText(u"Загружено: %1 из %2"_s.arg(done).arg(total));
                                         });
                                     })
                              .line();
            }
        } catch (const Failure& failure) {
            // The message is passed through withoutPasswords before it leaves the worker.
            outcome = withoutPasswords(failure.message());
            failed = true;
        }
        QMetaObject::invokeMethod(this, [this, work, outcome, failed] { finished(work, outcome, failed); });
    });
    m_worker->start(QThread::LowPriority);
}

void ProviderAccountWindow::finished(Work work, const QString& outcome, bool failed) {
    // The lambda has already posted this call and is returning. wait makes sure the thread has
    // ended before it is deleted.
    m_worker->wait();
    delete m_worker;
    m_worker = nullptr;
    setBusy(false);
    m_line->setText(outcome);
    // A failure or a plain Check stores no password and rereads nothing.
    if (failed || work == Work::Check)
        return;
    // The fields were disabled during the job, so they still hold the account that was sent.
    const XtreamAccount account = typedAccount();
    try {
        if (ProviderPasswords::besideConfig(m_configPath).store(account.name, account.password) ==
                ProviderPasswords::Place::File &&
            !m_fileNoted) {
            m_fileNoted = true;
            m_line->setText(outcome +
                            u"\nСвязка ключей недоступна: пароль хранится в файле рядом с Config.ini, "
                            u"доступном только вам."_s);
        }
    } catch (const Failure& failure) {
        // The password failure is appended to the outcome, and the lists are still reread below.
        m_line->setText(outcome + u'\n' + failure.message());
    }
    m_lists.reread();
    m_dialogs.message(outcome);
    // After Add, the accounts are listed again and the new one is chosen. setCurrentText does not
    // emit activated, so accountChosen runs here.
    if (work == Work::Add) {
        showAccounts();
        m_accounts->setCurrentText(account.name);
        accountChosen();
    }
}

void ProviderAccountWindow::removeChosen() {
    const QString name = m_accounts->currentText();
    // Entry 0 cannot be removed, and a No answer leaves everything as it was.
    if (m_accounts->currentIndex() <= 0 || !m_dialogs.questionDefaultNo(u"Удалить аккаунт и его записи?"_s))
        return;
    try {
        // The catalog entry goes first. If that throws, the password is left in place.
        ProviderAccounts(m_catalogPath).remove(name);
        ProviderPasswords::besideConfig(m_configPath).remove(name);
        m_line->setText(u"Аккаунт «%1» удалён"_s.arg(name));
    } catch (const Failure& failure) {
        m_line->setText(failure.message());
    }
    m_lists.reread();
    // The removal line is saved and restored, so a listing error from showAccounts cannot hide it.
    const QString line = m_line->text();
    showAccounts();
    m_line->setText(line);
}

void ProviderAccountWindow::setBusy(bool busy) {
    for (QWidget* each : std::initializer_list<QWidget*>{m_accounts, m_server, m_user, m_password, m_name,
                                                         m_check, m_add, m_refresh, m_remove, m_cancel})
        each->setEnabled(!busy);
    // Enabling every control turned Add, Refresh and Remove all on; enableForChoice applies the
    // per-choice rules again.
    if (!busy)
        enableForChoice();
}
