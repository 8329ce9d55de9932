#pragma once

#include <QString>

// What an IPTV list says of a channel beside its title (#EXTINF's tvg-* attributes and its group).
struct ChannelAttributes {
    QString guideId;   // tvg-id: the channel's id in a programme guide
    QString guideName; // tvg-name: its name there, when it differs from the title
    QString logo;      // tvg-logo
    QString group;     // group-title, or #EXTGRP

    [[nodiscard]] bool isEmpty() const {
        return guideId.isEmpty() && guideName.isEmpty() && logo.isEmpty() && group.isEmpty();
    }
};
