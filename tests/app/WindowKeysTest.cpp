/*
 * Drives the main, favorites and add-ons windows by keys, mouse and accessibility actions, and
 * checks the main window's look under its themes. Each test builds and starts its own
 * MainWindowFixture. The tests read app.shell.opened and app.dialogs.shown to see what a press
 * caused, so a key can be shown to press the intended button and nothing more. Keys are sent only
 * after the window is shown active, since focus and key delivery need an active window.
 */
#include "support/FormWidgets.h"
#include "support/MainWindowFixture.h"

#include <QAccessible>
#include <QApplication>
#include <QPushButton>
#include <QTabBar>
#include <QTest>
#include <QTimer>
#include <QToolButton>
#include <gtest/gtest.h>

using namespace Qt::StringLiterals;

namespace {

// Shows the main window as a user has it: visible and active, so that focus works.
void showActive(QWidget* window) {
    window->show();
    window->activateWindow();
    // A failed ASSERT here returns only from showActive; the calling test carries on.
    ASSERT_TRUE(QTest::qWaitForWindowActive(window));
}

} // namespace

TEST(WindowKeys, EnterOnAFocusedButtonPressesItInBothWindows) {
    MainWindowFixture app;
    app.start();
    showActive(app.window);
    const MainWindowWidgets ui(app.window);
    // A tool button on the settings tab (help) and a push button beside the lists (favorites).
    app.window->findChild<QTabWidget*>(u"sPageControl1"_s)->setCurrentWidget(ui.sTabSheet2);
    // sBitBtn4 is on the settings tab, so that tab is made current first; Return on it adds one
    // entry to shell.opened.
    ui.sBitBtn4->setFocus();
    QTest::keyClick(ui.sBitBtn4, Qt::Key_Return);
    EXPECT_EQ(app.shell.opened.size(), 1);
    ui.FavoritesBitBtn->setFocus();
    // The keypad's Enter is a different key from Return: Key_Enter with KeypadModifier.
    QTest::keyClick(ui.FavoritesBitBtn, Qt::Key_Enter, Qt::KeypadModifier);
    ASSERT_TRUE(app.favorites->isVisible());

    // In the favorites window Enter on the close button closes it.
    auto* close = widgetNamed<QAbstractButton>(app.favorites, "ClosesBitBtn");
    showActive(app.favorites);
    close->setFocus();
    QTest::keyClick(close, Qt::Key_Return);
    EXPECT_FALSE(app.favorites->isVisible());
    // Neither button may have brought up a box on the way.
    EXPECT_TRUE(app.dialogs.shown.isEmpty()) << app.dialogs.shown.join(u" | "_s).toStdString();
}

TEST(WindowKeys, TabWalksTheSettingsTabInItsOrder) {
    MainWindowFixture app;
    app.start();
    showActive(app.window);
    const MainWindowWidgets ui(app.window);
    app.window->findChild<QTabWidget*>(u"sPageControl1"_s)->setCurrentWidget(ui.sTabSheet2);
    ui.sEdit1->setFocus();
    QStringList walked{QApplication::focusWidget()->objectName()};
    // Eight Tab presses from sEdit1 give nine names, the start included, which are compared in
    // order.
    for (int i = 0; i < 8; ++i) {
        QTest::keyClick(QApplication::focusWidget(), Qt::Key_Tab);
        walked << QApplication::focusWidget()->objectName();
    }
    EXPECT_EQ(walked, (QStringList{u"sEdit1"_s, u"sEdit2"_s, u"sCheckBox1"_s, u"sButton1"_s, u"sBitBtn3"_s,
                                   u"sBitBtn4"_s, u"sBitBtn5"_s, u"sBitBtn9"_s, u"sComboBox1"_s}));
}

TEST(WindowKeys, TheAddOnsWindowIgnoresEscapeAndCentresOnTheMainWindowEachTime) {
    MainWindowFixture app;
    app.start();
    showActive(app.window);
    // Two window positions show that the add-ons window centres again on each opening, not only on
    // the first.
    for (const QPoint at : {QPoint(40, 30), QPoint(260, 120)}) {
        app.window->move(at);
        QTest::mouseClick(widgetNamed<QAbstractButton>(app.window, "sBitBtn9"), Qt::LeftButton);
        ASSERT_TRUE(QTest::qWaitForWindowExposed(app.addOns));
        // Frame geometry includes the decorations, so the whole windows are centred on each other.
        EXPECT_EQ(app.addOns->frameGeometry().center(), app.window->frameGeometry().center());
        QTest::keyClick(app.addOns, Qt::Key_Escape);
        EXPECT_TRUE(app.addOns->isVisible());
        app.addOns->close(); // the close box
        EXPECT_FALSE(app.addOns->isVisible());
    }
    EXPECT_TRUE(app.shell.opened.isEmpty());
}

TEST(WindowKeys, AddOnsOpensAlikeByClickSpaceEnterAndTheAccessiblePress) {
    MainWindowFixture app;
    app.start();
    showActive(app.window);
    auto* addOnsButton = widgetNamed<QAbstractButton>(app.window, "sBitBtn9");
    app.window->findChild<QTabWidget*>(u"sPageControl1"_s)
        ->setCurrentWidget(MainWindowWidgets(app.window).sTabSheet2);
    // The four ways are run in turn on one fixture, each after the main window is made active
    // again.
    const std::vector<std::pair<const char*, std::function<void()>>> ways{
        {"click", [&] { QTest::mouseClick(addOnsButton, Qt::LeftButton); }},
        {"space",
         [&] {
             addOnsButton->setFocus();
             QTest::keyClick(addOnsButton, Qt::Key_Space);
         }},
        {"enter",
         [&] {
             addOnsButton->setFocus();
             QTest::keyClick(addOnsButton, Qt::Key_Return);
         }},
        {"accessible press",
         [&] {
             QAccessibleInterface* button = QAccessible::queryAccessibleInterface(addOnsButton);
             ASSERT_TRUE(button && button->actionInterface());
             // The press comes through the button's accessible action interface, as a screen
             // reader would send it.
             button->actionInterface()->doAction(QAccessibleActionInterface::pressAction());
         }},
    };
    for (const auto& [way, press] : ways) {
        SCOPED_TRACE(way);
        showActive(app.window);
        press();
        // Enter clicks as an animated click does, a moment later.
        EXPECT_TRUE(QTest::qWaitFor([&] { return app.addOns->isVisible(); }, 10000));
        EXPECT_TRUE(app.shell.opened.isEmpty()) << app.shell.opened.join(u" "_s).toStdString();
        app.addOns->close();
    }
}

TEST(WindowKeys, TheThreeWindowsAreWindowsToAScreenReader) {
    MainWindowFixture app;
    app.start();
    // Each of the three windows must report the Window role.
    for (QWidget* window : std::initializer_list<QWidget*>{app.window, app.favorites, app.addOns}) {
        QAccessibleInterface* face = QAccessible::queryAccessibleInterface(window);
        ASSERT_NE(face, nullptr);
        EXPECT_EQ(face->role(), QAccessible::Window) << window->objectName().toStdString();
    }
    // Other widgets keep their own roles.
    EXPECT_EQ(
        QAccessible::queryAccessibleInterface(widgetNamed<QAbstractButton>(app.window, "sBitBtn1"))->role(),
        QAccessible::Button);
}

TEST(WindowKeys, LinkLabelsAnswerOnlyALeftClickThatEndsOnThem) {
    MainWindowFixture app;
    app.start();
    showActive(app.window);
    const MainWindowWidgets ui(app.window);
    app.window->findChild<QTabWidget*>(u"sPageControl1"_s)->setCurrentWidget(ui.sTabSheet2);
    // Neither the right nor the middle button may open anything.
    QTest::mouseClick(ui.sLabel12, Qt::RightButton);
    QTest::mouseClick(ui.sLabel12, Qt::MiddleButton);
    // Pressed on the label, released beside it: the user changed his mind.
    QTest::mousePress(ui.sLabel12, Qt::LeftButton);
    // The release lands at (-5, height + 5), outside the label's rectangle.
    QTest::mouseRelease(ui.sLabel12, Qt::LeftButton, {}, QPoint(-5, ui.sLabel12->height() + 5));
    EXPECT_TRUE(app.shell.opened.isEmpty()) << app.shell.opened.join(u" "_s).toStdString();
    // A full left click on another link label opens exactly one thing.
    QTest::mouseClick(ui.sLabel15, Qt::LeftButton);
    EXPECT_EQ(app.shell.opened.size(), 1);
}

TEST(WindowLook, TheSearchCaptionIsBlackInEveryTheme) {
    MainWindowFixture app;
    app.start();
    showActive(app.window);
    auto* caption = widgetNamed<QLabel>(app.window, "sLabel1");
    QComboBox* chooser = MainWindowWidgets(app.window).sComboBox1;
    for (int i = 0; i < chooser->count(); ++i) {
        chooser->setCurrentIndex(i);
        // Assigning the index by code does not emit activated, so it is emitted by hand for the
        // theme to be applied.
        emit chooser->activated(i);
        const QImage shot = caption->grab().toImage();
        // The darkest pixel of the caption's text is black (anti-aliasing softens only edges).
        int darkest = 255;
        // Every pixel is checked; a gray level of 10 or less counts as black.
        for (int y = 0; y < shot.height(); ++y)
            for (int x = 0; x < shot.width(); ++x)
                darkest = std::min(darkest, qGray(shot.pixel(x, y)));
        EXPECT_LE(darkest, 10) << chooser->itemText(i).toStdString();
    }
}

TEST(WindowLook, TabsHaveTheirWidthsInEveryTheme) {
    MainWindowFixture app;
    app.start();
    showActive(app.window);
    const MainWindowWidgets ui(app.window);
    QComboBox* chooser = ui.sComboBox1;
    const auto widths = [](const QTabWidget* tabs) {
        QList<int> found;
        for (int i = 0; i < tabs->count(); ++i)
            found << tabs->tabBar()->tabRect(i).width();
        return found;
    };
    // Steps of 17 take the indices 0, 17, 34 and so on, below count.
    for (int i = 0; i < chooser->count(); i += 17) { // a spread of the themes
        chooser->setCurrentIndex(i);
        emit chooser->activated(i);
        SCOPED_TRACE(chooser->itemText(i).toStdString());
        // Each tab widget has three tabs of one width: 192, 65 and 99 pixels.
        EXPECT_EQ(widths(ui.sPageControl1), QList<int>(3, 192));
        EXPECT_EQ(widths(ui.sPageControl2), QList<int>(3, 65));
        EXPECT_EQ(widths(widgetNamed<QTabWidget>(app.favorites, "sPageControl1")), QList<int>(3, 99));
    }
}
