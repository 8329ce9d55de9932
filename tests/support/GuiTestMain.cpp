
#include "base/RussianLocale.h"

#include <QApplication>
#include <gtest/gtest.h>

// Window tests get a QApplication, offscreen unless a display was asked for, in Russian as the
// program's own.
int main(int argc, char** argv) {
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM"))
        qputenv("QT_QPA_PLATFORM", "offscreen");
    if (qEnvironmentVariableIsEmpty("QTWEBENGINE_DISABLE_SANDBOX"))
        qputenv("QTWEBENGINE_DISABLE_SANDBOX", "1");
    RussianLocale::prepare();
    QApplication app(argc, argv);
    RussianLocale::loadQtTranslations(app);
    ::testing::InitGoogleTest(&argc, argv);
    return RUN_ALL_TESTS();
}
