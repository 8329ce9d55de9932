/*
 * Checks that applying a theme repaints windows that are already shown as well as widgets made
 * afterwards, and that a name the catalog lacks falls back to Acryl. Each case compares colours
 * read from rendered widgets and from the application palette against the palette ThemeCatalog
 * gives for the theme name.
 */
#include "settings/ui/ThemeApplier.h"
#include "settings/ThemeCatalog.h"

#include <QApplication>
#include <QLabel>
#include <QStatusBar>
#include <QTableView>
#include <QVBoxLayout>
#include <QWidget>
#include <gtest/gtest.h>

using namespace Qt::StringLiterals;

namespace {

// Renders the widget off screen with grab and reads its middle pixel, away from any border or
// frame. For a widget 180 by 120 that is pixel (90, 60).
QColor centreOf(QWidget& widget) {
    const QImage image = widget.grab().toImage();
    return image.pixelColor(image.width() / 2, image.height() / 2);
}

TEST(ThemeApplier, RedrawsOpenWindowsAndLaterOnes) {
    ThemeApplier applier;
    // A fresh applier reports NextAlpha as its theme before any apply.
    EXPECT_EQ(applier.current(), u"NextAlpha (internal)"_s);

    QWidget before;
    before.resize(200, 400);
    auto* panel = new QWidget(&before);
    // The section property is what asks for the theme's panel colour, and the centre check below
    // expects colours.panel there.
    panel->setProperty("kveltoSection", u"PANEL"_s);
    auto* status = new QStatusBar(&before);
    // A catalog list is black on white in every theme, also when it was marked after a theme was
    // drawn (the windows are drawn in the stored theme before their lists are bound).
    auto* list = new QTableView(&before);
    auto* layout = new QVBoxLayout(&before);
    layout->addWidget(panel, 1);
    layout->addWidget(status);
    layout->addWidget(list, 1);
    before.show();
    applier.apply(u"DarkGlass (internal)"_s);
    ThemeApplier::markSection(*list, u"LIST"_s);
    EXPECT_EQ(centreOf(*list->viewport()), QColor(Qt::white));

    // DarkGlass is applied a second time here, so repeating the current theme must still give the
    // same results.
    for (const QString& theme : {u"DarkGlass (internal)"_s, u"Wood (internal)"_s}) {
        const ThemePalette& colours = ThemeCatalog::palette(theme);
        EXPECT_EQ(applier.apply(theme), theme);
        EXPECT_EQ(applier.current(), theme);
        EXPECT_EQ(QApplication::palette().color(QPalette::Window), QColor(colours.window));
        EXPECT_EQ(QApplication::palette().color(QPalette::Base), QColor(colours.base));
        EXPECT_EQ(before.palette().color(QPalette::Window), QColor(colours.window)) << theme.toStdString();
        EXPECT_EQ(before.palette().color(QPalette::ButtonText), QColor(colours.buttonText));
        EXPECT_EQ(centreOf(*panel), QColor(colours.panel)) << theme.toStdString();
        EXPECT_EQ(centreOf(*status), QColor(colours.statusBar)) << theme.toStdString();
        EXPECT_EQ(centreOf(*list->viewport()), QColor(Qt::white)) << theme.toStdString();

        // This label is created after apply, so its palette comes from the application palette the
        // theme set, not from a repaint of open windows.
        QLabel after(u"later"_s);
        EXPECT_EQ(after.palette().color(QPalette::WindowText), QColor(colours.windowText));
    }
}

TEST(ThemeApplier, UnknownNameFallsBackToAcryl) {
    ThemeApplier applier;
    // The name without its suffix is not in the catalog, so apply returns the fallback name rather
    // than the one asked for.
    EXPECT_EQ(applier.apply(u"NextAlpha"_s), u"Acryl (internal)"_s);
    EXPECT_EQ(applier.current(), u"Acryl (internal)"_s);
    EXPECT_EQ(QApplication::palette().color(QPalette::Highlight),
              QColor(ThemeCatalog::palette(u"Acryl (internal)"_s).highlight));
}

} // namespace
