/*
 * Turns a TV channel's title and a start time into an archive address and prints it. The first TV
 * row with exactly that title whose address gives a stream supplies the stream, and ItemFacts
 * supplies the channel's attributes; a channel without catchup attributes is refused. With --end,
 * the stretch from the start to the end is used as given. Without it, the guide programme that
 * starts at the start time is looked up and padded by the margins from the settings. ArchivePlay
 * builds the address or gives a refusal, and the refusal is printed instead.
 */
#include "tools/CatchupCommand.h"

#include "base/Failure.h"
#include "catalog/CatalogFile.h"
#include "catalog/ItemFacts.h"
#include "tools/ToolOutput.h"
#include "tv/ArchivePlay.h"
#include "tv/ProgrammeGuide.h"

#include <QDateTime>
#include <QIODevice>
#include <limits>
#include <optional>

using namespace Qt::StringLiterals;
using namespace ToolOutput;

namespace {

// The smallest qint64 marks no time, because zero is itself a valid instant.
constexpr qint64 noTime = std::numeric_limits<qint64>::min();

// A local time YYYY-MM-DDTHH:MM in seconds since the epoch; noTime when it is none.
qint64 localTime(const QString& text) {
    // The format has no zone, so the text is read as local time; anything else, such as a text
    // with seconds appended, is invalid and gives noTime.
    const QDateTime time = QDateTime::fromString(text, u"yyyy-MM-ddTHH:mm"_s);
    return time.isValid() ? time.toSecsSinceEpoch() : noTime;
}

int nothing(QIODevice& err, const QString& why) {
    say(err, why);
    return failed;
}

} // namespace

QString CatchupCommand::usage() {
    return u"  kvelto-catalog [--db ФАЙЛ] catchup НАЗВАНИЕ НАЧАЛО [--end КОНЕЦ]\n"_s;
}

int CatchupCommand::run(const QString& catalogPath, const QStringList& words, const QString& end,
                        const QString& configPath, QIODevice& out, QIODevice& err) {
    // Exactly two words, the title and the start, are required; any other count leaves start at
    // noTime, which the check below reports as wrong usage.
    const qint64 start = words.size() == 2 ? localTime(words[1]) : noTime;
    const qint64 until = end.isEmpty() ? noTime : localTime(end);
    // Example: an --end equal to the start gives until <= start and is refused, and so is an --end
    // that does not parse; an --end that is absent is allowed.
    if (start == noTime || (!end.isEmpty() && (until == noTime || until <= start))) {
        return usageError(
            err, u"catchup: нужны название канала и начало ГГГГ-ММ-ДДTЧЧ:ММ (и --end позже начала)"_s);
    }
    try {
        QString stream;
        // Only the first match counts: stream is set once, and later rows with the same title are
        // skipped. A row whose address gives no stream leaves the search going.
        for (const CatalogRow& row : CatalogFile(catalogPath).rows(MediaKind::Tv))
            if (row.title == words[0] && stream.isEmpty())
                stream = CatalogFile::addressOfTvFragment(row.address);
        if (stream.isEmpty())
            return nothing(err, u"в списке ТВ нет канала «%1» с адресом потока"_s.arg(words[0]));
        const CatalogChannel channel{words[0], stream,
                                     ItemFacts(catalogPath).channelOf(MediaKind::Tv, stream)};
        if (channel.attributes.catchup.isEmpty())
            return nothing(err, u"у канала «%1» нет архива"_s.arg(words[0]));
        const qint64 now = QDateTime::currentSecsSinceEpoch();
        CatchupAddress::Result made;
        if (until != noTime) {
            // For an explicit stretch, start is both the position asked for and the lower bound,
            // and the current time is passed along with the bounds.
            made = ArchivePlay::addressOf(channel, start, {start, until, now, {}, {}});
        } else {
            const std::optional<Programme> programme = ArchivePlay::programmeAt(
                ProgrammeGuide(ProgrammeGuide::besideCatalog(catalogPath)), channel, start);
            if (!programme)
                return nothing(
                    err, u"в телепрограмме канала нет передачи, которая начинается в %1"_s.arg(words[1]));
            // The programme, not start, bounds the address, widened by the padding read from the
            // settings file.
            made = ArchivePlay::addressOf(channel, *programme, ArchivePlay::paddingOf(configPath), now);
        }
        if (made.address.isEmpty())
            return nothing(err, made.refusal);
        say(out, made.address);
        return done;
    } catch (const Failure& failure) {
        return nothing(err, failure.message());
    }
}
