/*
 * Makes a new icon holding only two pixmaps from the style's icon, at the button's current icon
 * size and at scales 1 and 2.
 */
#include "base/ui/ButtonIcons.h"

#include <QAbstractButton>
#include <QIcon>

void setStandardIcon(QAbstractButton& button, QStyle::StandardPixmap which) {
    const QIcon full = button.style()->standardIcon(which, nullptr, &button);
    QIcon drawn;
    // The size is read now; a later setIconSize() does not draw these pixmaps again.
    for (const qreal scale : {1.0, 2.0})
        drawn.addPixmap(full.pixmap(button.iconSize(), scale));
    button.setIcon(drawn);
}
