/*
 * Drives the guide tab. show() turns a TV row into a CatalogChannel and asks the ProgrammeGuide
 * for its programmes over GuidePage's window. It then renders GuidePage's HTML, or falls back to
 * the site's guide page. The row shown is kept in m_shownRow; the minute timer, a logo's arrival
 * and a finished update all rebuild that page through showRow(). Archive links on the page come
 * back through programLink(). It builds the archive address and, for an xc account whose form is
 * unknown, probes the panel first. Guide updates run on a worker QThread that m_stopping can cut
 * short, and the outcomes come back by a queued call.
 */
#include "tv/GuideTab.h"

#include "base/BrowserView.h"
#include "base/Failure.h"
#include "catalog/CatalogFile.h"
#include "net/PageFetcher.h"
#include "player/FixedPages.h"
#include "tv/ArchivePlay.h"
#include "tv/GuidePage.h"
#include "tv/ProviderAccounts.h"
#include "tv/XtreamAccount.h"
#include "tv/XtreamPanel.h"

#include <QDateTime>
#include <QDir>
#include <QNetworkReply>
#include <QThread>
#include <QUrl>

using namespace Qt::StringLiterals;

namespace {

qint64 now() {
    return QDateTime::currentSecsSinceEpoch();
}

} // namespace

GuideTab::GuideTab(Setup setup, QObject* parent)
    : QObject(parent), m_setup(std::move(setup)), m_guide(ProgrammeGuide::besideCatalog(m_setup.catalogPath)),
      m_logos(m_setup.logoDir) {
    // Once a minute the page shown is made again, which moves the now-bar. Passing onShowing false
    // leaves the site's page alone.
    m_minute.setInterval(60'000);
    connect(&m_minute, &QTimer::timeout, this, [this] {
        if (m_shownRow)
            showRow(m_shownRow->first, m_shownRow->second, false);
    });
    // Every program link the view reports comes here; programLink acts only on archive links.
    m_setup.view.setOnProgramLink([this](const QString& what) { programLink(what); });
}

GuideTab::~GuideTab() {
    // Setting m_stopping makes the worker's keep-waiting checks end the update early. wait() must
    // return before the thread object is deleted.
    if (m_worker) {
        m_stopping = true;
        m_worker->wait();
        delete m_worker;
    }
}

CatalogChannel GuideTab::channelOfRow(const QString& title, const QString& fragment) const {
    const QString address = CatalogFile::addressOfTvFragment(fragment);
    // An empty address, when the fragment names no TV address, leaves the attributes at their
    // defaults: no catchup and no logo.
    return {title, address,
            address.isEmpty() ? ChannelAttributes()
                              : ItemFacts(m_setup.catalogPath).channelOf(MediaKind::Tv, address)};
}

void GuideTab::show(const QString& title, const QString& fragment, bool onShowing) {
    // The lists tell every change of their current row (each key typed into the search box is
    // one); the page of the row already shown is kept up to date here (each minute, when its logo
    // comes, after an update) and is not made again for them.
    if (!onShowing && m_shownRow && m_shownRow->first == title && m_shownRow->second == fragment)
        return;
    showRow(title, fragment, onShowing);
}

void GuideTab::showRow(const QString& title, const QString& fragment, bool onShowing) {
    // An empty fragment, or a channel with no programmes in the window, falls through to the
    // site's page.
    if (!fragment.isEmpty()) {
        const CatalogChannel channel = channelOfRow(title, fragment);
        auto [from, until] = GuidePage::window(now());
        // With catchup the window starts further back, e.g. 3 days reaches 3·86400 seconds before
        // now, so that ended programmes are fetched too.
        if (!channel.attributes.catchup.isEmpty())
            from = GuidePage::archiveSince(from, channel.attributes.catchupDays);
        if (const QList<Programme> programmes = m_guide.programmesOf(channel, from, until);
            !programmes.isEmpty()) {
            m_shownRow = {title, fragment};
            showChannel(channel, programmes);
            return;
        }
    }
    // With nothing to show, the timer stops. The site's page is loaded only when the tab is being
    // shown now or a generated page replaced it, which avoids reloading it for each row change.
    m_shownRow.reset();
    m_minute.stop();
    if (onShowing || !m_siteShown) {
        m_siteShown = true;
        m_setup.fixedPages.showTvGuide();
    }
}

void GuideTab::showChannel(const CatalogChannel& channel, const QList<Programme>& programmes) {
    GuidePage::Channel shown{channel.title, {}, {}, std::nullopt};
    if (!channel.attributes.catchup.isEmpty())
        shown.archiveSince = GuidePage::archiveSince(now(), channel.attributes.catchupDays);
    // A logo not yet in the cache is fetched, and the page is shown without it; the fetch's finish
    // makes the page again.
    if (const QString& logo = channel.attributes.logo; !logo.isEmpty()) {
        if (std::optional<LogoCache::Logo> kept = m_logos.find(logo)) {
            shown.logo = std::move(kept->bytes);
            shown.logoType = kept->type;
        } else {
            fetchLogo(logo);
        }
    }
    // The view now holds a generated page, so the next fallback must load the site's page again.
    m_siteShown = false;
    m_setup.view.showGenerated(GuidePage::html(shown, programmes, m_setup.palette(), now()));
    m_minute.start();
}

void GuideTab::fetchLogo(const QString& address) {
    const QUrl url(address);
    // A logo already being fetched, or one with a scheme other than http or https, is not
    // requested.
    if (m_fetchingLogos.contains(address) || (url.scheme() != u"http"_s && url.scheme() != u"https"_s))
        return;
    m_fetchingLogos.append(address);
    QNetworkRequest request(url);
    // Redirects are followed only when they are not less safe and at most five times; the transfer
    // gives up after 15 seconds without data.
    request.setAttribute(QNetworkRequest::RedirectPolicyAttribute, QNetworkRequest::NoLessSafeRedirectPolicy);
    request.setMaximumRedirectsAllowed(5);
    request.setTransferTimeout(15'000);
    // The proxy is set on the shared manager before each request, so it follows the current
    // setting.
    if (m_setup.proxy)
        m_network.setProxy(m_setup.proxy());
    QNetworkReply* reply = m_network.get(request);
    // A logo is a small picture: a larger answer is cut off and not kept.
    connect(reply, &QNetworkReply::downloadProgress, reply, [reply](qint64 received) {
        if (received > LogoCache::maxLogo)
            reply->abort();
    });
    connect(reply, &QNetworkReply::finished, this, [this, reply, address] {
        reply->deleteLater();
        m_fetchingLogos.removeAll(address);
        // An error, including the abort for size, or a logo the cache refuses, ends here without a
        // redraw.
        if (reply->error() != QNetworkReply::NoError || !m_logos.store(address, reply->readAll()))
            return;
        // The page is made again only when the row still shown is the one whose logo came.
        if (m_shownRow && channelOfRow(m_shownRow->first, m_shownRow->second).attributes.logo == address)
            showRow(m_shownRow->first, m_shownRow->second, false);
    });
}

void GuideTab::programLink(const QString& what) {
    const std::optional<qint64> start = GuidePage::archiveStartOf(what);
    // Links other than archive links, or a click with no row shown, are ignored.
    if (!start || !m_shownRow)
        return;
    const CatalogChannel channel = channelOfRow(m_shownRow->first, m_shownRow->second);
    const std::optional<Programme> programme = ArchivePlay::programmeAt(m_guide, channel, *start);
    // A start that no longer matches a programme in the guide cannot be played.
    if (!programme) {
        emit archiveRefused(u"Архив недоступен: передачи больше нет в телепрограмме"_s);
        return;
    }
    const CatchupAddress::Result made =
        ArchivePlay::addressOf(channel, *programme, ArchivePlay::paddingOf(m_setup.configPath), now());
    const Chosen chosen{m_shownRow->first, m_shownRow->second,
                        u"Архив: %1 (%2)"_s.arg(programme->title, GuidePage::span(*programme))};
    // An empty address means ArchivePlay refused, and its reason is shown. An xc channel whose
    // account form is still Unknown is probed first; every other channel plays at once.
    if (made.address.isEmpty())
        emit archiveRefused(u"Архив недоступен: "_s + made.refusal);
    else if (channel.attributes.catchup == u"xc"_s &&
             ProviderAccounts(m_setup.catalogPath).timeshiftFormOf(channel.address) ==
                 ProviderAccounts::TimeshiftForm::Unknown)
        findTimeshiftForm(chosen, channel, *programme, made.address);
    else
        emit archiveChosen(chosen.title, chosen.fragment, made.address, chosen.status);
}

void GuideTab::findTimeshiftForm(const Chosen& chosen, const CatalogChannel& channel,
                                 const Programme& programme, const QString& pathForm) {
    // Once per account: its panel's /timeshift/ path, else its older streaming/timeshift.php.
    answers(pathForm, [=, this](bool answered) {
        ProviderAccounts accounts(m_setup.catalogPath);
        // Storing the Path form on the account lets later picks skip the probe.
        if (answered) {
            accounts.setTimeshiftForm(channel.address, ProviderAccounts::TimeshiftForm::Path);
            emit archiveChosen(chosen.title, chosen.fragment, pathForm, chosen.status);
            return;
        }
        // Otherwise the same programme's address is made again as xc-legacy and probed in turn. A
        // form is stored only when it answers, so a double refusal leaves it Unknown and the next
        // pick asks again.
        CatalogChannel older = channel;
        older.attributes.catchup = u"xc-legacy"_s;
        const QString legacyForm =
            ArchivePlay::addressOf(older, programme, ArchivePlay::paddingOf(m_setup.configPath), now())
                .address;
        answers(legacyForm, [=, this](bool legacyAnswered) {
            if (!legacyAnswered) {
                emit archiveRefused(u"Архив недоступен: панель не отдаёт архив"_s);
                return;
            }
            ProviderAccounts(m_setup.catalogPath)
                .setTimeshiftForm(channel.address, ProviderAccounts::TimeshiftForm::Legacy);
            emit archiveChosen(chosen.title, chosen.fragment, legacyForm, chosen.status);
        });
    });
}

void GuideTab::answers(const QString& address, const std::function<void(bool)>& then) {
    // The head of the answer is enough; the player asks again for the stream itself.
    QNetworkRequest request{QUrl(address)};
    // The request carries the user agent set up for Xtream panels.
    request.setRawHeader("User-Agent", XtreamPanel::setupFrom(m_setup.configPath).userAgent.toUtf8());
    request.setTransferTimeout(10'000);
    if (m_setup.proxy)
        m_network.setProxy(m_setup.proxy());
    QNetworkReply* reply = m_network.get(request);
    // told makes the callback run once. metaDataChanged can tell from the headers, and then
    // abort() ends the download; when finished calls tell again, it returns at once. A status of
    // 302 lies in 200..399 and so counts as answering, while a failure with no status gives 0 and
    // so false.
    auto told = std::make_shared<bool>(false);
    const auto tell = [reply, then, told] {
        if (std::exchange(*told, true))
            return;
        const int status = reply->attribute(QNetworkRequest::HttpStatusCodeAttribute).toInt();
        then(status >= 200 && status < 400);
        reply->abort();
    };
    connect(reply, &QNetworkReply::metaDataChanged, this, tell);
    connect(reply, &QNetworkReply::finished, this, [reply, tell] {
        tell();
        // The reply is deleted only from finished, which also follows the abort in tell.
        reply->deleteLater();
    });
}

QString GuideTab::toolTip(const QString& title, const QString& fragment) const {
    // The tooltip is empty when the guide knows nothing on air for the row's channel.
    if (const std::optional<Programme> onAir = m_guide.onAir(channelOfRow(title, fragment), now()))
        return GuidePage::onAirToolTip(*onAir);
    return {};
}

QString GuideTab::logoForMediaControls(const QString& fragment) const {
    QString logo = channelOfRow({}, fragment).attributes.logo;
    // A kept file is preferred as a file URL; otherwise the list's own address is returned, which
    // may be empty.
    if (const QString kept = m_logos.fileOf(logo); !kept.isEmpty())
        return QUrl::fromLocalFile(kept).toString();
    return logo;
}

bool GuideTab::updateWhenDue() {
    const QStringList sources = GuideUpdate::sourcesOf(m_setup.catalogPath, m_setup.configPath);
    // No update starts while one runs, when no sources are set up, or while the guide is not stale
    // by refreshAge.
    if (m_worker || sources.isEmpty() || !m_guide.isStale(sources, now(), GuideUpdate::refreshAge))
        return false;
    // The proxy is read here and captured by value. The worker passes on only an HTTP proxy's host
    // and port, and any other kind means no proxy.
    const QNetworkProxy proxy = m_setup.proxy ? m_setup.proxy() : QNetworkProxy(QNetworkProxy::NoProxy);
    m_worker = QThread::create([this, sources, proxy, catalogPath = m_setup.catalogPath] {
        PageFetcher web;
        if (proxy.type() == QNetworkProxy::HttpProxy) {
            web.setProxyServer(proxy.hostName());
            web.setProxyPort(proxy.port());
        }
        // Both the fetcher and the run poll m_stopping, which the destructor sets.
        web.setKeepWaiting([this] { return !m_stopping.load(); });
        QList<GuideUpdate::Outcome> outcomes;
        try {
            outcomes =
                GuideUpdate(catalogPath, &web).run(sources, now(), [this] { return !m_stopping.load(); });
        } catch (const Failure& failure) {
            outcomes.append({ProgrammeGuide::besideCatalog(catalogPath), failure.message(), 0});
        }
        // Queued to this object, so finishUpdate runs on GuideTab's own thread after the worker's
        // body has returned.
        QMetaObject::invokeMethod(
            this, [this, outcomes] { finishUpdate(outcomes); }, Qt::QueuedConnection);
    });
    m_worker->start(QThread::LowPriority);
    return true;
}

void GuideTab::finishUpdate(const QList<GuideUpdate::Outcome>& outcomes) {
    // The worker has finished or is about to: it is waited for and deleted, and clearing m_worker
    // lets updateWhenDue start another update.
    if (m_worker) {
        m_worker->wait();
        delete m_worker;
        m_worker = nullptr;
    }
    QStringList failures;
    for (const GuideUpdate::Outcome& outcome : outcomes)
        if (!outcome.failure.isEmpty())
            failures.append(withoutPasswords(u"%1: %2"_s.arg(outcome.source, outcome.failure)));
    // The programmes of the page shown may have changed.
    if (m_shownRow)
        showRow(m_shownRow->first, m_shownRow->second, false);
    emit updated(failures);
}
