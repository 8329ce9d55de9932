#pragma once

#include <QString>

// What an IPTV list says of a channel beside its title (#EXTINF's tvg-* attributes and its group).
struct ChannelAttributes {
    static constexpr int unlimitedDays = -1; // an archive of any age (vod)

    QString guideId;   // tvg-id: the channel's id in a programme guide
    QString guideName; // tvg-name: its name there, when it differs from the title
    QString logo;      // tvg-logo
    QString group;     // group-title, or #EXTGRP
    // The archive the list announces for the channel (its own attributes, else the #EXTM3U
    // header's): catchup (or catchup-type; "shift" where only timeshift or tvg-rec is given),
    // catchup-source, the days it reaches back (0 where unknown), and catchup-correction and
    // tvg-shift, in hours.
    QString catchup;
    QString catchupSource;
    int catchupDays = 0;
    double catchupCorrection = 0;
    double guideShift = 0;
    // The wall clock an archive address writes its times in (an IANA zone, or "UTC+03:00"); the
    // local one when empty. An Xtream panel's is its own server's.
    QString catchupZone;

    [[nodiscard]] bool isEmpty() const {
        return guideId.isEmpty() && guideName.isEmpty() && logo.isEmpty() && group.isEmpty() &&
               catchup.isEmpty() && catchupSource.isEmpty() && catchupDays == 0 && catchupCorrection == 0 &&
               guideShift == 0 && catchupZone.isEmpty();
    }
};
