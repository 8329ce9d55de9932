/*
 * Makes a played favorite the current item of its kind, copying its title and address into that
 * kind's fields.
 */
#include "catalog/CurrentItems.h"

void CurrentItems::takeFavorite(MediaKind kind, const FavoriteItems& favorite) {
    switch (kind) {
    case MediaKind::Video:
        videoPage.bind(favorite.videoAddress.text());
        videoTitle.bind(favorite.videoTitle.text());
        break;
    case MediaKind::Tv:
        // TV sets only the fragment; channelTitle and channelLink keep their values.
        channelFragment.setText(favorite.channelAddress.text());
        break;
    case MediaKind::Radio:
        stationAddress.bind(favorite.stationAddress.text());
        stationTitle.bind(favorite.stationTitle.text());
        break;
    }
}
