/*
 * Ties the guide tab to the window's tabs, the TV list and the status line. Every change that may
 * alter what the tab should show ends in refresh, which does nothing unless the guide page is in
 * front and otherwise runs inside lists.run. m_archiveShown records that the status line tells of
 * an archive; it is set when one is chosen or refused and cleared by rowPlayed.
 */
#include "tv/ui/GuideTabFollower.h"

#include "catalog/Query.h"
#include "tv/GuideTab.h"

#include <QTabWidget>
#include <QTimer>

using namespace Qt::StringLiterals;

namespace {

const QString updateFailed = u"Программа передач не обновлена"_s;

} // namespace

GuideTabFollower::GuideTabFollower(Window window, GuideTab& guideTab, QObject* parent)
    : QObject(parent), m_window(std::move(window)), m_guideTab(guideTab) {
    // Switching the main tabs passes onShowing true, since the guide page may have just come to
    // the front.
    connect(&m_window.pages, &QTabWidget::currentChanged, this, [this] { refresh(true); });
    // However the list came to the front.
    connect(&m_window.listPages, &QTabWidget::currentChanged, this, [this] { refresh(false); });
    connect(&m_guideTab, &GuideTab::updated, this, &GuideTabFollower::updated);
    connect(&m_guideTab, &GuideTab::archiveChosen, this,
            [this](const QString& title, const QString& fragment, const QString& archiveAddress,
                   const QString& status) {
                m_window.lists.run([&] {
                    m_window.pages.setCurrentWidget(&m_window.playerPage);
                    m_window.playArchive(title, fragment, archiveAddress);
                    m_window.lists.showStatus(status);
                    m_archiveShown = true;
                });
            });
    connect(&m_guideTab, &GuideTab::archiveRefused, this, [this](const QString& reason) {
        m_window.lists.showStatus(reason);
        m_archiveShown = true;
    });
    QTimer::singleShot(5000, this, [this] { m_guideTab.updateWhenDue(); });
}

void GuideTabFollower::follow(Query& channels) {
    m_channels = &channels;
    // Picking another channel moves the tab to it.
    connect(&channels, &Query::dataChange, this, [this] { refresh(false); });
    channels.setToolTip([this](const QString& title, const QString& fragment) {
        return m_guideTab.toolTip(title, fragment);
    });
}

void GuideTabFollower::rowPlayed() {
    // std::exchange reads and clears the flag in one step, so the status is restored once for each
    // archive shown.
    if (std::exchange(m_archiveShown, false))
        m_window.lists.restoreStatus();
}

bool GuideTabFollower::shown() const {
    return m_window.pages.currentWidget() == &m_window.guidePage;
}

void GuideTabFollower::refresh(bool onShowing) {
    if (!shown())
        return;
    m_window.lists.run([this, onShowing] {
        // With no followed list, or another list in front, the tab is shown with an empty title
        // and address.
        if (m_channels && m_window.lists.activeList() == MediaKind::Tv)
            m_guideTab.show(m_channels->currentTitle(), m_channels->currentAddress(), onShowing);
        else
            m_guideTab.show({}, {}, onShowing);
    });
}

void GuideTabFollower::updated(const QStringList& failures) {
    // The tab shows what came, the status line what failed.
    refresh(false);
    if (failures.isEmpty())
        return;
    m_window.lists.showStatus(updateFailed + u": "_s + failures.join(u"; "_s));
    QTimer::singleShot(15'000, this, [this] {
        // Restores only when the failure text is still on the status line; a message that replaced
        // it within the 15 s stays.
        if (m_window.lists.statusText().startsWith(updateFailed))
            m_window.lists.restoreStatus();
    });
}
