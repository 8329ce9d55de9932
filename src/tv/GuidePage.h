#pragma once

#include "settings/ThemePalette.h"
#include "tv/ProgrammeGuide.h"

#include <QByteArray>
#include <QList>
#include <QString>

// The guide tab's page for one channel, made by the program: the channel's logo and title,
// what is on now with a bar of how much of it has passed, what comes next, then the rest of
// today and tomorrow, in local time and in the colours of the chosen theme. Every text from the
// guide and the list is escaped; the page has no script and loads nothing (the logo, when there
// is one, is inside it as a data: address).
class GuidePage {
public:
    struct Channel {
        QString title;
        QByteArray logo;  // the picture's bytes; empty when there is none
        QString logoType; // its media type ("image/png")
    };

    [[nodiscard]] static QString html(const Channel& channel, const QList<Programme>& programmes,
                                      const ThemePalette& palette, qint64 now);
    // "HH:MM–HH:MM" in local time.
    [[nodiscard]] static QString span(const Programme& programme);
    // The programmes the page shows: from the one on air (or the next) to the end of tomorrow.
    [[nodiscard]] static std::pair<qint64, qint64> window(qint64 now);
    // The tooltip of a channel's row: "Сейчас: TITLE (HH:MM–HH:MM)".
    [[nodiscard]] static QString onAirToolTip(const Programme& programme);
};
