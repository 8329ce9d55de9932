#include "tools/CatchupCommand.h"

#include "base/Failure.h"
#include "catalog/CatalogFile.h"
#include "catalog/ItemFacts.h"
#include "settings/IniFile.h"
#include "tools/ToolOutput.h"
#include "tv/CatchupAddress.h"
#include "tv/ProgrammeGuide.h"

#include <QDateTime>
#include <QIODevice>
#include <limits>
#include <optional>

using namespace Qt::StringLiterals;
using namespace ToolOutput;

namespace {

constexpr qint64 noTime = std::numeric_limits<qint64>::min();

// A local time YYYY-MM-DDTHH:MM in seconds since the epoch; noTime when it is none.
qint64 localTime(const QString& text) {
    const QDateTime time = QDateTime::fromString(text, u"yyyy-MM-ddTHH:mm"_s);
    return time.isValid() ? time.toSecsSinceEpoch() : noTime;
}

int nothing(QIODevice& err, const QString& why) {
    say(err, why);
    return failed;
}

// The stretch of the guide's programme that starts at `start`, padded; nothing when the guide
// has no such programme.
std::optional<CatchupAddress::Stretch> programmeAt(const QString& catalogPath, const CatalogChannel& channel,
                                                   qint64 start, const QString& configPath) {
    const IniFile settings(configPath);
    const qint64 before = qMax(0, settings.ReadInteger(u"Catchup"_s, u"before"_s, 5)) * 60LL;
    const qint64 after = qMax(0, settings.ReadInteger(u"Catchup"_s, u"after"_s, 15)) * 60LL;
    for (const Programme& programme :
         ProgrammeGuide(ProgrammeGuide::besideCatalog(catalogPath)).programmesOf(channel, start, start + 1))
        if (programme.start == start)
            return CatchupAddress::Stretch{start - before, programme.stop + after, 0, programme.catchupId};
    return std::nullopt;
}

} // namespace

QString CatchupCommand::usage() {
    return u"  kvelto-catalog [--db ФАЙЛ] catchup НАЗВАНИЕ НАЧАЛО [--end КОНЕЦ]\n"_s;
}

int CatchupCommand::run(const QString& catalogPath, const QStringList& words, const QString& end,
                        const QString& configPath, QIODevice& out, QIODevice& err) {
    const qint64 start = words.size() == 2 ? localTime(words[1]) : noTime;
    const qint64 until = end.isEmpty() ? noTime : localTime(end);
    if (start == noTime || (!end.isEmpty() && (until == noTime || until <= start))) {
        return usageError(
            err, u"catchup: нужны название канала и начало ГГГГ-ММ-ДДTЧЧ:ММ (и --end позже начала)"_s);
    }
    try {
        QString stream;
        for (const CatalogRow& row : CatalogFile(catalogPath).rows(MediaKind::Tv))
            if (row.title == words[0] && stream.isEmpty())
                stream = CatalogFile::addressOfTvFragment(row.address);
        if (stream.isEmpty())
            return nothing(err, u"в списке ТВ нет канала «%1» с адресом потока"_s.arg(words[0]));
        const CatalogChannel channel{words[0], stream,
                                     ItemFacts(catalogPath).channelOf(MediaKind::Tv, stream)};
        if (channel.attributes.catchup.isEmpty())
            return nothing(err, u"у канала «%1» нет архива"_s.arg(words[0]));
        std::optional<CatchupAddress::Stretch> stretch;
        if (until != noTime)
            stretch = CatchupAddress::Stretch{start, until, 0, {}};
        else
            stretch = programmeAt(catalogPath, channel, start, configPath);
        if (!stretch)
            return nothing(err,
                           u"в телепрограмме канала нет передачи, которая начинается в %1"_s.arg(words[1]));
        stretch->now = QDateTime::currentSecsSinceEpoch();
        const int days = channel.attributes.catchupDays;
        if (start >= stretch->now)
            return nothing(err, u"это время ещё не наступило"_s);
        if (days != ChannelAttributes::unlimitedDays && start < stretch->now - days * 86400LL)
            return nothing(err, u"архив канала хранит %1 дн., это время старше"_s.arg(days));
        const CatchupAddress::Result made = CatchupAddress::of(channel.attributes, stream, *stretch);
        if (made.address.isEmpty())
            return nothing(err, made.refusal);
        say(out, made.address);
        return done;
    } catch (const Failure& failure) {
        return nothing(err, failure.message());
    }
}
