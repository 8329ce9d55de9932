#pragma once

// The three kinds of catalog item; each has its catalog list, its favorites list
// and its own way of being played.
enum class MediaKind { Video = 0, Tv = 1, Radio = 2 }; // also the index of its list

// The word a kind is named by where it is written down (the catalog's side tables): video, tv,
// radio.
constexpr const char* mediaKindWord(MediaKind kind) {
    return kind == MediaKind::Video ? "video" : kind == MediaKind::Tv ? "tv" : "radio";
}
