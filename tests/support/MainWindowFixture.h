#pragma once

#include "app/ui/MainWindow.h"
#include "app/ui/Program.h"
#include "catalog/Catalog.h"
#include "favorites/ui/FavoritesWindow.h"
#include "settings/ui/AddOnsDialog.h"
#include "support/FakePorts.h"
#include "support/LoopbackHttpServer.h"
#include "support/TempCatalog.h"

#include <QTemporaryDir>
#include <memory>

// The whole program as main() assembles it, with fake boxes, shell and browser
// views, the catalog in a temporary folder and the maker's site on a loopback server.
class MainWindowFixture {
public:
    static QByteArray homePage(const QString& version);

    explicit MainWindowFixture(const QString& catalogSql = TempCatalog::sampleSql());
    ~MainWindowFixture();

    // Writes Config.ini beside the "executable" before start().
    void writeConfig(const QString& text);
    // Builds the windows and the catalog in the program's order, shows the main window and, unless
    // told not to, waits for its first paint (what comes then, such as the start page and the
    // hidden windows, has come; `favorites` and `addOns` are set only then).
    void start(bool withDatabase = true);
    [[nodiscard]] QString exeDir() const { return m_exeDir.path(); }
    [[nodiscard]] QString configText() const;
    [[nodiscard]] QByteArray playerPageBytes() const;
    [[nodiscard]] QString siteBase() const;

    // The maker's site is the loopback server unless the test asks for what Config.ini's
    // [Site] names, as main() reads it; readme is the help without a site.
    bool siteFromConfig = false;
    QString readme;
    bool waitForFirstPaint = true;
    // The player view, or the guide's, is the program's real one (the web engine), not a fake.
    bool realPlayerView = false;
    bool realGuideView = false;

    LoopbackHttpServer server;
    TempCatalog db;
    FakeDialogs dialogs;
    FakeShell shell;
    FakeBrowserView player;
    FakeBrowserView guide;
    // The program as main() assembles it; the pointers below are its parts once started.
    std::unique_ptr<Program> program;
    MainWindow* window = nullptr;
    Catalog* catalog = nullptr;
    FavoritesWindow* favorites = nullptr;
    AddOnsDialog* addOns = nullptr;

private:
    QTemporaryDir m_exeDir;
};
