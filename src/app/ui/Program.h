#pragma once

#include "base/ProgramPlaces.h"
#include "base/Site.h"
#include "net/PageFetcher.h"
#include "player/ui/BrowserWidget.h"
#include "player/ui/WaitCursorPageSource.h"

#include <QNetworkProxy>
#include <QString>
#include <chrono>
#include <memory>

class Dialogs;
class FilmDownload;
class FilmDownloads;
class FixedPages;
class ListCompletion;
class PlayCommand;
class PlayerPage;
class StartPage;
class ThemeApplier;
class GuideTab;
class UpdateCheck;
class Shell;
class Catalog;
class FavoritesWindow;
class AddOnsDialog;
class MainWindow;
class MprisService;
class FirstPaintWatch;

// The one place where the program is put together, for main() and for the window tests
// alike: the page fetcher, the two browser views and the services the main window's commands
// use, then the main window, the catalog, the favorites window, the add-ons window
// and the film downloads of the player view, in this order; they are destroyed in the
// reverse order (the order of the members below).
class Program {
public:
    struct Setup {
        Dialogs& dialogs;
        Shell& shell;
        BrowserFactory makeBrowser;
        Site site;
        ProgramPlaces places; // where Config.ini and main.html live
        QString catalogPath;  // bdv.db
        QString downloadDir;  // where films the player view downloads are saved
        std::chrono::milliseconds connectTimeout = PageFetcher::defaultConnectTimeout;
        std::chrono::milliseconds silenceTimeout = PageFetcher::defaultSilenceTimeout;
        std::chrono::milliseconds totalTimeout = PageFetcher::defaultTotalTimeout;
    };

    explicit Program(const Setup& setup);
    ~Program();
    Program(const Program&) = delete;
    Program& operator=(const Program&) = delete;

    [[nodiscard]] MainWindow& mainWindow() { return *m_mainWindow; }
    [[nodiscard]] Catalog& catalog() { return *m_catalog; }
    [[nodiscard]] FavoritesWindow& favorites();
    [[nodiscard]] AddOnsDialog& addOns();

private:
    // What only the real player view has: the desktop's media controls and the film downloads.
    void connectPlayerView(const Setup& setup);
    // The favorites window and the add-ons dialog, hidden until asked for: built once the main
    // window has been painted, before input that comes first, or when first asked for.
    void buildOtherWindows();
    // The proxy of the settings tab, for what the program reads besides its pages (stations, logos).
    [[nodiscard]] QNetworkProxy proxy() const;

    PageFetcher m_fetcher;
    WaitCursorPageSource m_download{m_fetcher};
    BrowserWidget m_player; // laid out (and owned) by the main window
    BrowserWidget m_guide;
    std::unique_ptr<PlayerPage> m_page;
    std::unique_ptr<PlayCommand> m_play;
    std::unique_ptr<FilmDownload> m_filmDownload;
    std::unique_ptr<FixedPages> m_fixedPages;
    std::unique_ptr<StartPage> m_startPage;
    std::unique_ptr<UpdateCheck> m_updateCheck;
    std::unique_ptr<ThemeApplier> m_themes;
    std::unique_ptr<GuideTab> m_guideTab;
    std::unique_ptr<MainWindow> m_mainWindow;
    std::unique_ptr<Catalog> m_catalog;
    std::unique_ptr<FavoritesWindow> m_favorites;
    std::unique_ptr<AddOnsDialog> m_addOns;
    Dialogs& m_dialogs;
    Shell& m_shell;
    Site m_site;
    std::unique_ptr<FirstPaintWatch> m_otherWindowsWatch;
    std::unique_ptr<ListCompletion> m_listCompletion;
    std::unique_ptr<FilmDownloads> m_filmDownloads;
    std::unique_ptr<MprisService> m_mpris; // the desktop's media controls
};
