#pragma once

#include "base/MediaKind.h"

#include <QString>
#include <functional>

class QWidget;

// What a feature's command sees of the window whose lists it works on (the main window): the
// list in front, its status line and the way the window runs commands. Each feature keeps its
// wiring in its own room and is handed this.
struct ListWindow {
    QWidget& widget;                       // a parent for the feature's windows; takes dropped files
    std::function<MediaKind()> activeList; // the list in front
    std::function<void()> reread;          // shows that list again (after rows came or went)
    std::function<QString()> statusText;
    std::function<void(const QString&)> showStatus;        // a passing text on the status line
    std::function<void()> restoreStatus;                   // the list's own text again
    std::function<void(const std::function<void()>&)> run; // runs a command as the window does
};
