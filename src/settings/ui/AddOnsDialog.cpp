/*
 * Builds a fixed-size window whose first four buttons open their pages through Shell, with the
 * links taken from the Site. The fifth button runs the IPTV guide through SiteLinks. Plain Escape
 * is swallowed, and the window re-centres over its owner's top-level window each time it shows.
 */
#include "settings/ui/AddOnsDialog.h"

#include "base/Shell.h"
#include "base/ui/WindowPlacement.h"
#include "settings/SiteLinks.h"
#include "ui_AddOnsDialog.h"

#include <QKeyEvent>

AddOnsDialog::AddOnsDialog(Shell& shell, Dialogs& dialogs, Site site, QWidget* parent)
    : QDialog(parent), m_ui(std::make_unique<Ui::AddOnsDialog>()), m_shell(shell), m_dialogs(dialogs),
      m_site(std::move(site)) {
    m_ui->setupUi(this);
    setObjectName(QStringLiteral("Form5"));
    setWindowFlags(Qt::Dialog | Qt::MSWindowsFixedSizeDialogHint | Qt::WindowTitleHint |
                   Qt::WindowSystemMenuHint | Qt::WindowCloseButtonHint);
    // Combined with MSWindowsFixedSizeDialogHint, this fixes the window at 334×228 pixels, so it
    // cannot be resized.
    setFixedSize(334, 228);
    // There is no Internet Explorer here to start: the Flash Player page opens in the
    // user's own browser like every other page.
    connect(m_ui->sButton1, &QPushButton::clicked, this, [this] { m_shell.open(m_site.flashPlayer()); });
    connect(m_ui->sButton2, &QPushButton::clicked, this, [this] { m_shell.open(m_site.mediaPlayer()); });
    connect(m_ui->sButton3, &QPushButton::clicked, this, [this] { m_shell.open(m_site.explorer()); });
    connect(m_ui->sButton4, &QPushButton::clicked, this, [this] { m_shell.open(m_site.silverlight()); });
    // A new SiteLinks is made on each click from the stored shell, dialogs and site. No SiteLinks
    // object outlives the click.
    connect(m_ui->sButton5, &QPushButton::clicked, this,
            [this] { SiteLinks(m_shell, m_dialogs, m_site).iptvGuide(); });
}

AddOnsDialog::~AddOnsDialog() = default;

void AddOnsDialog::keyPressEvent(QKeyEvent* event) {
    // Only Escape with no modifier is swallowed. Every other key, Escape with modifiers included,
    // goes to QDialog's handling.
    if (event->key() == Qt::Key_Escape && event->modifiers() == Qt::NoModifier) {
        event->accept();
        return;
    }
    QDialog::keyPressEvent(event);
}

void AddOnsDialog::showEvent(QShowEvent* event) {
    // With no parent the window keeps whatever position it has. Otherwise it is placed over the
    // parent's top-level window, not over the parent widget itself.
    if (const QWidget* owner = parentWidget())
        move(centredOver(*this, *owner->window()));
    QDialog::showEvent(event);
}

void AddOnsDialog::showModal() {
    // ApplicationModal blocks input to the other windows, while show() returns at once, unlike
    // exec(). raise and activateWindow bring the window to the front with focus.
    setWindowModality(Qt::ApplicationModal);
    show();
    raise();
    activateWindow();
}
