/*
 * Answers questions about a window's three lists by scanning them in array order: which media kind
 * a tab page shows, which list a double-click landed on, and moving a list's current row by a
 * step.
 */
#include "catalog/ui/KindLists.h"

#include "catalog/ui/GridBinding.h"

#include <QTableView>

MediaKind KindLists::kindOf(const QWidget* selectedPage) const {
    for (const List& list : lists)
        if (list.kind != MediaKind::Radio && list.page == selectedPage)
            return list.kind;
    return MediaKind::Radio;
}

std::optional<MediaKind> KindLists::doubleClicked(QObject* watched, QEvent* event) const {
    for (const List& list : lists)
        if (isDoubleClickOn(list.grid, watched, event))
            return list.kind;
    return std::nullopt;
}

bool KindLists::stepCurrent(MediaKind kind, int step) const {
    for (const List& list : lists) {
        if (list.kind != kind)
            continue;
        const QModelIndex current = list.grid->currentIndex();
        // With no current index the start is -1, so a step of 1 selects row 0, and the column
        // falls back to 0.
        const int row = (current.isValid() ? current.row() : -1) + step;
        if (row < 0 || row >= list.grid->model()->rowCount())
            return false;
        list.grid->setCurrentIndex(list.grid->model()->index(row, qMax(0, current.column())));
        return true;
    }
    return false;
}
