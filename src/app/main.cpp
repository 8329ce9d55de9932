#include "app/ui/DesktopShell.h"
#include "app/ui/MainWindow.h"
#include "app/ui/MessageBoxDialogs.h"
#include "app/ui/Program.h"
#include "base/AppInfo.h"
#include "base/LargeHeapPages.h"
#include "base/ProgramPlaces.h"
#include "base/RussianLocale.h"
#include "player/ui/WebEngineBrowserView.h"
#include "settings/SiteSettings.h"

#include <QApplication>
#include <QNetworkProxyFactory>
#include <QPointer>
#include <QScreen>
#include <QSocketNotifier>
#include <QStandardPaths>
#include <csignal>
#include <functional>
#include <memory>
#include <sys/socket.h>
#include <unistd.h>

using namespace Qt::StringLiterals;

namespace {

int signalPipe[2] = {-1, -1};
QPointer<QWidget> mainWindow;

void onTerminate(int) {
    const char byte = 1;
    [[maybe_unused]] const auto written = ::write(signalPipe[1], &byte, 1);
}

// SIGTERM and SIGINT end the program like the close button does (main.html removed,
// windows destroyed in order), also while a box is open or start-up is still going on.
void onTermination(const std::function<void()>& end) {
    if (::socketpair(AF_UNIX, SOCK_STREAM, 0, signalPipe) != 0)
        return;
    auto* notifier = new QSocketNotifier(signalPipe[0], QSocketNotifier::Read, qApp);
    QObject::connect(notifier, &QSocketNotifier::activated, qApp, [end] {
        char byte;
        [[maybe_unused]] const auto got = ::read(signalPipe[0], &byte, 1);
        end();
    });
    std::signal(SIGTERM, onTerminate);
    std::signal(SIGINT, onTerminate);
}

} // namespace

int main(int argc, char** argv) {
    // Before anything is allocated: start-up is then a good deal quicker (see the header).
    LargeHeapPages::enable();
    // Chromium's sandbox cannot run as root; the view is useless without this.
    if (::geteuid() == 0 && qEnvironmentVariableIsEmpty("QTWEBENGINE_DISABLE_SANDBOX"))
        qputenv("QTWEBENGINE_DISABLE_SANDBOX", "1");
    // The engine would put a media player of its own into the desktop's media controls, which
    // knows nothing of the program; Kvelto's own (MprisService) is the one the desktop shows.
    qputenv("QTWEBENGINE_CHROMIUM_FLAGS",
            qgetenv("QTWEBENGINE_CHROMIUM_FLAGS") +
                " --disable-features=HardwareMediaKeyHandling,MediaSessionService");
    RussianLocale::prepare();
    QCoreApplication::setAttribute(Qt::AA_ShareOpenGLContexts);
    QApplication app(argc, argv);
    // Before any window: Qt's dialogs, menus and key names in Russian.
    RussianLocale::loadQtTranslations(app);
    QApplication::setApplicationName(AppInfo::title);
    app.setQuitOnLastWindowClosed(false);
    // The player view goes to the network the system's way (http_proxy, https_proxy, no_proxy or
    // the desktop's settings), as what the program reads for it does (PlaybackProxy); every
    // download of the program's own names the proxy of the settings tab itself.
    QNetworkProxyFactory::setUseSystemConfiguration(true);

    MessageBoxDialogs dialogs;
    bool terminated = false;
    onTermination([&] {
        terminated = true;
        dialogs.stop();
        if (mainWindow)
            mainWindow->close();
    });
    // The desktop menu starts the program with --desktop: it then works in the user's data
    // folder (a shell start keeps the current folder, where bdv.db is looked for).
    const QString executableDir = QCoreApplication::applicationDirPath();
    if (QCoreApplication::arguments().contains(u"--desktop"_s))
        ProgramPlaces::enterUserDataDir(executableDir);
    const ProgramPlaces places = ProgramPlaces::forExecutable(executableDir);
    DesktopShell shell;
    // The maker's site and the start-up page, when Config.ini names them; help falls back on
    // the README shipped with the program.
    Site site = SiteSettings::read(places.settingsFile());
    site.readme = SiteSettings::shippedReadme(executableDir);
    const BrowserFactory makeBrowser = WebEngineBrowserView::factory(shell);

    // A termination request during start-up (while its boxes are up) ends the program
    // before the main window is shown.
    Program program({dialogs, shell, makeBrowser, site, places, u"bdv.db"_s,
                     QStandardPaths::writableLocation(QStandardPaths::DownloadLocation)});
    MainWindow& window = program.mainWindow();
    mainWindow = &window;

    if (QScreen* screen = QGuiApplication::primaryScreen())
        window.move(screen->availableGeometry().center() - window.rect().center());
    int code = 0;
    if (!terminated) {
        window.show();
        code = QApplication::exec();
    }

    return code;
}
