#pragma once

#include "base/Site.h"

#include <QDialog>
#include <memory>

namespace Ui {
class AddOnsDialog;
}
class Dialogs;
class Shell;

// The add-ons window: the plug-ins and players the streams need, each with a
// button that opens its download page. Shown modally; keeps no state.
class AddOnsDialog : public QDialog {
    Q_OBJECT
public:
    AddOnsDialog(Shell& shell, Dialogs& dialogs, Site site, QWidget* parent = nullptr);
    ~AddOnsDialog() override;

    // Shown modally without a loop of its own: a press that ends later (the accessible action's
    // animated click) must not run on inside the window, onto its focused button.
    void showModal();

protected:
    // Only the close box closes the window: Escape does nothing here.
    void keyPressEvent(QKeyEvent* event) override;
    // Centred on the main window each time it shows, wherever that has moved.
    void showEvent(QShowEvent* event) override;

private:
    std::unique_ptr<Ui::AddOnsDialog> m_ui;
    Shell& m_shell;
    Dialogs& m_dialogs; // the IPTV guide's box when there is no site
    Site m_site;
};
