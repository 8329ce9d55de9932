/*
 * Builds the program's main window and routes each user action through one command table: an entry
 * names an optional button, an optional key and the work, so commands() wires the buttons and
 * menuItems() hands the keyed entries to the hidden menu. Every action goes through run(), which
 * passes it to reportingFailures with the program's dialogs. The list commands need bindCatalog
 * first, as most return early while m_catalog is null. Helper windows (import, list check,
 * provider accounts, station directory) get a ListWindow of callbacks into this window. The status
 * panel shows either the active list's current title or a passing message, kept apart by
 * m_passingStatus.
 */
#include "app/ui/MainWindow.h"

#include "app/ui/HiddenMenu.h"
#include "app/ui/MainWindowLook.h"
#include "app/ui/WindowAccessibility.h"
#include "base/Dialogs.h"
#include "base/ErrorText.h"
#include "base/ui/ButtonKeys.h"
#include "catalog/Catalog.h"
#include "catalog/ui/GridBinding.h"
#include "catalog/ui/KindLists.h"
#include "favorites/AddToFavorites.h"
#include "favorites/ui/FavoritesWindow.h"
#include "player/FilmDownload.h"
#include "player/FixedPages.h"
#include "player/PlayCommand.h"
#include "player/PlayerPage.h"
#include "player/StartPage.h"
#include "player/ui/StartPageOnFirstPaint.h"
#include "playlists/ui/PlaylistImport.h"
#include "radio/ui/StationDirectoryCommand.h"
#include "settings/SiteLinks.h"
#include "settings/UpdateCheck.h"
#include "settings/ui/AddOnsDialog.h"
#include "settings/ui/SettingsTab.h"
#include "tv/GuideTab.h"
#include "tv/ui/GuideTabFollower.h"
#include "tv/ui/ListCheck.h"
#include "tv/ui/ProviderAccountWindow.h"
#include "ui_MainWindow.h"

#include <QApplication>
#include <QCloseEvent>
#include <QFile>

using namespace Qt::StringLiterals;

MainWindow::MainWindow(MainWindowPorts ports, MainWindowServices services, QWidget* parent)
    : QWidget(parent), m_ui(std::make_unique<Ui::MainWindow>()), m_ports(std::move(ports)),
      m_services(services) {
    installWindowAccessibility();
    m_ui->setupUi(this);
    m_statusPanel = dressMainWindow(*m_ui, *this, m_ports.site);
    // The two browser views fill their tab pages.
    m_ui->sTabSheet1Layout->addWidget(m_services.player.widget);
    m_ui->sTabSheet6Layout->addWidget(m_services.guide.widget);

    // The command map: its buttons here, its keys through the hidden menu below.
    for (const Command& command : commands())
        if (command.button)
            connect(command.button, &QAbstractButton::clicked, this,
                    [this, work = command.work] { run(work); });
    // Each change of the search box searches the catalog again; rereadActiveList and
    // activeListChanged clear the box to search through this same connection.
    connect(m_ui->FindEdit, &QLineEdit::textChanged, this, [this] { run([this] { searchAsTyped(); }); });
    connect(m_ui->sPageControl2, &QTabWidget::currentChanged, this, [this] {
        // A tab change made by showPage sets m_selectingByProgram, so picking a list by its F key
        // keeps the search text; only a change of tab by the user clears it.
        if (!m_selectingByProgram)
            run([this] { activeListChanged(); });
    });
    m_guideFollower = std::make_unique<GuideTabFollower>(
        GuideTabFollower::Window{
            *m_ui->sPageControl1, *m_ui->sTabSheet1, *m_ui->sTabSheet6, *m_ui->sPageControl2, listWindow(),
            [this](const QString& title, const QString& fragment, const QString& archiveAddress) {
                m_services.play.playArchive(title, fragment, archiveAddress);
            }},
        m_services.guideTab);
    // Activation, not a change of index: picking the theme already shown applies and stores it again.
    connect(m_ui->sComboBox1, &QComboBox::activated, this, [this] { run([this] { themeChosen(); }); });

    m_import =
        std::make_unique<PlaylistImport>(listWindow(), m_ports.dialogs, m_listDownload, m_ports.catalogPath);

    // The hidden menu's keys work in every window of the program; the same filter sees the
    // double-clicks on the lists and the clicks on the link labels.
    qApp->installEventFilter(this);
    // The hidden menu's keys act only while this window is enabled and the key came from this
    // window or the favourites window; other windows of the program don't trigger them.
    m_menu = std::make_unique<HiddenMenu>(
        menuItems(),
        [this](const QWidget* window) {
            return isEnabled() && (window == this || window == static_cast<const QWidget*>(m_favorites));
        },
        this);

    m_settingsTab = std::make_unique<SettingsTab>(
        SettingsTab::Boxes{*m_ui->sEdit1, *m_ui->sEdit2, *m_ui->sCheckBox1, *m_ui->sComboBox1},
        m_services.themes, m_ports.fetcher, m_ports.settingsFile);
    // Start-up work goes through run as well, so a failure in loading settings, showing the start
    // page or the update check is reported through the dialogs like any command's.
    run([this] { setUp(); });
}

MainWindow::~MainWindow() {
    // The filter sits on the application, which outlives this window; left in place, qApp would
    // keep calling eventFilter on a destroyed object.
    qApp->removeEventFilter(this);
}

void MainWindow::setUp() {
    m_settingsTab->load();
    m_startPageWatch = showStartPageOncePainted(*this, m_services.startPage);
    m_services.updateCheck.atStartup();
}

void MainWindow::bindCatalog(Catalog& catalog) {
    m_catalog = &catalog;
    // m_items then tracks the current row of each list; playing, the film download and adding to
    // favourites read titles and addresses from it.
    catalog.bindCurrentItems(m_items, this);
    bindGrid(m_ui->sDBGrid3, catalog.videos);
    bindGrid(m_ui->sDBGrid2, catalog.channels);
    bindGrid(m_ui->sDBGrid1, catalog.stations);
    // Each query's dataChange names its own kind, and dataSourceChange ignores every kind but the
    // active list's.
    connect(&catalog.videos, &Query::dataChange, this, [this] { dataSourceChange(MediaKind::Video); });
    connect(&catalog.channels, &Query::dataChange, this, [this] { dataSourceChange(MediaKind::Tv); });
    m_guideFollower->follow(catalog.channels);
    connect(&catalog.stations, &Query::dataChange, this, [this] { dataSourceChange(MediaKind::Radio); });
}

void MainWindow::setOtherWindows(FavoritesWindow* favorites, AddOnsDialog* addOns) {
    m_favorites = favorites;
    m_addOns = addOns;
}

void MainWindow::run(const std::function<void()>& command) {
    reportingFailures(m_ports.dialogs, command);
}

ListWindow MainWindow::listWindow() {
    // The callbacks capture this; each helper given a ListWindow here is held by a member of this
    // window, so none outlives it.
    return {*this,
            [this] { return activeList(); },
            [this] { rereadActiveList(); },
            [this] { return statusText(); },
            [this](const QString& text) { showStatus(text); },
            [this] { restoreStatus(); },
            [this](const std::function<void()>& command) { run(command); }};
}

MediaKind MainWindow::activeList() const {
    return lists().kindOf(m_ui->sPageControl2->currentWidget());
}

QString MainWindow::statusText() const {
    return m_statusPanel->text();
}

void MainWindow::showStatus(const QString& text) {
    // While a passing message shows, dataSourceChange only updates m_listStatus; restoreStatus
    // then puts the latest list title back on the panel.
    m_passingStatus = true;
    m_statusPanel->setText(text);
}

void MainWindow::restoreStatus() {
    m_passingStatus = false;
    m_statusPanel->setText(m_listStatus);
}

QString MainWindow::playerPagePath() const {
    return m_services.page.path();
}

void MainWindow::dataSourceChange(MediaKind kind) {
    if (kind != activeList() || !m_catalog)
        return;
    m_listStatus = m_catalog->list(kind).currentTitle();
    if (!m_passingStatus)
        m_statusPanel->setText(m_listStatus);
}

void MainWindow::playCurrent() {
    play(activeList());
}

void MainWindow::play(MediaKind kind) {
    m_guideFollower->rowPlayed();
    m_services.play.playCurrent(kind, m_items);
}

void MainWindow::playGrid(MediaKind kind) {
    // The video list plays only while its page is the visible one; the others as they are.
    if (kind != MediaKind::Video || activeList() == MediaKind::Video)
        play(kind);
}

void MainWindow::showFilmDownload() {
    m_services.filmDownload.run([this] { return m_items.videoPage.text(); },
                                [this] { return m_items.videoTitle.text(); });
}

void MainWindow::sortActiveList() {
    if (!m_catalog)
        return;
    Query& query = m_catalog->list(activeList());
    query.sort(query.fields().title);
}

void MainWindow::playNeighbour(int step) {
    // Plays only when stepCurrent reports that the current row moved.
    if (lists().stepCurrent(activeList(), step))
        playCurrent();
}

// Ctrl+K: the active list's addresses checked in the background, the rows that fail for good
// removed when the user says so.
void MainWindow::checkCurrentList() {
    if (!m_catalog)
        return;
    // Built on first use and kept for later presses of Ctrl+K.
    if (!m_listCheck)
        m_listCheck = std::make_unique<ListCheck>(listWindow(), m_ports.dialogs, m_ports.catalogPath);
    const MediaKind kind = activeList();
    // Through the proxy of the settings tab, as the program's other downloads go.
    m_listCheck->start(kind, m_catalog->list(kind), m_ports.fetcher.proxyServer(),
                       m_ports.fetcher.proxyPort());
}

// Ctrl+P: an IPTV subscription's account, added, refreshed or removed.
void MainWindow::showProviderAccounts() {
    if (!m_providerAccounts)
        m_providerAccounts = std::make_unique<ProviderAccountWindow>(
            listWindow(), m_ports.dialogs, m_ports.settingsFile, m_ports.catalogPath);
    m_providerAccounts->showAccounts();
}

void MainWindow::showStationDirectory() {
    if (!m_directory)
        m_directory = std::make_unique<StationDirectoryCommand>(listWindow(), m_services.play,
                                                                m_ports.dialogs, m_ports.fetcher,
                                                                m_ports.settingsFile, m_ports.catalogPath);
    m_directory->show();
}

// Clearing an empty box changes nothing and so fires no textChanged, hence the direct search in
// that case; clearing a full box searches through the textChanged connection.
void MainWindow::rereadActiveList() {
    // Read again with an empty search box, as after a tab change.
    if (m_ui->FindEdit->text().isEmpty())
        searchAsTyped();
    else
        m_ui->FindEdit->setText(QString());
    // A TV list just imported may name guides not read yet: they are read now, in the background.
    if (activeList() == MediaKind::Tv)
        m_services.guideTab.updateWhenDue();
}

void MainWindow::askAndQuit() {
    // Only F10 asks first; the end button closes at once.
    if (m_ports.dialogs.question(u"Вы действительно хотите завершить работу с Kvelto?"_s))
        close();
}

void MainWindow::showFavorites() {
    // When the favourites window does not exist yet, m_buildOtherWindows is called to make it; if
    // m_favorites is still null afterwards, nothing is shown.
    if (!m_favorites && m_buildOtherWindows)
        m_buildOtherWindows();
    if (m_favorites)
        m_favorites->showOver(*this);
}

void MainWindow::addCurrentToFavorites() {
    if (!m_catalog)
        return;
    const MediaKind kind = activeList();
    addToFavorites(m_ports.dialogs, m_catalog->favorites(kind), m_items.title(kind), m_items.address(kind));
}

void MainWindow::showAddOns() {
    if (!m_addOns && m_buildOtherWindows)
        m_buildOtherWindows();
    if (m_addOns)
        m_addOns->showModal();
}

void MainWindow::saveProxySettings() {
    m_settingsTab->saveProxy();
    m_ports.dialogs.message(u"Настройки успешно изменены! Для того что бы новые настройки вступили в силу "
                            u"необходимо перезапустить программу!"_s);
}

void MainWindow::themeChosen() {
    m_settingsTab->applyChosenTheme();
}

void MainWindow::searchAsTyped() {
    if (m_catalog)
        m_catalog->search(m_ui->FindEdit->text());
}

void MainWindow::activeListChanged() {
    // Clearing the box searches again through textChanged, so a newly chosen list shows
    // unfiltered; a box that is already empty triggers nothing.
    m_ui->FindEdit->setText(QString());
}

void MainWindow::showPage(QWidget* page) {
    // A tab page sits inside the QTabWidget's internal stack, so the tab widget is the page's
    // grandparent; a page not inside a QTabWidget, or already current, is left alone.
    auto* tabs =
        page->parentWidget() ? qobject_cast<QTabWidget*>(page->parentWidget()->parentWidget()) : nullptr;
    if (!tabs || tabs->currentWidget() == page)
        return;
    // setCurrentWidget emits currentChanged before it returns, so the flag is up exactly while the
    // handler at the tab connection runs.
    m_selectingByProgram = true;
    tabs->setCurrentWidget(page);
    m_selectingByProgram = false;
}

void MainWindow::closeEvent(QCloseEvent* event) {
    emit closing();
    // closing is emitted first so listeners act while the window still exists; quit is called
    // outright because main turns off quitting when the last window closes.
    QFile::remove(playerPagePath());
    event->accept();
    QCoreApplication::quit();
}

std::vector<MainWindow::Command> MainWindow::commands() {
    // A SiteLinks is built anew for each link command, from the window's ports.
    const auto links = [this] { return SiteLinks(m_ports.shell, m_ports.dialogs, m_ports.site); };
    // page(tab) makes the command that brings that tab forward.
    const auto page = [this](QWidget* tab) { return [this, tab] { showPage(tab); }; };
    const Qt::KeyboardModifiers none = Qt::NoModifier;
    const Qt::KeyboardModifiers ctrl = Qt::ControlModifier;
    // Entries with a null button are keys only, entries with key 0 are buttons only; the table is
    // built twice, once by the constructor for buttons and once by menuItems for keys.
    return {
        {m_ui->sBitBtn4, none, Qt::Key_F1, [links] { links().help(); }},
        {m_ui->sBitBtn2, none, Qt::Key_F2, [this] { playCurrent(); }},
        {m_ui->sBitBtn6, none, Qt::Key_F3, [this] { showFilmDownload(); }},
        {m_ui->sBitBtn8, none, Qt::Key_F4, [this] { m_services.fixedPages.showTales(); }}, // audio tales
        {m_ui->SortBitBtn, none, Qt::Key_F5, [this] { sortActiveList(); }},
        {nullptr, none, Qt::Key_F6, page(m_ui->sTabSheet3)}, // the video list
        {nullptr, none, Qt::Key_F7, page(m_ui->sTabSheet4)}, // the online TV list
        {nullptr, none, Qt::Key_F8, page(m_ui->sTabSheet5)}, // the radio list
        {nullptr, none, Qt::Key_F9, page(m_ui->sTabSheet1)}, // the player view
        {nullptr, none, Qt::Key_F10, [this] { askAndQuit(); }},
        {nullptr, none, Qt::Key_F11, page(m_ui->sTabSheet2)}, // the settings tab
        {nullptr, none, Qt::Key_F12, page(m_ui->sTabSheet6)}, // the TV guide
        {m_ui->FavoritesBitBtn, ctrl, Qt::Key_A, [this] { showFavorites(); }},
        {m_ui->AddToFavoritesBitBtn, none, Qt::Key_Insert, [this] { addCurrentToFavorites(); }},
        {nullptr, ctrl, Qt::Key_O, [this] { m_import->chooseAndImport(); }},
        {nullptr, ctrl | Qt::ShiftModifier, Qt::Key_O, [this] { m_import->askAndImportAddress(); }},
        {nullptr, ctrl, Qt::Key_R, [this] { showStationDirectory(); }},
        {nullptr, ctrl, Qt::Key_K, [this] { checkCurrentList(); }},
        {nullptr, ctrl, Qt::Key_P, [this] { showProviderAccounts(); }},
        {m_ui->sBitBtn1, none, 0, [this] { close(); }}, // the end button: ends at once
        {m_ui->sBitBtn3, none, 0, [this] { m_services.updateCheck.onDemand(); }},
        {m_ui->sBitBtn5, none, 0, [links] { links().feedback(); }},
        {m_ui->sBitBtn9, none, 0, [this] { showAddOns(); }},
        {m_ui->sButton1, none, 0, [this] { saveProxySettings(); }},
    };
}

std::vector<HiddenMenu::Item> MainWindow::menuItems() {
    std::vector<HiddenMenu::Item> keys;
    for (const Command& command : commands())
        if (command.key != 0)
            keys.push_back({command.modifiers, command.key, [this, work = command.work] { run(work); }});
    return keys;
}

KindLists MainWindow::lists() const {
    // activeList and the double-click test both read this table, which pairs each kind with its
    // tab page and its grid.
    return {{{{MediaKind::Video, m_ui->sTabSheet3, m_ui->sDBGrid3},
              {MediaKind::Tv, m_ui->sTabSheet4, m_ui->sDBGrid2},
              {MediaKind::Radio, m_ui->sTabSheet5, m_ui->sDBGrid1}}}};
}

bool MainWindow::eventFilter(QObject* watched, QEvent* event) {
    switch (event->type()) {
    case QEvent::MouseButtonDblClick:
        // A double-click on a list grid plays that list's row (the video list only while its page
        // is visible); the event is consumed so the grid does nothing more with it.
        if (const std::optional<MediaKind> clicked = lists().doubleClicked(watched, event)) {
            run([this, kind = *clicked] { playGrid(kind); });
            return true;
        }
        break;
    case QEvent::MouseButtonRelease:
        // A release on sLabel12 opens the site, on sLabel15 the agreement.
        if (const QObject* link = clickedLabel(watched, event, {m_ui->sLabel12, m_ui->sLabel15})) {
            run([this, site = link == m_ui->sLabel12] {
                SiteLinks links(m_ports.shell, m_ports.dialogs, m_ports.site);
                site ? links.site() : links.agreement();
            });
            return true;
        }
        break;
    case QEvent::KeyPress:
        // When pressFocusedButton says the key press went to the focused button, the event goes no
        // further.
        if (pressFocusedButton(watched, event, this))
            return true;
        break;
    default:
        break;
    }
    return QWidget::eventFilter(watched, event);
}
