#pragma once

#include <initializer_list>

class QEvent;
class QLabel;
class QObject;
class QWidget;
struct Site;
namespace Ui {
class MainWindow;
}

// How the main window looks, apart from what it does: fixed size and flags, tab widths,
// button pictures, the about panel's texts and colours, the theme names in the chooser, and
// the edit boxes that stay black on white. Returns the status line's one panel.
QLabel* dressMainWindow(Ui::MainWindow& ui, QWidget& form, const Site& site);

// The label of `labels` that the event ends a left click on (the press grabbed the mouse there,
// the release must end on it too), if any: the window's link labels.
const QObject* clickedLabel(const QObject* watched, const QEvent* event,
                            std::initializer_list<const QWidget*> labels);
