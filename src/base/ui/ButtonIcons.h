#pragma once

#include <QStyle>

class QAbstractButton;

// Gives a button one of the style's standard pictures, at the size the button draws it on screens
// of one and two times the scale. The style's own icon holds the picture at up to 128 pixels as
// well, each read at once: some 50 KB an icon, kept for nothing.
void setStandardIcon(QAbstractButton& button, QStyle::StandardPixmap which);
