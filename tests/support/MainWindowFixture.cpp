/*
 * Assembles the whole program for window tests as main() does, with fakes for dialogs, the shell
 * and by default both browser views, and the maker's site on the loopback server. Tests set the
 * public flags and may write Config.ini, then call start(), after which the program's parts are
 * reached through the public pointers.
 */
#include "support/MainWindowFixture.h"
#include "support/FileBytes.h"

#include "base/AppInfo.h"
#include "player/StartPage.h"
#include "player/ui/WebEngineBrowserView.h"
#include "settings/SiteSettings.h"

#include <QDir>
#include <QFile>
#include <QTest>
#include <gtest/gtest.h>

using namespace Qt::StringLiterals;

QByteArray MainWindowFixture::homePage(const QString& version) {
    return "<html><body><div style=\"padding:5px;text-align:center;\"><b>" + version.toUtf8() +
           "</b></div></body></html>";
}

MainWindowFixture::MainWindowFixture(const QString& catalogSql) : db(catalogSql) {
    // Serves "/" with a home page carrying this build's version label.
    server.route("/", homePage(AppInfo::versionLabel), "text/html; charset=utf-8");
}

MainWindowFixture::~MainWindowFixture() = default;

void MainWindowFixture::writeConfig(const QString& text) {
    QFile file(QDir(exeDir()).filePath(u"Config.ini"_s));
    if (file.open(QIODevice::WriteOnly))
        file.write(text.toLatin1());
}

QString MainWindowFixture::siteBase() const {
    return u"http://127.0.0.1:%1"_s.arg(server.port());
}

void MainWindowFixture::start(bool withDatabase) {
    const auto makeBrowser = [this](QWidget* parent, const char* name) {
        // "WebBrowser1" is the player view and any other name the guide's; each is the real web
        // engine view only when its flag is set.
        if (QByteArray(name) == "WebBrowser1" ? realPlayerView : realGuideView)
            return WebEngineBrowserView::factory(shell)(parent, name);
        auto* widget = new QWidget(parent);
        widget->setObjectName(QString::fromLatin1(name));
        // Otherwise an empty named widget stands in, paired with the matching fake view.
        return BrowserWidget{widget, QByteArray(name) == "WebBrowser1" ? &player : &guide};
    };
    Site site = siteFromConfig ? SiteSettings::read(QDir(exeDir()).filePath(u"Config.ini"_s))
                               : Site::onServer(siteBase());
    site.readme = readme;
    // Without a database the catalog path points into a folder that does not exist.
    Program::Setup setup{dialogs,
                         shell,
                         makeBrowser,
                         site,
                         ProgramPlaces{exeDir(), exeDir()},
                         withDatabase ? db.path() : QDir(exeDir()).filePath(u"absent/bdv.db"_s),
                         QDir(exeDir()).filePath(u"downloads"_s)};
    setup.connectTimeout = setup.silenceTimeout = std::chrono::seconds(5);
    program = std::make_unique<Program>(setup);
    window = &program->mainWindow();
    catalog = &program->catalog();
    window->show();
    // With the wait skipped, favorites and addOns stay null.
    if (!waitForFirstPaint)
        return;
    const StartPage& startPage = *window->startPage();
    // A missed wait is only recorded as a failure; start goes on and still sets the pointers
    // below.
    if (!QTest::qWaitFor([&startPage] { return !startPage.pageWaiting(); }, 5000))
        ADD_FAILURE() << "the main window was not painted within 5 s";
    favorites = &program->favorites();
    addOns = &program->addOns();
}

QString MainWindowFixture::configText() const {
    QFile file(QDir(exeDir()).filePath(u"Config.ini"_s));
    return file.open(QIODevice::ReadOnly) ? QString::fromLatin1(file.readAll()) : u"<none>"_s;
}

QByteArray MainWindowFixture::playerPageBytes() const {
    return fileBytes(QDir(exeDir()).filePath(u"main.html"_s));
}
