#pragma once

#include "base/BrowserView.h"
#include "player/ui/BrowserWidget.h"

#include <QWebEnginePage>
#include <QWebEngineView>
#include <functional>

class MediaReader;
class PlayerRequestHeaders;
class PlaybackState;
class StreamRelay;
class Shell;

// The page behind a view: what a page wants to open in a new window (a pop-up, a link with
// a target) goes to the user's own browser instead, when PopupGate lets it (a web page, the
// user's own gesture, one a second for all views together); the rest is dropped.
class ShellWindowsPage : public QWebEnginePage {
    Q_OBJECT
public:
    ShellWindowsPage(Shell& shell, QObject* parent);

    // The program's links (BrowserView::programLinkBase) of the page the program made, while it
    // is shown.
    void setOnProgramLink(BrowserView::ProgramLink onLink) { m_onProgramLink = std::move(onLink); }
    void setGeneratedShown(bool shown) { m_generatedShown = shown; }

protected:
    // No window is ever made here.
    QWebEnginePage* createWindow(WebWindowType type) override;
    // A program link goes to the program, never to the network or the desktop.
    bool acceptNavigationRequest(const QUrl& url, NavigationType type, bool isMainFrame) override;

private:
    Shell& m_shell;
    BrowserView::ProgramLink m_onProgramLink;
    bool m_generatedShown = false;
};

// The embedded browser: a Chromium view that loads what it is told and returns at once.
// The player page is a local file with content from the network in it, so local pages may
// load remote content but never read other local files.
class WebEngineBrowserView : public QWebEngineView, public BrowserView {
    Q_OBJECT
public:
    WebEngineBrowserView(Shell& shell, QWidget* parent = nullptr);
    void navigate(const QString& target) override;
    void setShownRow(const QString& rowText, RowKind kind) override {
        m_shownRow = rowText;
        m_shownKind = kind;
    }
    void showGenerated(const QString& html) override;
    void setOnProgramLink(const ProgramLink& onLink) override;

    // Makes this the player view: media start without a user gesture, and the program's own
    // player pages are adapted to what the engine plays (HTML5 audio for the radio object,
    // playlists opened, HLS through hls.js). Other sites' pages and frames are left alone.
    void makePlayerView();

    // The player view's reader of playlists and segments; null in other views.
    [[nodiscard]] MediaReader* mediaReader() const { return m_mediaReader; }
    [[nodiscard]] StreamRelay* streamRelay() const { return m_streamRelay; }
    // What the desktop's media controls see and command (the player view only).
    [[nodiscard]] PlaybackState* playback() const { return m_playback; }

    // The program's two views: the one named "WebBrowser1" is the player view.
    [[nodiscard]] static BrowserFactory factory(Shell& shell);

private:
    // A station's row: its stream gets a relay address before the page loads, which our
    // script finds in its own world at once (with the logo of the item being played) rather
    // than asking over the web channel (which comes up some time after the page does). A
    // station's stream is opened at once.
    void announceRelay(const QString& row, RowKind kind);

    ShellWindowsPage* m_shellPage = nullptr;
    MediaReader* m_mediaReader = nullptr;
    PlayerRequestHeaders* m_requestHeaders = nullptr;
    StreamRelay* m_streamRelay = nullptr;
    PlaybackState* m_playback = nullptr;
    QString m_shownRow;
    RowKind m_shownKind = RowKind::Item;
};
