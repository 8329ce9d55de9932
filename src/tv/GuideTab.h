#pragma once

#include "catalog/ItemFacts.h"
#include "settings/ThemePalette.h"
#include "tv/GuideUpdate.h"
#include "tv/LogoCache.h"
#include "tv/ProgrammeGuide.h"

#include <QNetworkAccessManager>
#include <QNetworkProxy>
#include <QObject>
#include <QPointer>
#include <QTimer>

#include <atomic>
#include <functional>
#include <optional>

class BrowserView;
class FixedPages;
class QThread;

// The TV guide tab: the program's own page of programmes for the TV list's current channel when
// a guide has them, else the guide page of the maker's site as always. Also tells a channel's
// programme on air for its row's tooltip, keeps the channels' logos, and updates the guides in
// the background when they are older than twelve hours. On the page of a channel with an
// archive, the user picks a past programme (or what is on, from its start) to play from it.
class GuideTab : public QObject {
    Q_OBJECT
public:
    struct Setup {
        BrowserView& view;
        FixedPages& fixedPages;
        QString catalogPath;
        QString configPath;                    // Config.ini, whose [Guide] sources= is read
        std::function<ThemePalette()> palette; // the theme chosen now
        std::function<QNetworkProxy()> proxy;  // the program's proxy for its downloads
        QString logoDir = LogoCache::defaultDir();
    };

    explicit GuideTab(Setup setup, QObject* parent = nullptr);
    ~GuideTab() override;

    // Shows the guide of the TV row with this title and stored text (a fragment), or the site's
    // guide page when the row is no TV row (empty fragment) or has no programmes. `onShowing`:
    // the tab is being shown now, so the site's page is loaded afresh; otherwise (another row
    // picked) it is left as it is when it is shown already, and so is the page of the row shown
    // already (it is kept up to date on its own). Throws Failure as the site's page does.
    void show(const QString& title, const QString& fragment, bool onShowing);
    // "Сейчас: TITLE (HH:MM–HH:MM)" for a TV row; empty when nothing is known.
    [[nodiscard]] QString toolTip(const QString& title, const QString& fragment) const;
    // The channel a TV row is, with what its list said of it.
    [[nodiscard]] CatalogChannel channelOfRow(const QString& title, const QString& fragment) const;
    // A channel's logo for the desktop's media controls: the kept file's address when it is
    // kept, else the address the list gave; empty when none.
    [[nodiscard]] QString logoForMediaControls(const QString& fragment) const;

    // Reads the guides on a worker thread when one of them was not tried for twelve hours.
    // False when no update was due (or one runs).
    bool updateWhenDue();
    [[nodiscard]] bool isUpdating() const { return m_worker != nullptr; }

signals:
    // An update ended; `failures` names each guide that could not be read ("SOURCE: reason").
    void updated(const QStringList& failures);
    // The user picked a programme of the page shown to play from the channel's archive: the TV
    // row's title and fragment, the archive's address, and "Архив: TITLE (HH:MM–HH:MM)" (the
    // programme's) for the status line.
    void archiveChosen(const QString& title, const QString& fragment, const QString& archiveAddress,
                       const QString& status);
    // It cannot be played, and why ("Архив недоступен: …").
    void archiveRefused(const QString& reason);

private:
    // Makes the page of a row, or shows the site's guide (show() without its test).
    void showRow(const QString& title, const QString& fragment, bool onShowing);
    void showChannel(const CatalogChannel& channel, const QList<Programme>& programmes);
    void fetchLogo(const QString& address);
    // A program link of the page shown: an archive link plays its programme.
    void programLink(const QString& what);
    struct Chosen {
        QString title;    // the row's
        QString fragment; // the row's
        QString status;   // "Архив: …"
    };
    // The archive of a provider account's channel whose panel was not asked yet which form it
    // answers to.
    void findTimeshiftForm(const Chosen& chosen, const CatalogChannel& channel, const Programme& programme,
                           const QString& pathForm);
    // Whether the address answers (a status below 400), as the account's panel is asked.
    void answers(const QString& address, const std::function<void(bool)>& then);
    void finishUpdate(const QList<GuideUpdate::Outcome>& outcomes);

    Setup m_setup;
    ProgrammeGuide m_guide;
    LogoCache m_logos;
    QNetworkAccessManager m_network;
    QStringList m_fetchingLogos;
    std::optional<std::pair<QString, QString>> m_shownRow; // title and fragment of the page shown
    bool m_siteShown = false;
    QTimer m_minute; // moves the bar of what is on now
    QThread* m_worker = nullptr;
    std::atomic<bool> m_stopping{false};
};
