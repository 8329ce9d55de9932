#pragma once

#include "tv/CatchupAddress.h"
#include "tv/ProgrammeGuide.h"

#include <QString>
#include <optional>

// A programme of the guide played from its channel's archive: the stretch asked for is the
// programme with a margin before and after (Config.ini's [Catchup] before= and after=, in
// minutes; 5 and 15 unless set), since channels start and end their shows off the guide's
// times. Shared by the guide tab and the catalog tool.
namespace ArchivePlay {

struct Padding {
    qint64 before = 5 * 60; // seconds
    qint64 after = 15 * 60;
};
[[nodiscard]] Padding paddingOf(const QString& configPath);

// The guide's programme of the channel that starts at `start`; nothing when there is none.
[[nodiscard]] std::optional<Programme> programmeAt(const ProgrammeGuide& guide, const CatalogChannel& channel,
                                                   qint64 start);

// The archive address for a stretch of the channel that begins at `start` (the guide's start,
// before the padding), or the reason there is none: the channel keeps no archive, the time has
// not come or is older than the archive's days, or the address its list makes is refused.
[[nodiscard]] CatchupAddress::Result addressOf(const CatalogChannel& channel, qint64 start,
                                               const CatchupAddress::Stretch& stretch);

// The same for a programme, padded.
[[nodiscard]] CatchupAddress::Result addressOf(const CatalogChannel& channel, const Programme& programme,
                                               const Padding& padding, qint64 now);

} // namespace ArchivePlay
