/*
 * Drives the main window through MainWindowFixture: writes a Config.ini, starts the window, then
 * checks the dialogs shown, the pages handed to the shell and player, the requests the loopback
 * server received and the text written back to the settings file. It covers proxy settings read at
 * start-up and saved from the settings tab, a save that cannot write, the theme chooser, the link
 * and add-on buttons and the update check. Dialog records are strings prefixed "message: " or
 * "error: ".
 */
#include "support/FormWidgets.h"
#include "support/MainWindowFixture.h"

#include "player/StartPage.h"
#include "settings/ThemeCatalog.h"

#include <QApplication>
#include <QMouseEvent>
#include <QPushButton>
#include <QTest>
#include <gtest/gtest.h>

using namespace Qt::StringLiterals;

namespace {
// Shown after each successful save of the settings, so it is expected once per click.
const QString saved = u"message: Настройки успешно изменены! Для того что бы новые настройки вступили в силу "
                      u"необходимо перезапустить программу!"_s;
}

// An unparsable port shows the integer error and ends the start there, yet the lists still fill
// and the proxy host is kept with port 0, so a later F2 download fails before any request reaches
// the server.
TEST(StartUp, APortThatIsNotANumberStopsTheRestOfTheStart) {
    MainWindowFixture app;
    app.writeConfig(u"[Proxy]\r\nip=127.0.0.1\r\nport=abc\r\nuseProxy=1\r\n"_s);
    app.start();
    EXPECT_EQ(app.dialogs.shown, QStringList{u"error: ''abc'' is not a valid integer value."_s});
    EXPECT_TRUE(app.player.targets.isEmpty());                                 // no start page
    EXPECT_FALSE(app.window->startPage()->timer().isActive());                 // no blanking
    EXPECT_TRUE(app.server.requests().isEmpty());                              // no update check
    EXPECT_EQ(MainWindowWidgets(app.window).sDBGrid3->model()->rowCount(), 5); // the lists fill as usual
    EXPECT_EQ(app.window->fetcher().proxyServer(), u"127.0.0.1"_s);
    EXPECT_EQ(app.window->fetcher().proxyPort(), 0);
    // Every download now fails before connecting.
    app.window->currentItems().videoPage.bind(app.siteBase() + u"/"_s);
    QTest::keyClick(app.window, Qt::Key_F2);
    EXPECT_EQ(app.dialogs.shown.last(), u"message: Произошла ошибка подключения!"_s);
    EXPECT_TRUE(app.server.requests().isEmpty());
}

TEST(StartUp, TheStoredProxyCarriesEveryDownload) {
    MainWindowFixture app;
    // The loopback server plays the proxy: the request line carries the absolute address.
    app.writeConfig(u"[PROXY]\r\nIP = \"127.0.0.1\"\r\nPort='%1'\r\nuseproxy=2\r\n"_s.arg(app.server.port()));
    const QByteArray home = MainWindowFixture::homePage(u"Версия 7.1.5"_s);
    app.server.respond("HTTP/1.1 200 OK\r\nContent-Type: text/html; charset=utf-8\r\nContent-Length: " +
                       QByteArray::number(home.size()) + "\r\n\r\n" + home);
    app.start();
    // The only request is the start-up update check, sent through the proxy, so its request line
    // carries the full address rather than a bare path.
    ASSERT_EQ(app.server.requests().size(), 1);
    EXPECT_TRUE(app.server.requests()[0].startsWith(
        QByteArray("GET http://127.0.0.1:" + QByteArray::number(app.server.port()) + "/ HTTP/1.1\r\n")))
        << app.server.requests()[0].toStdString();
    EXPECT_TRUE(app.dialogs.shown.isEmpty());
    EXPECT_TRUE(MainWindowWidgets(app.window).sCheckBox1->isChecked());
}

TEST(SettingsTab, SavingTheProxyWritesOnlyWhatTheBoxAllows) {
    MainWindowFixture app;
    // A proxy that refuses connections: the start-up check fails and says so.
    app.writeConfig(u"[Proxy]\r\nip=127.0.0.1\r\nport=1\r\nuseProxy=1\r\n"_s);
    app.start();
    const MainWindowWidgets ui(app.window);
    ui.sEdit1->setText(u"proxy.local"_s);
    ui.sEdit2->setText(u"8080"_s);
    ui.sCheckBox1->setChecked(false);
    ui.sButton1->click();
    // With the box cleared only useProxy changes; the edited host and port are not written and the
    // old ones stay.
    EXPECT_EQ(app.configText(), u"[Proxy]\r\nip=127.0.0.1\r\nport=1\r\nuseProxy=0\r\n"_s);
    ui.sCheckBox1->setChecked(true);
    ui.sButton1->click();
    EXPECT_EQ(app.configText(), u"[Proxy]\r\nip=proxy.local\r\nport=8080\r\nuseProxy=1\r\n"_s);
    EXPECT_EQ(app.dialogs.shown,
              (QStringList{u"message: Произошла ошибка при проверке наличия обновлений программы!"_s, saved,
                           saved}));
}

TEST(SettingsTab, ASaveThatCannotWriteReportsThePath) {
    MainWindowFixture app;
    app.start();
    // A folder where the settings file should be makes every write fail.
    QDir(app.exeDir()).mkdir(u"Config.ini"_s);
    MainWindowWidgets(app.window).sButton1->click();
    EXPECT_EQ(app.dialogs.shown, QStringList{u"error: Unable to write to "_s +
                                             QDir(app.exeDir()).filePath(u"Config.ini"_s) + u"."_s});
}

TEST(SettingsTab, AChosenThemeIsAppliedAtOnceAndStored) {
    MainWindowFixture app;
    // An unknown theme name shows no dialog and leaves the chooser with no selection, index -1.
    app.writeConfig(u"[Skin]\r\nuseSkin=NextAlpha\r\n"_s); // no such theme: the fallback, silently
    app.start();
    EXPECT_TRUE(app.dialogs.shown.isEmpty());
    const QPalette before = QApplication::palette();
    QComboBox* chooser = MainWindowWidgets(app.window).sComboBox1;
    EXPECT_EQ(chooser->count(), 69);
    EXPECT_EQ(chooser->currentIndex(), -1);
    const int dark = static_cast<int>(ThemeCatalog::names().indexOf(u"DarkGlass (internal)"_s));
    // setCurrentIndex does not emit activated, which fires only for a user's pick, so the palette
    // stays unchanged until activated is emitted below.
    chooser->setCurrentIndex(dark); // a change of index by program is no pick
    EXPECT_EQ(QApplication::palette().color(QPalette::Window), before.color(QPalette::Window));
    emit chooser->activated(dark);
    EXPECT_NE(QApplication::palette().color(QPalette::Window), before.color(QPalette::Window));
    EXPECT_EQ(app.window->palette().color(QPalette::Window), QApplication::palette().color(QPalette::Window));
    EXPECT_EQ(app.configText(), u"[Skin]\r\nuseSkin=DarkGlass (internal)\r\n"_s);

    // Picking the theme already shown applies and stores it again.
    app.writeConfig(QString());
    QApplication::setPalette(before);
    emit chooser->activated(dark);
    EXPECT_NE(QApplication::palette().color(QPalette::Window), before.color(QPalette::Window));
    EXPECT_EQ(app.configText(), u"[Skin]\r\nuseSkin=DarkGlass (internal)\r\n"_s);
}

// The label shows the site's host; the two buttons and two labels open their pages in the order
// they are clicked.
TEST(SettingsTab, LinksAndAddOnsOpenTheirPages) {
    MainWindowFixture app;
    app.start();
    const MainWindowWidgets ui(app.window);
    const QString base = app.siteBase();
    EXPECT_EQ(ui.sLabel12->text(), u"127.0.0.1"_s); // the site's host
    ui.sBitBtn4->click();
    ui.sBitBtn5->click();
    QTest::mouseClick(ui.sLabel12, Qt::LeftButton);
    QTest::mouseClick(ui.sLabel15, Qt::LeftButton);
    EXPECT_EQ(app.shell.opened,
              (QStringList{base + u"/index/kvelto_rukovodstvo_polzovatelja/0-16"_s, base + u"/gb"_s,
                           base + u"/"_s, base + u"/index/soglashenie/0-8"_s}));

    app.shell.opened.clear();
    // The five add-on buttons in order: the first four open fixed external pages, the fifth a page
    // on the site.
    for (const char* button : {"sButton1", "sButton2", "sButton3", "sButton4", "sButton5"})
        app.addOns->findChild<QPushButton*>(QString::fromLatin1(button))->click();
    EXPECT_EQ(app.shell.opened,
              (QStringList{u"http://get.adobe.com/ru/flashplayer/"_s,
                           u"http://www.microsoft.com/en-US/windows/products/windows-media-player"_s,
                           u"http://windows.microsoft.com/ru-ru/windows/internet-explorer/onlinekrasota/"_s,
                           u"http://www.microsoft.com/getsilverlight/Get-Started/Install/Default.aspx"_s,
                           base + u"/index/glava_9_kak_smotret_iptv_kanaly/0-21"_s}));
    EXPECT_EQ(app.addOns->windowTitle(), u"Дополнения"_s);
}

// With matching versions the first click only shows a message; once the home page reports another
// version, the second click opens the site.
TEST(SettingsTab, TheUpdateButtonOpensTheSiteOnlyWhenVersionsDiffer) {
    MainWindowFixture app;
    app.start();
    MainWindowWidgets(app.window).sBitBtn3->click();
    EXPECT_EQ(app.dialogs.shown,
              QStringList{u"message: Вы используете последнюю версию программы Kvelto! Для этой "
                          u"версии программы нет доступных обновлений."_s});
    app.server.route("/", MainWindowFixture::homePage(u"Версия 7.2.0"_s));
    MainWindowWidgets(app.window).sBitBtn3->click();
    EXPECT_EQ(app.shell.opened, QStringList{app.siteBase() + u"/"_s});
}
