#pragma once

#include "settings/ThemePalette.h"
#include "tv/ProgrammeGuide.h"

#include <QByteArray>
#include <QList>
#include <QString>
#include <optional>

// The guide tab's page for one channel, made by the program: the channel's logo and title,
// what is on now with a bar of how much of it has passed, what comes next, then the rest of
// today and tomorrow, in local time and in the colours of the chosen theme. A channel with an
// archive also has "Смотреть с начала" for what is on now and its past programmes, newest
// first, as links to the program (BrowserView's program links, "archive/START"). Every text
// from the guide and the list is escaped; the page has no script and loads nothing (the logo,
// when there is one, is inside it as a data: address).
class GuidePage {
public:
    struct Channel {
        QString title;
        QByteArray logo;  // the picture's bytes; empty when there is none
        QString logoType; // its media type ("image/png")
        // Programmes that started at or after this time and have ended can be played from the
        // channel's archive; none when the channel has no archive.
        std::optional<qint64> archiveSince;
    };
    // The program link that plays a programme (or what is on now from its start) from the archive.
    [[nodiscard]] static QString archiveLink(qint64 start);
    // The start of the programme that an archive link names; nothing when it names none.
    [[nodiscard]] static std::optional<qint64> archiveStartOf(const QString& link);
    // The past that the page of a channel with an archive of `days` days (or unlimited) shows.
    [[nodiscard]] static qint64 archiveSince(qint64 now, int days);

    [[nodiscard]] static QString html(const Channel& channel, const QList<Programme>& programmes,
                                      const ThemePalette& palette, qint64 now);
    // "HH:MM–HH:MM" in local time.
    [[nodiscard]] static QString span(const Programme& programme);
    // The programmes the page shows: from the one on air (or the next) to the end of tomorrow
    // (the page of a channel with an archive asks for its past as well).
    [[nodiscard]] static std::pair<qint64, qint64> window(qint64 now);
    // The tooltip of a channel's row: "Сейчас: TITLE (HH:MM–HH:MM)".
    [[nodiscard]] static QString onAirToolTip(const Programme& programme);
};
