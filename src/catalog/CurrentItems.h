#pragma once

#include "base/MediaKind.h"
#include "base/TextHolder.h"

struct FavoriteItems;

// The current item of each list, as the main window's commands read it (never from the
// database): each field follows one column of its list's current row.
struct CurrentItems {
    TextHolder videoTitle;      // films of the current video
    TextHolder videoPage;       // fhttp: the video's page address
    TextHolder channelTitle;    // tv
    TextHolder channelFragment; // http: the channel's fragment, as played
    TextHolder channelLink;     // http: the same fragment, as stored by "add to favorites"
    TextHolder stationTitle;    // radio
    TextHolder stationAddress;  // radiolink

    // The title and address of the current item of a kind, as a favorite stores them.
    [[nodiscard]] const TextHolder& title(MediaKind kind) const {
        return kind == MediaKind::Video ? videoTitle : kind == MediaKind::Tv ? channelTitle : stationTitle;
    }
    [[nodiscard]] const TextHolder& address(MediaKind kind) const {
        return kind == MediaKind::Video ? videoPage : kind == MediaKind::Tv ? channelLink : stationAddress;
    }
    // A played favorite becomes the current item of its kind: the fields that playing reads
    // take the favorite's title and address (the TV fragment as a command puts it in).
    void takeFavorite(MediaKind kind, const FavoriteItems& favorite);
};

// The current favorite of each favorites list: its title and its address.
struct FavoriteItems {
    TextHolder videoTitle;
    TextHolder videoAddress;
    TextHolder channelTitle;
    TextHolder channelAddress;
    TextHolder stationTitle;
    TextHolder stationAddress;
};
