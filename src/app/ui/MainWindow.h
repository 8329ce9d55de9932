#pragma once

#include "app/ui/HiddenMenu.h"
#include "base/MediaKind.h"
#include "base/Site.h"
#include "base/ui/ListWindow.h"
#include "catalog/CurrentItems.h"
#include "net/PageFetcher.h"
#include "player/ui/BrowserWidget.h"
#include "player/ui/WaitCursorPageSource.h"

#include <QWidget>
#include <functional>
#include <memory>

namespace Ui {
class MainWindow;
}
struct KindLists;
class Dialogs;
class FilmDownload;
class FixedPages;
class PlayCommand;
class PlayerPage;
class Query;
class QAbstractButton;
class QLabel;
class QTableView;
class SettingsTab;
class Shell;
class StartPage;
class Catalog;
class FavoritesWindow;
class AddOnsDialog;
class PlaylistImport;
class ListCheck;
class StationDirectoryCommand;
class ProviderAccountWindow;
class ThemeApplier;
class GuideTab;
class GuideTabFollower;
class FirstPaintWatch;
class UpdateCheck;

// What the main window needs from the platform; main.cpp passes the real ones,
// tests pass fakes.
struct MainWindowPorts {
    Dialogs& dialogs;
    Shell& shell;
    Site site;
    QString settingsFile; // Config.ini
    QString catalogPath;  // bdv.db, which the playlist import adds to
    PageFetcher& fetcher; // the program's one HTTP client
};

// What the main window's commands work with, built once by the assembly (Program), which
// also makes the two browser views that the window lays out on its tabs.
struct MainWindowServices {
    BrowserWidget player; // WebBrowser1, on the player tab
    BrowserWidget guide;  // WebBrowser2, on the TV guide tab
    PlayerPage& page;
    PlayCommand& play;
    FilmDownload& filmDownload;
    FixedPages& fixedPages;
    StartPage& startPage;
    UpdateCheck& updateCheck;
    ThemeApplier& themes;
    GuideTab& guideTab; // what the TV guide tab shows
};

// The main window: the player and TV guide views, the settings tab, the three
// catalog lists and the command map of buttons, tabs and hidden menu keys.
class MainWindow : public QWidget {
    Q_OBJECT
public:
    MainWindow(MainWindowPorts ports, MainWindowServices services, QWidget* parent = nullptr);
    ~MainWindow() override;

    // Binds the lists, holders and status line to the catalog; called once it
    // exists and before its queries open.
    void bindCatalog(Catalog& catalog);
    // The windows created after the main window: `build` makes them (and hands them over here)
    // when a command needs them before the program has built them.
    void setOtherWindows(FavoritesWindow* favorites, AddOnsDialog* addOns);
    void buildOtherWindowsWith(std::function<void()> build) { m_buildOtherWindows = std::move(build); }

    // Runs one command: a failure it does not catch goes to the error box.
    void run(const std::function<void()>& command);

    [[nodiscard]] MediaKind activeList() const;
    [[nodiscard]] CurrentItems& currentItems() { return m_items; }
    [[nodiscard]] PlayCommand& playCommand() { return m_services.play; }
    [[nodiscard]] PageFetcher& fetcher() { return m_ports.fetcher; }
    [[nodiscard]] StartPage* startPage() { return &m_services.startPage; }
    [[nodiscard]] QString statusText() const;
    // A passing text on the status line (a download's progress) until restoreStatus(),
    // which shows the active list's current title again; list changes meanwhile wait.
    void showStatus(const QString& text);
    void restoreStatus();
    [[nodiscard]] QString playerPagePath() const;

    // Commands of the command map, each named for what it does; the comment names its trigger.
    void playCurrent();           // the play button (sBitBtn2) and F2
    void showFilmDownload();      // the film download button (sBitBtn6) and F3
    void sortActiveList();        // the sort button (SortBitBtn) and F5
    void askAndQuit();            // F10: ends after a question
    void showFavorites();         // the favorites button (FavoritesBitBtn) and Ctrl+A
    void addCurrentToFavorites(); // the add-to-favorites button (AddToFavoritesBitBtn) and Insert
    void showAddOns();            // the add-ons button (sBitBtn9)
    void saveProxySettings();     // the save-proxy button (sButton1) on the settings tab
    void playNeighbour(int step); // the desktop's Next (+1) and Previous (-1): that row, played as F2 does
    void showStationDirectory();  // Ctrl+R: the directory of radio stations
    void showProviderAccounts();  // Ctrl+P: a provider's account
    void checkCurrentList();      // Ctrl+K: which rows of the active list still work

signals:
    // The window is closing and the program ends: running work stops now (film downloads).
    void closing();

protected:
    void closeEvent(QCloseEvent* event) override;
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    // What the features' commands see of the window.
    [[nodiscard]] ListWindow listWindow();
    void setUp();             // once the window is built: start page, settings, first list
    void searchAsTyped();     // each edit of the search box (FindEdit)
    void activeListChanged(); // a click on another list tab (sPageControl2)
    void themeChosen();       // a theme picked in the chooser (sComboBox1)
    void dataSourceChange(MediaKind kind);
    void play(MediaKind kind);
    void playGrid(MediaKind kind);
    void showPage(QWidget* page);
    void rereadActiveList();
    // A command of the command map with the button and the key (and its modifiers) that run it;
    // a command without a button has none, one without a key the key 0.
    struct Command {
        QAbstractButton* button;
        Qt::KeyboardModifiers modifiers;
        int key;
        std::function<void()> work;
    };
    [[nodiscard]] std::vector<Command> commands();
    // The hidden menu's keys and the commands they run.
    std::vector<HiddenMenu::Item> menuItems();
    // The three catalog lists with their tab pages.
    [[nodiscard]] KindLists lists() const;

    std::unique_ptr<Ui::MainWindow> m_ui;
    MainWindowPorts m_ports;
    MainWindowServices m_services;
    CurrentItems m_items;
    std::unique_ptr<SettingsTab> m_settingsTab; // holds the settings file from start to the end
    QLabel* m_statusPanel = nullptr;
    QString m_listStatus;         // what the status line shows when no passing text is up
    bool m_passingStatus = false; // showStatus() text is up
    Catalog* m_catalog = nullptr;
    FavoritesWindow* m_favorites = nullptr;
    AddOnsDialog* m_addOns = nullptr;
    std::function<void()> m_buildOtherWindows;
    bool m_selectingByProgram = false;
    std::unique_ptr<HiddenMenu> m_menu;
    WaitCursorPageSource m_listDownload{m_ports.fetcher};      // lists imported by address (Escape cancels)
    std::unique_ptr<StationDirectoryCommand> m_directory;      // Ctrl+R
    std::unique_ptr<ProviderAccountWindow> m_providerAccounts; // Ctrl+P
    std::unique_ptr<PlaylistImport> m_import; // Ctrl+O, Ctrl+Shift+O and files dropped onto the window
    std::unique_ptr<ListCheck> m_listCheck;   // Ctrl+K
    std::unique_ptr<GuideTabFollower> m_guideFollower; // the TV guide tab on the list in front
    std::unique_ptr<FirstPaintWatch> m_startPageWatch; // the start page asked for once painted
};
