/*
 * Builds the non-modal favorites window, whose three tab pages each bind a grid to one of the
 * catalog's favorites queries. Every button click and every double-click on a list goes through
 * run(), so a thrown failure is shown by the dialogs and does not escape into Qt. activeList()
 * maps the current tab page to its MediaKind through the table in lists(). Playing hands the
 * favorite to CurrentItems and then to the PlayCommand. The constructor installs an
 * application-wide event filter and the destructor removes it.
 */
#include "favorites/ui/FavoritesWindow.h"

#include "base/Dialogs.h"
#include "base/ErrorText.h"
#include "base/ui/ButtonIcons.h"
#include "base/ui/ButtonKeys.h"
#include "base/ui/WindowPlacement.h"
#include "catalog/Catalog.h"
#include "catalog/ui/GridBinding.h"
#include "catalog/ui/KindLists.h"
#include "player/PlayCommand.h"
#include "ui_FavoritesWindow.h"

#include <QApplication>
#include <QHeaderView>
#include <QKeyEvent>
#include <QMouseEvent>
#include <QScreen>
#include <QStyle>
#include <QTabBar>

using namespace Qt::StringLiterals;

FavoritesWindow::FavoritesWindow(Catalog& catalog, CurrentItems& currentItems, PlayCommand& play,
                                 Dialogs& dialogs, QWidget* parent)
    : QWidget(parent), m_ui(std::make_unique<Ui::FavoritesWindow>()), m_catalog(catalog),
      m_currentItems(currentItems), m_play(play), m_dialogs(dialogs) {
    m_ui->setupUi(this);
    setObjectName(u"FavoriteForm"_s);
    setWindowFlags(Qt::Window | Qt::MSWindowsFixedSizeDialogHint | Qt::WindowTitleHint |
                   Qt::WindowSystemMenuHint | Qt::WindowCloseButtonHint);
    setFixedSize(459, 548);
    // Tabs of 99 pixels in all: the width, 2 + 2 of padding and 1 + 1 of border.
    m_ui->sPageControl1->tabBar()->setStyleSheet(u"QTabBar::tab { width: 93px; padding: 4px 2px; }"_s);
    // Without this the tab bar would stretch the tabs across its width and override the fixed
    // width set in the style sheet.
    m_ui->sPageControl1->tabBar()->setExpanding(false);
    setStandardIcon(*m_ui->StartsBitBtn, QStyle::SP_MediaPlay);
    setStandardIcon(*m_ui->DelsBitBtn, QStyle::SP_DialogCancelButton);
    setStandardIcon(*m_ui->ClosesBitBtn, QStyle::SP_DialogNoButton);

    catalog.bindFavoriteItems(m_items, this);
    bindGrid(m_ui->sDBGrid1, catalog.favoriteVideos);
    bindGrid(m_ui->sDBGrid2, catalog.favoriteChannels);
    bindGrid(m_ui->sDBGrid3, catalog.favoriteStations);

    // Wraps each button's member command in run(), so a failure inside playCurrent, deleteCurrent
    // and the others is reported instead of thrown out of the clicked slot.
    const auto on = [this](QAbstractButton* button, void (FavoritesWindow::*command)()) {
        connect(button, &QAbstractButton::clicked, this,
                [this, command] { run([this, command] { (this->*command)(); }); });
    };
    on(m_ui->StartsBitBtn, &FavoritesWindow::playCurrent);
    on(m_ui->DelsBitBtn, &FavoritesWindow::deleteCurrent);
    on(m_ui->ABCsBitBtn, &FavoritesWindow::sortActiveList);
    on(m_ui->ClosesBitBtn, &FavoritesWindow::hideWindow);
    // Escape anywhere in the window presses its first cancel button, the delete button; the
    // same filter sees the double-clicks on the lists.
    qApp->installEventFilter(this);
}

FavoritesWindow::~FavoritesWindow() {
    qApp->removeEventFilter(this);
}

// Relies on lists() naming the same tab pages the form holds; kindOf turns the current page into
// its kind.
MediaKind FavoritesWindow::activeList() const {
    return lists().kindOf(m_ui->sPageControl1->currentWidget());
}

void FavoritesWindow::playCurrent() {
    play(activeList());
}

// The order matters: takeFavorite must run first, because playCurrent plays whatever CurrentItems
// holds for that kind.
void FavoritesWindow::play(MediaKind kind) {
    // The favorite becomes the main window's current item of its kind, then plays as one.
    m_currentItems.takeFavorite(kind, m_items);
    m_play.playCurrent(kind, m_currentItems);
}

// The query is taken before the question is asked; answering no leaves the record untouched. Any
// exception from the delete, not only Failure, becomes a message here, so run() never sees it.
void FavoritesWindow::deleteCurrent() {
    Query& query = m_catalog.favorites(activeList());
    if (!m_dialogs.question(u"Вы действительно хотите удалить запись?"_s))
        return;
    try {
        query.deleteCurrent();
    } catch (...) {
        m_dialogs.message(u"Нет возможности удалить запись!"_s);
    }
}

// Sorts the query of the visible tab by its title field; the other two lists keep their order.
void FavoritesWindow::sortActiveList() {
    Query& query = m_catalog.favorites(activeList());
    query.sort(query.fields().title);
}

void FavoritesWindow::hideWindow() {
    hide();
}

bool FavoritesWindow::eventFilter(QObject* watched, QEvent* event) {
    // Only an unmodified Escape counts, only on a widget inside this window, and only while no
    // modal dialog is open, so Escape in the delete question closes that question instead of
    // asking again. click() goes through the clicked connection and so through run().
    if (event->type() == QEvent::KeyPress && static_cast<QKeyEvent*>(event)->key() == Qt::Key_Escape &&
        static_cast<QKeyEvent*>(event)->modifiers() == Qt::NoModifier && watched->isWidgetType() &&
        static_cast<QWidget*>(watched)->window() == this && !QApplication::activeModalWidget()) {
        m_ui->DelsBitBtn->click();
        // Swallowing the key keeps it from also reaching the focused widget.
        return true;
    }
    if (pressFocusedButton(watched, event, this))
        return true;
    // A double-click on any of the three lists is swallowed, but it plays only when that list is
    // on the active tab.
    if (const std::optional<MediaKind> clicked = lists().doubleClicked(watched, event)) {
        if (activeList() == *clicked)
            run([this, kind = *clicked] { play(kind); });
        return true;
    }
    return QWidget::eventFilter(watched, event);
}

KindLists FavoritesWindow::lists() const {
    // Rebuilt on each call from the form's pointers; the order Video, Tv, Radio matches grids 1 to
    // 3 as bound in the constructor.
    return {{{{MediaKind::Video, m_ui->sTabSheet1, m_ui->sDBGrid1},
              {MediaKind::Tv, m_ui->sTabSheet2, m_ui->sDBGrid2},
              {MediaKind::Radio, m_ui->sTabSheet3, m_ui->sDBGrid3}}}};
}

void FavoritesWindow::run(const std::function<void()>& command) {
    reportingFailures(m_dialogs, command);
}

// Only the first call places the window. Later calls leave it where the user put it, because
// hideWindow only hides it and keeps its position. The centred point is clamped to the left and
// top of the screen's available area, so the title bar stays reachable; the right and bottom edges
// are not checked.
void FavoritesWindow::showOver(const QWidget& over) {
    if (!m_shownBefore) {
        m_shownBefore = true;
        QPoint at = centredOver(*this, over);
        if (const QScreen* screen = over.screen())
            at = QPoint(std::max(at.x(), screen->availableGeometry().left()),
                        std::max(at.y(), screen->availableGeometry().top()));
        move(at);
    }
    show();
    raise();
    activateWindow();
}
