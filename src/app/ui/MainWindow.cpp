#include "app/ui/MainWindow.h"

#include "app/ui/GuideTabFollower.h"
#include "app/ui/HiddenMenu.h"
#include "app/ui/MainWindowLook.h"
#include "app/ui/WindowAccessibility.h"
#include "base/Dialogs.h"
#include "base/ErrorText.h"
#include "base/Failure.h"
#include "base/Shell.h"
#include "base/ui/ButtonKeys.h"
#include "base/ui/FirstPaintWatch.h"
#include "base/ui/WindowPlacement.h"
#include "catalog/Catalog.h"
#include "catalog/ui/GridBinding.h"
#include "catalog/ui/KindLists.h"
#include "catalog/ui/ListCheck.h"
#include "catalog/ui/PlaylistImport.h"
#include "catalog/ui/StationDirectoryCommand.h"
#include "favorites/AddToFavorites.h"
#include "favorites/ui/FavoritesWindow.h"
#include "guide/GuideTab.h"
#include "player/FilmDownload.h"
#include "player/FixedPages.h"
#include "player/PlayCommand.h"
#include "player/PlayerPage.h"
#include "player/StartPage.h"
#include "settings/SiteLinks.h"
#include "settings/UpdateCheck.h"
#include "settings/ui/AddOnsDialog.h"
#include "settings/ui/SettingsTab.h"
#include "ui_MainWindow.h"

#include <QApplication>
#include <QCloseEvent>
#include <QFile>
#include <QKeyEvent>
#include <QMouseEvent>
#include <algorithm>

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

    // Command map: buttons and tabs.
    const auto on = [this](QAbstractButton* button, void (MainWindow::*command)()) {
        connect(button, &QAbstractButton::clicked, this,
                [this, command] { run([=, this] { (this->*command)(); }); });
    };
    on(m_ui->sBitBtn2, &MainWindow::playCurrent);
    on(m_ui->sBitBtn6, &MainWindow::showFilmDownload);
    on(m_ui->sBitBtn8, &MainWindow::playAudioTales);
    on(m_ui->SortBitBtn, &MainWindow::sortActiveList);
    on(m_ui->sBitBtn1, &MainWindow::quitNow);
    on(m_ui->FavoritesBitBtn, &MainWindow::showFavorites);
    on(m_ui->AddToFavoritesBitBtn, &MainWindow::addCurrentToFavorites);
    on(m_ui->sBitBtn3, &MainWindow::checkForUpdate);
    on(m_ui->sBitBtn4, &MainWindow::showHelp);
    on(m_ui->sBitBtn5, &MainWindow::sendFeedback);
    on(m_ui->sBitBtn9, &MainWindow::showAddOns);
    on(m_ui->sButton1, &MainWindow::saveProxySettings);
    connect(m_ui->FindEdit, &QLineEdit::textChanged, this, [this] { run([this] { searchAsTyped(); }); });
    connect(m_ui->sPageControl2, &QTabWidget::currentChanged, this, [this] {
        if (!m_selectingByProgram)
            run([this] { activeListChanged(); });
    });
    m_guideFollower = std::make_unique<GuideTabFollower>(
        GuideTabFollower::Window{*m_ui->sPageControl1, *m_ui->sTabSheet6, *m_ui->sPageControl2,
                                 [this] { return activeList(); }, [this] { return statusText(); },
                                 [this](const QString& text) { showStatus(text); },
                                 [this] { restoreStatus(); }, runner()},
        m_services.guideTab);
    // Activation, not a change of index: picking the theme already shown applies and stores it again.
    connect(m_ui->sComboBox1, &QComboBox::activated, this, [this] { run([this] { themeChosen(); }); });

    m_import =
        std::make_unique<PlaylistImport>(PlaylistImport::Window{*this, [this] { return activeList(); },
                                                                [this] { rereadActiveList(); }, runner()},
                                         m_ports.dialogs, m_listDownload, m_ports.catalogPath);

    // The hidden menu's keys work in every window of the program; the same filter sees the
    // double-clicks on the lists and the clicks on the link labels.
    qApp->installEventFilter(this);
    m_menu = std::make_unique<HiddenMenu>(
        menuItems(),
        [this](const QWidget* window) {
            return isEnabled() && (window == this || window == static_cast<const QWidget*>(m_favorites));
        },
        this);

    m_settingsTab = std::make_unique<SettingsTab>(
        SettingsTab::Boxes{*m_ui->sEdit1, *m_ui->sEdit2, *m_ui->sCheckBox1, *m_ui->sComboBox1},
        m_services.themes, m_ports.fetcher, m_ports.settingsFile);
    run([this] { setUp(); });
}

MainWindow::~MainWindow() {
    qApp->removeEventFilter(this);
}

void MainWindow::setUp() {
    m_settingsTab->load();
    // The engine's navigation held the first paint back by some 20 ms: the page is asked for once
    // the window has been painted, or before input that comes first.
    m_services.startPage.start();
    const auto showStartPage = [this] {
        m_startPageWatch->end();
        m_services.startPage.showWaitingPage();
    };
    m_startPageWatch = std::make_unique<FirstPaintWatch>(*this, showStartPage, showStartPage);
    m_services.updateCheck.atStartup();
}

void MainWindow::bindCatalog(Catalog& catalog) {
    m_catalog = &catalog;
    catalog.bindCurrentItems(m_items, this);
    bindGrid(m_ui->sDBGrid3, catalog.videos);
    bindGrid(m_ui->sDBGrid2, catalog.channels);
    bindGrid(m_ui->sDBGrid1, catalog.stations);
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

std::function<void(const std::function<void()>&)> MainWindow::runner() {
    return [this](const std::function<void()>& command) { run(command); };
}

MediaKind MainWindow::activeList() const {
    return lists().kindOf(m_ui->sPageControl2->currentWidget());
}

QString MainWindow::statusText() const {
    return m_statusPanel->text();
}

void MainWindow::showStatus(const QString& text) {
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

// --- commands -------------------------------------------------------------

void MainWindow::playCurrent() {
    play(activeList());
}

void MainWindow::play(MediaKind kind) {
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

void MainWindow::playAudioTales() {
    m_services.fixedPages.showTales();
}

void MainWindow::sortActiveList() {
    if (!m_catalog)
        return;
    Query& query = m_catalog->list(activeList());
    query.sort(query.fields().title);
}

void MainWindow::importPlaylists() {
    m_import->chooseAndImport();
}

void MainWindow::playNeighbour(int step) {
    for (const KindLists::List& list : lists().lists) {
        if (list.kind != activeList())
            continue;
        const QModelIndex current = list.grid->currentIndex();
        const int row = (current.isValid() ? current.row() : -1) + step;
        if (row < 0 || row >= list.grid->model()->rowCount())
            return; // the first or last row stays where it is
        list.grid->setCurrentIndex(list.grid->model()->index(row, qMax(0, current.column())));
        playCurrent();
        return;
    }
}

// Ctrl+K: the active list's addresses checked in the background, the rows that fail for good
// removed when the user says so.
void MainWindow::checkCurrentList() {
    if (!m_catalog)
        return;
    if (!m_listCheck)
        m_listCheck = std::make_unique<ListCheck>(
            ListCheck::Window{[this](const QString& text) { showStatus(text); }, [this] { restoreStatus(); },
                              [this] { rereadActiveList(); }, runner()},
            m_ports.dialogs, m_ports.catalogPath);
    const MediaKind kind = activeList();
    // Through the proxy of the settings tab, as the program's other downloads go.
    m_listCheck->start(kind, m_catalog->list(kind), m_ports.fetcher.proxyServer(),
                       m_ports.fetcher.proxyPort());
}

void MainWindow::showStationDirectory() {
    if (!m_directory)
        m_directory = std::make_unique<StationDirectoryCommand>(
            StationDirectoryCommand::Window{*this, [this] { return activeList(); },
                                            [this] { rereadActiveList(); }, runner()},
            m_services.play, m_ports.dialogs, m_ports.fetcher, m_ports.settingsFile, m_ports.catalogPath);
    m_directory->show();
}

void MainWindow::importPlaylistFromAddress() {
    m_import->askAndImportAddress();
}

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
    if (m_ports.dialogs.question(u"Вы действительно хотите завершить работу с Kvelto?"_s))
        close();
}

void MainWindow::quitNow() {
    close();
}

void MainWindow::showFavorites() {
    if (!m_favorites && m_buildOtherWindows)
        m_buildOtherWindows();
    if (!m_favorites)
        return;
    if (!m_favoritesShownBefore) {
        // Centred over the main window, but not beyond the desktop's left or top edge.
        m_favoritesShownBefore = true;
        QPoint at = centredOver(*m_favorites, *this);
        if (const QScreen* screen = this->screen())
            at = QPoint(std::max(at.x(), screen->availableGeometry().left()),
                        std::max(at.y(), screen->availableGeometry().top()));
        m_favorites->move(at);
    }
    m_favorites->show();
    m_favorites->raise();
    m_favorites->activateWindow();
}

void MainWindow::addCurrentToFavorites() {
    if (!m_catalog)
        return;
    const MediaKind kind = activeList();
    addToFavorites(m_ports.dialogs, m_catalog->favorites(kind), m_items.title(kind), m_items.address(kind));
}

void MainWindow::showHelp() {
    SiteLinks(m_ports.shell, m_ports.dialogs, m_ports.site).help();
}

void MainWindow::sendFeedback() {
    SiteLinks(m_ports.shell, m_ports.dialogs, m_ports.site).feedback();
}

void MainWindow::openMakersSite() {
    SiteLinks(m_ports.shell, m_ports.dialogs, m_ports.site).site();
}

void MainWindow::openUserAgreement() {
    SiteLinks(m_ports.shell, m_ports.dialogs, m_ports.site).agreement();
}

void MainWindow::checkForUpdate() {
    m_services.updateCheck.onDemand();
}

void MainWindow::showAddOns() {
    // Modal without a loop of its own: a press that ends later (the accessible action's
    // animated click) must not run on inside the window, onto its focused button.
    if (!m_addOns && m_buildOtherWindows)
        m_buildOtherWindows();
    if (!m_addOns)
        return;
    m_addOns->setWindowModality(Qt::ApplicationModal);
    m_addOns->show();
    m_addOns->raise();
    m_addOns->activateWindow();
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
    m_ui->FindEdit->setText(QString());
}

void MainWindow::showVideoList() {
    showPage(m_ui->sTabSheet3);
}
void MainWindow::showTvList() {
    showPage(m_ui->sTabSheet4);
}
void MainWindow::showRadioList() {
    showPage(m_ui->sTabSheet5);
}
void MainWindow::showPlayerView() {
    showPage(m_ui->sTabSheet1);
}
void MainWindow::showSettingsTab() {
    showPage(m_ui->sTabSheet2);
}
void MainWindow::showTvGuide() {
    showPage(m_ui->sTabSheet6);
}

void MainWindow::showPage(QWidget* page) {
    auto* tabs =
        page->parentWidget() ? qobject_cast<QTabWidget*>(page->parentWidget()->parentWidget()) : nullptr;
    if (!tabs || tabs->currentWidget() == page)
        return;
    m_selectingByProgram = true;
    tabs->setCurrentWidget(page);
    m_selectingByProgram = false;
}

// --- window events --------------------------------------------------------

void MainWindow::closeEvent(QCloseEvent* event) {
    emit closing();
    QFile::remove(playerPagePath());
    event->accept();
    QCoreApplication::quit();
}

std::vector<HiddenMenu::Item> MainWindow::menuItems() {
    const auto item = [this](Qt::KeyboardModifiers modifiers, int key, void (MainWindow::*command)()) {
        return HiddenMenu::Item{modifiers, key,
                                [this, command] { run([this, command] { (this->*command)(); }); }};
    };
    return {
        item(Qt::NoModifier, Qt::Key_F1, &MainWindow::showHelp),
        item(Qt::NoModifier, Qt::Key_F2, &MainWindow::playCurrent),
        item(Qt::NoModifier, Qt::Key_F3, &MainWindow::showFilmDownload),
        item(Qt::NoModifier, Qt::Key_F4, &MainWindow::playAudioTales),
        item(Qt::NoModifier, Qt::Key_F5, &MainWindow::sortActiveList),
        item(Qt::NoModifier, Qt::Key_F6, &MainWindow::showVideoList),
        item(Qt::NoModifier, Qt::Key_F7, &MainWindow::showTvList),
        item(Qt::NoModifier, Qt::Key_F8, &MainWindow::showRadioList),
        item(Qt::NoModifier, Qt::Key_F9, &MainWindow::showPlayerView),
        item(Qt::NoModifier, Qt::Key_F10, &MainWindow::askAndQuit),
        item(Qt::NoModifier, Qt::Key_F11, &MainWindow::showSettingsTab),
        item(Qt::NoModifier, Qt::Key_F12, &MainWindow::showTvGuide),
        item(Qt::ControlModifier, Qt::Key_A, &MainWindow::showFavorites),
        item(Qt::NoModifier, Qt::Key_Insert, &MainWindow::addCurrentToFavorites),
        item(Qt::ControlModifier, Qt::Key_O, &MainWindow::importPlaylists),
        item(Qt::ControlModifier | Qt::ShiftModifier, Qt::Key_O, &MainWindow::importPlaylistFromAddress),
        item(Qt::ControlModifier, Qt::Key_R, &MainWindow::showStationDirectory),
        item(Qt::ControlModifier, Qt::Key_K, &MainWindow::checkCurrentList),
    };
}

KindLists MainWindow::lists() const {
    return {{{{MediaKind::Video, m_ui->sTabSheet3, m_ui->sDBGrid3},
              {MediaKind::Tv, m_ui->sTabSheet4, m_ui->sDBGrid2},
              {MediaKind::Radio, m_ui->sTabSheet5, m_ui->sDBGrid1}}}};
}

bool MainWindow::eventFilter(QObject* watched, QEvent* event) {
    switch (event->type()) {
    case QEvent::MouseButtonDblClick:
        if (const std::optional<MediaKind> clicked = lists().doubleClicked(watched, event)) {
            run([this, kind = *clicked] { playGrid(kind); });
            return true;
        }
        break;
    case QEvent::MouseButtonRelease: {
        // A link is a left click on the label: the press grabbed the mouse there, the
        // release must end on it too.
        const auto* mouse = static_cast<QMouseEvent*>(event);
        const bool onLabel = (watched == m_ui->sLabel12 || watched == m_ui->sLabel15) &&
                             mouse->button() == Qt::LeftButton &&
                             static_cast<QWidget*>(watched)->rect().contains(mouse->position().toPoint());
        if (onLabel && watched == m_ui->sLabel12) {
            run([this] { openMakersSite(); });
            return true;
        }
        if (onLabel && watched == m_ui->sLabel15) {
            run([this] { openUserAgreement(); });
            return true;
        }
        break;
    }
    case QEvent::KeyPress:
        if (pressFocusedButton(watched, event, this))
            return true;
        break;
    default:
        break;
    }
    return QWidget::eventFilter(watched, event);
}
