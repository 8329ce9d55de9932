#include "app/ui/Program.h"

#include "app/ui/MainWindow.h"
#include "app/ui/MprisService.h"
#include "base/AppInfo.h"
#include "base/Dialogs.h"
#include "base/ErrorText.h"
#include "base/ui/FirstPaintWatch.h"
#include "base/ui/ProgramFonts.h"
#include "catalog/Catalog.h"
#include "catalog/ItemFacts.h"
#include "catalog/ui/ListCompletion.h"
#include "favorites/ui/FavoritesWindow.h"
#include "player/FilmDownload.h"
#include "player/FixedPages.h"
#include "player/PlayCommand.h"
#include "player/PlaybackState.h"
#include "player/PlayerPage.h"
#include "player/StartPage.h"
#include "player/ui/FilmDownloads.h"
#include "player/ui/WebEngineBrowserView.h"
#include "radio/StreamRelay.h"
#include "settings/ThemeCatalog.h"
#include "settings/UpdateCheck.h"
#include "settings/ui/AddOnsDialog.h"
#include "settings/ui/ThemeApplier.h"
#include "tv/GuideTab.h"

#include <QGuiApplication>
#include <QWebEngineView>

using namespace Qt::StringLiterals;

Program::Program(const Setup& setup) : m_dialogs(setup.dialogs), m_shell(setup.shell), m_site(setup.site) {
    ProgramFonts::install();
    // Only the main window and the boxes are called "Kvelto 7": an empty display name keeps
    // the platform from adding the program's name to the other windows' titles.
    QGuiApplication::setApplicationDisplayName(QString());
    // The start-up update check downloads from inside the main window's creation.
    m_fetcher.setTimeouts(setup.connectTimeout, setup.silenceTimeout);
    m_fetcher.setTotalTimeout(setup.totalTimeout);
    // The views are made here and laid out by the main window, which then owns them.
    m_player = setup.makeBrowser(nullptr, "WebBrowser1");
    m_guide = setup.makeBrowser(nullptr, "WebBrowser2");
    // The catalog's rows are counted in the background while the windows are built (the data
    // component opens nothing before its turn). Counting while the views start slowed them down.
    m_catalog = std::make_unique<Catalog>(setup.catalogPath);
    m_catalog->startCounting();
    m_page = std::make_unique<PlayerPage>(setup.places.pageDir, *m_player.view);
    m_play = std::make_unique<PlayCommand>(m_download, *m_page, setup.dialogs);
    m_play->setPlayedRow([catalogPath = setup.catalogPath](MediaKind kind, const QString& rowText) {
        return ItemFacts(catalogPath).playedRow(kind, rowText);
    });
    m_filmDownload = std::make_unique<FilmDownload>(m_download, *m_page, setup.dialogs);
    m_fixedPages = std::make_unique<FixedPages>(*m_player.view, *m_guide.view, setup.dialogs, setup.site);
    m_startPage = std::make_unique<StartPage>(*m_player.view, setup.site);
    Dialogs& dialogs = setup.dialogs;
    QObject::connect(m_startPage.get(), &StartPage::failed,
                     [&dialogs](const QString& message) { dialogs.error(errorBoxText(message)); });
    // The about panel shows the same version text (it has one source, the build).
    m_updateCheck = std::make_unique<UpdateCheck>(m_download, setup.dialogs, setup.shell, setup.site,
                                                  [] { return AppInfo::versionLabel; });
    m_themes = std::make_unique<ThemeApplier>();
    m_guideTab = std::make_unique<GuideTab>(GuideTab::Setup{
        *m_guide.view, *m_fixedPages, setup.catalogPath, setup.places.settingsFile(),
        [this] { return ThemeCatalog::palette(m_themes->current()); }, [this] { return proxy(); }});

    m_mainWindow = std::make_unique<MainWindow>(
        MainWindowPorts{setup.dialogs, setup.shell, setup.site, setup.places.settingsFile(),
                        setup.catalogPath, m_fetcher},
        MainWindowServices{m_player, m_guide, *m_page, *m_play, *m_filmDownload, *m_fixedPages, *m_startPage,
                           *m_updateCheck, *m_themes, *m_guideTab});
    m_mainWindow->bindCatalog(*m_catalog);
    m_catalog->open(setup.dialogs);
    // Long lists showed their first rows; the rest follow the main window's first paint.
    m_listCompletion = std::make_unique<ListCompletion>(*m_mainWindow, *m_catalog);
    ProgramFonts::spreadWindowFont(*m_mainWindow);
    // The hidden windows took 8-15 ms before the first paint; they are built right after it.
    m_mainWindow->buildOtherWindowsWith([this] { buildOtherWindows(); });
    m_otherWindowsWatch = std::make_unique<FirstPaintWatch>(
        *m_mainWindow, [this] { buildOtherWindows(); }, [this] { buildOtherWindows(); });

    connectPlayerView(setup);
}

void Program::buildOtherWindows() {
    if (m_favorites)
        return;
    m_otherWindowsWatch->end();
    m_favorites = std::make_unique<FavoritesWindow>(*m_catalog, m_mainWindow->currentItems(),
                                                    m_mainWindow->playCommand(), m_dialogs);
    m_addOns = std::make_unique<AddOnsDialog>(m_shell, m_dialogs, m_site, m_mainWindow.get());
    m_mainWindow->setOtherWindows(m_favorites.get(), m_addOns.get());
    for (QWidget* window : std::initializer_list<QWidget*>{m_favorites.get(), m_addOns.get()})
        ProgramFonts::spreadWindowFont(*window);
}

FavoritesWindow& Program::favorites() {
    buildOtherWindows();
    return *m_favorites;
}

AddOnsDialog& Program::addOns() {
    buildOtherWindows();
    return *m_addOns;
}

QNetworkProxy Program::proxy() const {
    return m_fetcher.proxyServer().isEmpty()
               ? QNetworkProxy(QNetworkProxy::NoProxy)
               : QNetworkProxy(QNetworkProxy::HttpProxy, m_fetcher.proxyServer(),
                               static_cast<quint16>(m_fetcher.proxyPort()));
}

void Program::connectPlayerView(const Setup& setup) {
    // The desktop's media controls see what the player view plays (the real view only).
    if (auto* view = qobject_cast<WebEngineBrowserView*>(m_player.widget)) {
        PlaybackState& playback = *view->playback();
        // A station's logo, when the station directory gave one, is looked up once per play:
        // the page shows it and the media controls tell it.
        m_play->setOnPlaying([&playback, catalogPath = setup.catalogPath, &guide = *m_guideTab](
                                 MediaKind kind, const QString& title, const QString& row) {
            playback.startItem(title, kind == MediaKind::Radio
                                          ? ItemFacts(catalogPath).logoOf(MediaKind::Radio, row.trimmed())
                                      : kind == MediaKind::Tv ? guide.logoForMediaControls(row)
                                                              : QString());
        });
        MainWindow& window = *m_mainWindow;
        m_mpris = std::make_unique<MprisService>(
            playback, MprisService::Window{[&window] {
                                               window.showNormal();
                                               window.raise();
                                               window.activateWindow();
                                           },
                                           [&window] { window.close(); },
                                           [&window](int step) {
                                               window.run([&window, step] { window.playNeighbour(step); });
                                           }});
    }

    // What a page in the player view downloads (the film link) goes to the download folder.
    if (auto* player = m_mainWindow->findChild<QWebEngineView*>(u"WebBrowser1"_s)) {
        m_filmDownloads = std::make_unique<FilmDownloads>(*player->page(), setup.dialogs, setup.downloadDir);
        QObject::connect(m_filmDownloads.get(), &FilmDownloads::progress, m_mainWindow.get(),
                         &MainWindow::showStatus);
        QObject::connect(m_filmDownloads.get(), &FilmDownloads::ended, m_mainWindow.get(),
                         &MainWindow::restoreStatus);
        QObject::connect(m_mainWindow.get(), &MainWindow::closing, m_filmDownloads.get(),
                         &FilmDownloads::cancelAll);
    }
}

Program::~Program() {
    // Reverse order of creation, spelled out: the windows and the catalog (the main
    // window last of them), then the services they used.
    m_mpris.reset();
    m_filmDownloads.reset();
    m_listCompletion.reset();
    m_otherWindowsWatch.reset();
    m_addOns.reset();
    m_favorites.reset();
    m_catalog.reset();
    m_mainWindow.reset(); // and with it the two views it laid out
    m_themes.reset();
    m_updateCheck.reset();
    m_startPage.reset();
    m_fixedPages.reset();
    m_filmDownload.reset();
    m_play.reset();
    m_page.reset();
}
