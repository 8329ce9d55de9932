#include "player/PlayCommand.h"

#include "base/ConnectionGuard.h"
#include "base/CutBetween.h"
#include "base/Dialogs.h"
#include "base/HtmlEscaped.h"
#include "base/PageSource.h"
#include "base/StreamHeaders.h"
#include "catalog/CatalogFile.h"
#include "catalog/CurrentItems.h"
#include "player/PlayerPage.h"
#include "player/VideoPlayerFallback.h"

#include <QRegularExpression>
#include <QUrl>

using namespace Qt::StringLiterals;

PlayCommand::PlayCommand(PageSource& source, PlayerPage& page, Dialogs& dialogs)
    : m_source(source), m_page(page), m_dialogs(dialogs) {}

namespace {

// A video row whose address is a media file itself (a provider's film, a clip) rather than a page.
bool isMediaFile(const QString& address) {
    const QUrl url(address);
    static const QRegularExpression media(u"\\.(mp4|m4v|mkv|webm|m3u8|ts)$"_s,
                                          QRegularExpression::CaseInsensitiveOption);
    return (url.scheme() == u"http"_s || url.scheme() == u"https"_s) && media.match(url.path()).hasMatch();
}

} // namespace

void PlayCommand::playVideo(const QString& address) {
    if (isMediaFile(address)) {
        guarded([&] {
            m_videoPlayerMarkup.setText(
                u"<video controls autoplay src=\"%1\"></video>"_s.arg(htmlEscaped(address)));
            m_videoPageHtml.setText(VideoPlayerFallback::page(m_videoPlayerMarkup.text()));
            m_page.writeAndShow(m_videoPageHtml.text(), address);
        });
        return;
    }
    guarded([&] {
        const QString objectStart = u"<object id=\""_s;
        const FetchedPage downloaded = m_source.fetch(address);
        // Pages that still embed an object keep their classic page. Today's sites
        // name their player in oEmbed or meta tags instead.
        QString player;
        if (!downloaded.text.contains(objectStart))
            player = VideoPlayerFallback(m_source).find(downloaded.text, downloaded.address);
        if (player.isEmpty()) {
            m_videoPlayerMarkup.setText(cutBetween(downloaded.text, objectStart, u"</object>"_s));
            // The fragment is taken back from Memo2, so it carries CR LF line breaks.
            m_videoPageHtml.setText(PlayerPage::videoPage(m_videoPlayerMarkup.text()));
        } else {
            m_videoPlayerMarkup.setText(player);
            m_videoPageHtml.setText(VideoPlayerFallback::page(m_videoPlayerMarkup.text()));
        }
        m_page.writeAndShow(m_videoPageHtml.text(), address);
    });
}

void PlayCommand::playCurrent(MediaKind kind, const CurrentItems& current) {
    // A station tells its title itself (it is also played from the station directory).
    if (m_onPlaying && kind != MediaKind::Radio)
        m_onPlaying(kind, current.title(kind).text(), current.address(kind).text());
    switch (kind) {
    case MediaKind::Video:
        playVideo(current.videoPage.text());
        break;
    case MediaKind::Tv:
        playTv(current.channelFragment.text());
        break;
    case MediaKind::Radio:
        playRadio(current.stationAddress.text(), current.stationTitle.text());
        break;
    }
}

void PlayCommand::playTv(const QString& fragment) {
    guarded([&] { m_page.writeAndShow(fragment, playedRow(MediaKind::Tv, fragment)); });
}

void PlayCommand::playArchive(const QString& title, const QString& fragment, const QString& archiveAddress) {
    if (m_onPlaying)
        m_onPlaying(MediaKind::Tv, title, fragment);
    guarded([&] {
        m_page.writeAndShow(CatalogFile::tvFragment(archiveAddress), playedRow(MediaKind::Tv, fragment));
    });
}

void PlayCommand::playRadio(const QString& address, const QString& name) {
    if (m_onPlaying)
        m_onPlaying(MediaKind::Radio, name, address);
    guarded([&] {
        // The headers a station's row names after its address are the view's to send, not the page's.
        m_radioPageHtml.setText(PlayerPage::radioPage(HeadedAddress::split(address).address, name));
        m_page.writeAndShow(m_radioPageHtml.text(), playedRow(MediaKind::Radio, address),
                            BrowserView::RowKind::Station);
    });
}

void PlayCommand::guarded(const std::function<void()>& work) {
    guardConnection(m_dialogs, work);
}
