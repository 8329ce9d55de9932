#include "player/ui/WebEngineBrowserView.h"

#include "base/RussianLocale.h"
#include "base/Shell.h"
#include "base/StreamHeaders.h"
#include "player/MediaReader.h"
#include "player/PlaybackState.h"
#include "player/PopupGate.h"
#include "player/ui/HlsLibraryLoader.h"
#include "player/ui/PlayerRequestHeaders.h"
#include "radio/StreamRelay.h"

#include <QFile>
#include <QFileInfo>
#include <QJsonDocument>
#include <QJsonObject>
#include <QWebChannel>
#include <QWebEngineNewWindowRequest>
#include <QWebEngineProfile>
#include <QWebEngineScript>
#include <QWebEngineScriptCollection>
#include <QWebEngineSettings>

using namespace Qt::StringLiterals;

namespace {

// One gate for both views: together they open at most one page a second.
PopupGate& popupGate() {
    static PopupGate gate;
    return gate;
}

} // namespace

ShellWindowsPage::ShellWindowsPage(Shell& shell, QObject* parent) : QWebEnginePage(parent), m_shell(shell) {
    connect(this, &QWebEnginePage::newWindowRequested, this, [this](QWebEngineNewWindowRequest& request) {
        if (popupGate().admit(request.requestedUrl(), request.isUserInitiated()))
            m_shell.open(request.requestedUrl().toString(QUrl::FullyEncoded));
    });
}

QWebEnginePage* ShellWindowsPage::createWindow(WebWindowType) {
    return nullptr;
}

bool ShellWindowsPage::acceptNavigationRequest(const QUrl& url, NavigationType type, bool isMainFrame) {
    const QString address = url.toString(QUrl::FullyEncoded);
    if (!address.startsWith(BrowserView::programLinkBase))
        return QWebEnginePage::acceptNavigationRequest(url, type, isMainFrame);
    // The program's own pages have no script: a link followed on one is the user's.
    if (m_generatedShown && m_onProgramLink && isMainFrame && type == NavigationTypeLinkClicked)
        QMetaObject::invokeMethod(
            this,
            [onLink = m_onProgramLink, what = address.mid(BrowserView::programLinkBase.size())] {
                onLink(what);
            },
            Qt::QueuedConnection);
    return false;
}

namespace {

QString resourceText(const QString& path) {
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly))
        return {};
    return QString::fromUtf8(file.readAll());
}

} // namespace

WebEngineBrowserView::WebEngineBrowserView(Shell& shell, QWidget* parent) : QWebEngineView(parent) {
    m_shellPage = new ShellWindowsPage(shell, this);
    setPage(m_shellPage);
    // Sites answer in Russian first (the engine's own pages are Russian by RussianLocale::prepare).
    page()->profile()->setHttpAcceptLanguage(QString::fromLatin1(RussianLocale::acceptLanguage));
    QWebEngineSettings* s = settings();
    // main.html carries no charset and is written in windows-1251.
    s->setDefaultTextEncoding(u"windows-1251"_s);
    s->setAttribute(QWebEngineSettings::PluginsEnabled, true);
    s->setAttribute(QWebEngineSettings::LocalContentCanAccessRemoteUrls, true);
    s->setAttribute(QWebEngineSettings::LocalContentCanAccessFileUrls, false);
    s->setAttribute(QWebEngineSettings::FullScreenSupportEnabled, true);
    // The engine itself refuses window.open without the user's gesture, and never hands
    // a scheme it does not know (mailto:, a custom handler's) to the desktop.
    s->setAttribute(QWebEngineSettings::JavascriptCanOpenWindows, false);
    s->setUnknownUrlSchemePolicy(QWebEngineSettings::DisallowUnknownUrlSchemes);
}

void WebEngineBrowserView::makePlayerView() {
    Q_INIT_RESOURCE(gui);
    Q_INIT_RESOURCE(hlsjs);
    settings()->setAttribute(QWebEngineSettings::PlaybackRequiresUserGesture, false);
    m_mediaReader = new MediaReader(this);
    m_streamRelay = new StreamRelay(*m_mediaReader, this);
    // The channel exists in our script's isolated world alone: the page's own scripts have no
    // transport to reach the reader or the relay with.
    auto* channel = new QWebChannel(this);
    channel->registerObject(u"mediaReader"_s, m_mediaReader);
    channel->registerObject(u"streamRelay"_s, m_streamRelay);
    m_playback = new PlaybackState(this);
    channel->registerObject(u"playback"_s, m_playback);
    channel->registerObject(u"libraries"_s, new HlsLibraryLoader(*page(), this));
    connect(m_streamRelay, &StreamRelay::titleChanged, m_playback,
            [this](const QString&, const QString& title) { m_playback->setOnAir(title); });
    page()->setWebChannel(channel, QWebEngineScript::ApplicationWorld);
    m_requestHeaders = new PlayerRequestHeaders(this);
    page()->setUrlRequestInterceptor(m_requestHeaders);
    connect(this, &QWebEngineView::urlChanged, m_mediaReader, [this](const QUrl& url) {
        if (!url.isLocalFile()) {
            m_mediaReader->endPage();
            m_streamRelay->endPage();
            m_requestHeaders->setStream({});
        }
    });

    // One script, so that the channel's client and the player's own code stay in closures
    // rather than in the world's globals.
    const QString source = u"(function () {\n"_s + resourceText(u":/qtwebchannel/qwebchannel.js"_s) +
                           u"\nreturn QWebChannel;\n})()"_s;
    QWebEngineScript script;
    script.setName(u"kvelto-player"_s);
    script.setSourceCode(resourceText(u":/gui/player/playerview.js"_s).trimmed() + u"("_s + source +
                         u");\n"_s);
    script.setInjectionPoint(QWebEngineScript::DocumentCreation);
    script.setWorldId(QWebEngineScript::ApplicationWorld);
    script.setRunsOnSubFrames(false);
    page()->scripts().insert(script);
}

void WebEngineBrowserView::navigate(const QString& target) {
    // A plain file path (the player page) or an address ("http://…", "about:blank").
    const bool isPath = QFileInfo(target).isAbsolute() && !target.contains(u"://"_s);
    const QString row = std::exchange(m_shownRow, QString());
    const RowKind kind = std::exchange(m_shownKind, RowKind::Item);
    if (m_mediaReader) {
        if (isPath)
            m_mediaReader->startPage(row);
        else
            m_mediaReader->endPage();
        m_requestHeaders->setStream(isPath ? RowStream::of(row) : RowStream());
        m_streamRelay->endPage();
        announceRelay(isPath ? row : QString(), kind);
        // A page of the program plays the item just chosen; another page plays no item.
        if (isPath) {
            m_playback->report(u"Stopped"_s);
            m_playback->setOnAir(QString());
        } else {
            m_playback->startItem(QString());
        }
    }
    m_shellPage->setGeneratedShown(false);
    setUrl(isPath ? QUrl::fromLocalFile(target) : QUrl(target));
}

void WebEngineBrowserView::showGenerated(const QString& html) {
    if (m_mediaReader) {
        // Nothing of a row is shown: no reads, no relay, no item playing.
        m_mediaReader->endPage();
        m_requestHeaders->setStream(RowStream());
        m_streamRelay->endPage();
        announceRelay(QString(), RowKind::Item);
        m_playback->startItem(QString());
    }
    m_shownRow.clear();
    m_shownKind = RowKind::Item;
    m_shellPage->setGeneratedShown(true);
    setHtml(html, QUrl(u"about:blank"_s));
}

void WebEngineBrowserView::setOnProgramLink(const ProgramLink& onLink) {
    m_shellPage->setOnProgramLink(onLink);
}

void WebEngineBrowserView::announceRelay(const QString& row, RowKind kind) {
    QWebEngineScriptCollection& scripts = page()->scripts();
    for (const QWebEngineScript& old : scripts.find(u"kvelto-relay"_s))
        scripts.remove(old);
    const QString text = row.trimmed();
    const QString station = text.startsWith(u'<') ? QString() : HeadedAddress::split(text).address;
    const QString relayed = station.isEmpty()          ? QString()
                            : kind == RowKind::Station ? m_streamRelay->relayAndOpen(station)
                                                       : m_streamRelay->relayAddress(station);
    if (relayed.isEmpty())
        return;
    QWebEngineScript script;
    script.setName(u"kvelto-relay"_s);
    script.setSourceCode(u"globalThis.__kveltoRelay = "_s +
                         QString::fromUtf8(QJsonDocument(QJsonObject{{u"station"_s, station},
                                                                     {u"relay"_s, relayed},
                                                                     {u"logo"_s, m_playback->logo()}})
                                               .toJson(QJsonDocument::Compact)) +
                         u";"_s);
    script.setInjectionPoint(QWebEngineScript::DocumentCreation);
    script.setWorldId(QWebEngineScript::ApplicationWorld);
    script.setRunsOnSubFrames(false);
    scripts.insert(script);
}

BrowserFactory WebEngineBrowserView::factory(Shell& shell) {
    return [&shell](QWidget* parent, const char* name) {
        auto* view = new WebEngineBrowserView(shell, parent);
        view->setObjectName(QString::fromLatin1(name));
        if (qstrcmp(name, "WebBrowser1") == 0)
            view->makePlayerView();
        return BrowserWidget{view, view};
    };
}
