#pragma once

#include "base/MediaKind.h"
#include "base/ui/ListWindow.h"

#include <QObject>
#include <QString>
#include <functional>

class GuideTab;
class Query;
class QTabWidget;
class QWidget;

// Keeps the main window's TV guide tab on what the user looks at: the TV list's current channel
// while the TV list is in front, the site's guide otherwise. It follows the tab being shown, the
// list in front, the channel picked and the guides read in the background (a failed update says
// so on the status line for 15 s); the guides older than twelve hours are read again once the
// program has settled. A programme picked on the tab plays from the channel's archive on the
// player tab, and the status line tells it until a row is played again.
class GuideTabFollower : public QObject {
    Q_OBJECT
public:
    struct Window {
        QTabWidget& pages;     // the player, guide and settings tabs (sPageControl1)
        QWidget& playerPage;   // the player's tab page (sTabSheet1)
        QWidget& guidePage;    // the guide's tab page (sTabSheet6)
        QTabWidget& listPages; // the three list tabs (sPageControl2)
        ListWindow lists;      // the list in front, the status line, how commands run
        // Plays a stretch of a TV row's archive (the row's title and fragment, the archive's address).
        std::function<void(const QString& title, const QString& fragment, const QString& archiveAddress)>
            playArchive;
    };
    GuideTabFollower(Window window, GuideTab& guideTab, QObject* parent = nullptr);

    // The TV list whose current channel the tab shows; its rows' tooltips tell what is on.
    void follow(Query& channels);
    // A row is played: what plays is no longer the archive the status line tells of.
    void rowPlayed();

private:
    [[nodiscard]] bool shown() const;
    // Shows the tab's content again when it is in front; `onShowing` when it is being shown now.
    void refresh(bool onShowing);
    void updated(const QStringList& failures);

    Window m_window;
    GuideTab& m_guideTab;
    Query* m_channels = nullptr;
    bool m_archiveShown = false; // the status line tells of an archive playing
};
