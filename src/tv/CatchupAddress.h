#pragma once

#include "catalog/ChannelAttributes.h"

#include <QString>

// Where a channel's archive ("catch-up") plays a stretch of the past from, as its list announces
// it, in every dialect providers use, the way Kodi's IPTV client builds them: `default` (the
// source is the whole address), `append` (the stream's address and the source), `shift`
// (?utc=…&lutc=…), `flussonic`/`flussonic-hls`/`flussonic-ts`/`fs` (timeshift_rel and
// timeshift_abs beside the stream), `xc` (an Xtream panel's timeshift path; `xc-legacy` its older
// streaming/timeshift.php) and `vod` (the
// guide's catch-up id).
//
// The source is a template from the network: what comes out must be an http or https address of
// at most 2,048 characters, or nothing (with the reason).
namespace CatchupAddress {

struct Stretch {
    qint64 start = 0; // the guide's times, Unix seconds (padding already added)
    qint64 end = 0;
    qint64 now = 0;    // the true now
    QString catchupId; // the guide's catch-up id of the programme (vod)
    QString zone;      // the wall clock of the address's dates (ChannelAttributes::catchupZone)
};

struct Result {
    QString address; // empty when there is none
    QString refusal; // why not, for the user
};

// The template the channel's mode makes of its stream's address, its placeholders not filled in;
// empty, with the reason, when the channel has no catch-up this program can build.
[[nodiscard]] Result templateOf(const ChannelAttributes& channel, const QString& streamAddress);

// Every placeholder of `pattern` filled in for the stretch: the start and end less the channel's
// tvg-shift and catch-up correction, the end never later than now, dates in local time.
[[nodiscard]] QString fill(const QString& pattern, const Stretch& stretch, double shiftHours);

// The archive address of the stretch on the channel.
[[nodiscard]] Result of(const ChannelAttributes& channel, const QString& streamAddress,
                        const Stretch& stretch);

} // namespace CatchupAddress
