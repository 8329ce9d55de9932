/*
 * Turns a guide programme into an archive address: the padding is read in minutes and kept in
 * seconds, the programme is found by its exact start, and the time is checked against the
 * channel's archive before CatchupAddress builds the address.
 */
#include "tv/ArchivePlay.h"

#include "settings/IniFile.h"

using namespace Qt::StringLiterals;

namespace ArchivePlay {

Padding paddingOf(const QString& configPath) {
    const IniFile settings(configPath);
    const Padding defaults;
    // The defaults are passed as minutes and negative settings clamp to 0, so before=10 gives 600
    // seconds and before=-3 gives 0.
    return {qMax(0, settings.ReadInteger(u"Catchup"_s, u"before"_s, static_cast<int>(defaults.before / 60))) *
                60LL,
            qMax(0, settings.ReadInteger(u"Catchup"_s, u"after"_s, static_cast<int>(defaults.after / 60))) *
                60LL};
}

std::optional<Programme> programmeAt(const ProgrammeGuide& guide, const CatalogChannel& channel,
                                     qint64 start) {
    for (const Programme& programme : guide.programmesOf(channel, start, start + 1))
        if (programme.start == start)
            return programme;
    return std::nullopt;
}

CatchupAddress::Result addressOf(const CatalogChannel& channel, qint64 start,
                                 const CatchupAddress::Stretch& stretch) {
    if (channel.attributes.catchup.isEmpty())
        return {{}, u"у канала «%1» нет архива"_s.arg(channel.title)};
    if (start >= stretch.now)
        return {{}, u"это время ещё не наступило"_s};
    // With 7 days, a start more than 604800 seconds before now is refused; unlimitedDays skips
    // this check.
    if (const int days = channel.attributes.catchupDays;
        days != ChannelAttributes::unlimitedDays && start < stretch.now - days * 86400LL)
        return {{}, u"архив канала хранит %1 дн., это время старше"_s.arg(days)};
    return CatchupAddress::of(channel.attributes, channel.address, stretch);
}

CatchupAddress::Result addressOf(const CatalogChannel& channel, const Programme& programme,
                                 const Padding& padding, qint64 now) {
    // The age check uses the programme's unpadded start, while the stretch opens padding.before
    // seconds earlier and closes padding.after later.
    return addressOf(
        channel, programme.start,
        {programme.start - padding.before, programme.stop + padding.after, now, programme.catchupId, {}});
}

} // namespace ArchivePlay
