#pragma once

#include "base/MediaKind.h"
#include "base/TextHolder.h"

#include <QString>
#include <functional>

class Dialogs;
struct CurrentItems;
class PageSource;
class PlayerPage;

// The three ways of playing a catalog item in the player view. Each branch guards
// its own work: any failure ends it with the connection message and undoes nothing.
class PlayCommand {
public:
    PlayCommand(PageSource& source, PlayerPage& page, Dialogs& dialogs);

    // Downloads the video's web page and shows its first embedded object; a page
    // without one shows the player its oEmbed or meta tags name, when they name one.
    void playVideo(const QString& address);
    // The current item of a kind, as the main window's holders hold it: the one place
    // where the kind decides how an item is played.
    void playCurrent(MediaKind kind, const CurrentItems& current);
    // The channel's stored fragment is the page, written exactly as held.
    void playTv(const QString& fragment);
    // A stretch of a TV row's archive (its address made by the channel's catch-up): the page is
    // the archive's own <video>, while the row the view reads for stays the channel's, so the
    // archive is held to the live stream's rules (its host the row's own or one on the Internet)
    // and gets the row's headers on the row's own host.
    void playArchive(const QString& title, const QString& fragment, const QString& archiveAddress);
    // A Windows Media Player page for the stream.
    void playRadio(const QString& address, const QString& name);

    // Called with the kind, title and row text (address or fragment) of each item played
    // (before its page is shown): the current item of a list, or a station played by its address.
    using OnPlaying = std::function<void(MediaKind kind, const QString& title, const QString& rowText)>;
    void setOnPlaying(OnPlaying onPlaying) { m_onPlaying = std::move(onPlaying); }

    // Gives a TV or radio row's text as it is played: with the request headers kept beside the
    // row (the catalog's), which the view then sends for the row's stream. Without it the row's
    // text is played as it is.
    using PlayedRow = std::function<QString(MediaKind kind, const QString& rowText)>;
    void setPlayedRow(PlayedRow playedRow) { m_playedRow = std::move(playedRow); }

    // The page text holders, kept between plays.
    [[nodiscard]] TextHolder& videoPageHtml() { return m_videoPageHtml; }
    [[nodiscard]] TextHolder& videoPlayerMarkup() { return m_videoPlayerMarkup; }
    [[nodiscard]] TextHolder& radioPageHtml() { return m_radioPageHtml; }

private:
    void guarded(const std::function<void()>& work);

    PageSource& m_source;
    PlayerPage& m_page;
    Dialogs& m_dialogs;
    TextHolder m_videoPageHtml;
    TextHolder m_videoPlayerMarkup;
    TextHolder m_radioPageHtml;
    [[nodiscard]] QString playedRow(MediaKind kind, const QString& rowText) const {
        return m_playedRow ? m_playedRow(kind, rowText) : rowText;
    }

    OnPlaying m_onPlaying;
    PlayedRow m_playedRow;
};
