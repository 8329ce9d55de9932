#pragma once

#include <QString>
#include <QStringList>

// The modal boxes through which the program talks to the user.
// Every box carries the application title as its caption.
class Dialogs {
public:
    virtual ~Dialogs() = default;
    // Plain box: no icon, one "OK" button.
    virtual void message(const QString& text) = 0;
    // "&Yes" / "&No"; true only when Yes was chosen.
    virtual bool question(const QString& text) = 0;
    // The same box with "&No" as the default button (what Enter presses), for a Yes that
    // cannot be undone.
    virtual bool questionDefaultNo(const QString& text) = 0;
    // Error icon, one "OK" button. The text is shown as given: callers pass it
    // through errorBoxText() first.
    virtual void error(const QString& text) = 0;
    // Information icon, one "OK" button.
    virtual void information(const QString& text) = 0;
    // The same with a longer text the box shows behind its own "Show Details…" button.
    virtual void information(const QString& text, const QString& details) = 0;
    // The open-file dialog for one or more existing files; empty when cancelled. `filters`
    // in the "Name (*.a *.b);;Other (*)" form.
    [[nodiscard]] virtual QStringList chooseFiles(const QString& caption, const QString& filters) = 0;
    // A one-line text asked for in a box with `label` over its field; empty when cancelled.
    [[nodiscard]] virtual QString askText(const QString& caption, const QString& label) = 0;
};
