/*
 * Builds archive addresses in two steps: templateOf turns a channel's catch-up mode and stream
 * address into a pattern with placeholders, and fill replaces each placeholder, through valueOf,
 * with times of the stretch moved back by the channel's hour shift. of joins the two, taking the
 * channel's catch-up zone when the stretch names none. It refuses a result that is too long, holds
 * a blank or control character, or is not an http or https address with a host. A refusal is an
 * empty address with a reason, which is what callers test.
 */
#include "tv/CatchupAddress.h"

#include <QDateTime>
#include <QHash>
#include <QRegularExpression>
#include <QTimeZone>
#include <QUrl>

#include <algorithm>

using namespace Qt::StringLiterals;

namespace {

constexpr qsizetype longestAddress = 2048;

CatchupAddress::Result refused(const QString& why) {
    return {QString(), why};
}

// Flussonic's streams: HOST/ID/index.m3u8, HOST/ID/mono.m3u8 or HOST/ID/mpegts, a query after.
CatchupAddress::Result flussonic(const QString& stream) {
    static const QRegularExpression shape(u"^(https?://[^/]+)/(.*)/([^/]*)(mpegts|\\.m3u8)(\\?.+=.+)?$"_s);
    const QRegularExpressionMatch match = shape.match(stream);
    if (!match.hasMatch())
        return refused(u"адрес канала не похож на адрес Flussonic"_s);
    const QString base = match.captured(1) + u'/' + match.captured(2) + u'/';
    const QString query = match.captured(5);
    if (match.captured(4) == u"mpegts"_s)
        return {base + u"timeshift_abs-${start}.ts"_s + query, {}};
    const QString list = match.captured(3);
    return {base + (list == u"index"_s ? QString() : list + u'-') + u"timeshift_rel-{offset:1}.m3u8"_s +
                query,
            {}};
}

// An Xtream panel's live stream: SERVER/[live/]USER/PASS/ID[.m3u8|.ts], the server with a path
// of its own or none.
CatchupAddress::Result xtream(const QString& stream, bool legacy) {
    static const QRegularExpression shape(
        u"^(https?://[^/]+(?:/.*?){0,1}?)/(?:live/)?([^/]+)/([^/]+)/([^/.]+)(\\.m3u8?|\\.ts)?$"_s);
    const QRegularExpressionMatch match = shape.match(stream);
    if (!match.hasMatch())
        return refused(u"адрес канала не похож на адрес панели Xtream"_s);
    // A .m3u or .m3u8 suffix is kept as written, while .ts or no suffix gives .ts.
    const QString extension = match.captured(5).startsWith(u".m3u"_s) ? match.captured(5) : u".ts"_s;
    if (legacy)
        return {match.captured(1) + u"/streaming/timeshift.php?username="_s + match.captured(2) +
                    u"&password="_s + match.captured(3) + u"&stream="_s + match.captured(4) +
                    u"&start={Y}-{m}-{d}:{H}-{M}&duration={duration:60}"_s,
                {}};
    return {match.captured(1) + u"/timeshift/"_s + match.captured(2) + u'/' + match.captured(3) +
                u"/{duration:60}/{Y}-{m}-{d}:{H}-{M}/"_s + match.captured(4) + extension,
            {}};
}

// FMT's letters Y m d H M S as fields of the wall clock of `zone` (an IANA name or "UTC+HH:MM";
// local time when empty or unknown); other characters as they are.
QString formatted(qint64 seconds, QStringView format, const QString& zone) {
    const QTimeZone timeZone(zone.toUtf8());
    // Each letter is rendered separately from the same instant, so a format like H:M yields
    // two-digit hour and minute joined by the colon.
    const QDateTime local = !zone.isEmpty() && timeZone.isValid()
                                ? QDateTime::fromSecsSinceEpoch(seconds, timeZone)
                                : QDateTime::fromSecsSinceEpoch(seconds).toLocalTime();
    static const QHash<QChar, QString> fields = {{u'Y', u"yyyy"_s}, {u'm', u"MM"_s}, {u'd', u"dd"_s},
                                                 {u'H', u"HH"_s},   {u'M', u"mm"_s}, {u'S', u"ss"_s}};
    QString out;
    for (const QChar c : format) {
        const auto field = fields.constFind(c);
        out += field == fields.cend() ? QString(c) : local.toString(*field);
    }
    return out;
}

// The value of one placeholder (its name and, after a colon, its argument); null when unknown.
QString valueOf(const QString& name, const QString& argument, qint64 start, qint64 end, qint64 now,
                const CatchupAddress::Stretch& stretch) {
    // The keys carry the opening brace or "${" because fill passes group 1 with them. The codes
    // stand for 0 start, 1 end and 2 now. Without an argument the value is Unix seconds; with one,
    // the argument is a letter format for formatted.
    static const QHash<QString, int> times = {{u"{utc"_s, 0},       {u"${start"_s, 0}, {u"{utcend"_s, 1},
                                              {u"${end"_s, 1},      {u"{lutc"_s, 2},   {u"${now"_s, 2},
                                              {u"${timestamp"_s, 2}};
    const auto time = times.constFind(name);
    if (time != times.cend()) {
        const qint64 seconds = *time == 0 ? start : *time == 1 ? end : now;
        return argument.isNull() ? QString::number(seconds) : formatted(seconds, argument, stretch.zone);
    }
    const qint64 duration = end - start;
    if ((name == u"{duration"_s || name == u"${duration"_s) && argument.isNull())
        return QString::number(duration);
    // A missing or non-numeric argument gives 0 here, so {duration:x} or {offset:0} returns null
    // and stays as written. {duration:60} over a 5400-second stretch gives 90.
    const qint64 divisor = argument.toLongLong();
    if (name == u"{duration"_s && divisor > 0)
        return QString::number(duration / divisor);
    if (name == u"${offset"_s && argument.isNull())
        return QString::number(now - start);
    // The offset is in units of the argument and never negative: a start 3600 seconds before now
    // with :1 gives 3600. ${offset} is not clamped.
    if (name == u"{offset"_s && divisor > 0)
        return QString::number(qMax<qint64>(0, (now - start) / divisor));
    if (name == u"{catchup-id"_s && argument.isNull())
        return stretch.catchupId;
    static const QString fields = u"YmdHMS"_s;
    // The single letters {Y} {m} {d} {H} {M} {S} format the start alone, each as its own field.
    if (name.size() == 2 && name[0] == u'{' && fields.contains(name[1]) && argument.isNull())
        return formatted(start, QStringView(name).sliced(1), stretch.zone);
    // Null, not empty, tells fill to keep the whole placeholder text.
    return {};
}

} // namespace

CatchupAddress::Result CatchupAddress::templateOf(const ChannelAttributes& channel, const QString& stream) {
    const QString& mode = channel.catchup;
    const QString& source = channel.catchupSource;
    if (mode.isEmpty())
        return refused(u"у канала нет архива"_s);
    if (mode == u"default"_s || mode == u"append"_s) {
        if (source.isEmpty())
            return refused(u"у архива канала нет catchup-source"_s);
        // The append mode concatenates with no separator, so the source must begin with its own ?
        // or /.
        return {mode == u"default"_s ? source : stream + source, {}};
    }
    if (mode == u"shift"_s)
        return {stream + (stream.contains(u'?') ? u'&' : u'?') + u"utc={utc}&lutc={lutc}"_s, {}};
    if (mode == u"flussonic"_s || mode == u"flussonic-hls"_s || mode == u"flussonic-ts"_s || mode == u"fs"_s)
        return flussonic(stream);
    if (mode == u"xc"_s || mode == u"xc-legacy"_s)
        return xtream(stream, mode == u"xc-legacy"_s);
    if (mode == u"vod"_s)
        return {source.isEmpty() ? u"{catchup-id}"_s : source, {}};
    return refused(u"неизвестный вид архива «%1»"_s.arg(mode.left(32)));
}

QString CatchupAddress::fill(const QString& pattern, const Stretch& stretch, double shiftHours) {
    // The end is clamped to now before the shift, and now itself is not shifted. With start 10000,
    // end 20000, now 15000 and 1 hour, start becomes 6400 and end 11400, so the duration is 5000
    // seconds. 1.5 hours rounds to 5400 seconds.
    const qint64 shift = qRound64(shiftHours * 3600);
    const qint64 start = stretch.start - shift;
    const qint64 end = qMin(stretch.end, stretch.now) - shift;
    // {name}, {name:ARG}, ${name} and ${name:ARG}; anything else stays as written.
    static const QRegularExpression placeholder(u"(\\$?\\{[A-Za-z-]+)(?::([^}]*))?\\}"_s);
    QString out;
    qsizetype at = 0;
    for (auto it = placeholder.globalMatch(pattern); it.hasNext();) {
        const QRegularExpressionMatch match = it.next();
        // Text between placeholders is copied as it stands; at marks the end of the previous
        // match.
        out += QStringView(pattern).sliced(at, match.capturedStart() - at);
        const QString value = valueOf(match.captured(1), match.captured(2), start, end, stretch.now, stretch);
        out += value.isNull() ? match.captured() : value;
        at = match.capturedEnd();
    }
    return out + QStringView(pattern).sliced(at);
}

CatchupAddress::Result CatchupAddress::of(const ChannelAttributes& channel, const QString& stream,
                                          const Stretch& stretch) {
    // An empty template already carries the refusal reason and is returned as it is.
    Result made = templateOf(channel, stream);
    if (made.address.isEmpty())
        return made;
    Stretch inZone = stretch;
    // A zone given in the stretch wins; the channel's catchupZone is used only when the stretch
    // has none.
    if (inZone.zone.isEmpty())
        inZone.zone = channel.catchupZone;
    const QString address = fill(made.address, inZone, channel.guideShift + channel.catchupCorrection);
    // The length is checked after filling, in UTF-16 units, before the address is parsed.
    if (address.size() > longestAddress)
        return refused(u"адрес архива длиннее %1 знаков"_s.arg(longestAddress));
    // Read as a browser reads an address (an unknown placeholder's braces stay as written), but no
    // blank or control character, which would end or split it.
    const bool plain = std::none_of(address.cbegin(), address.cend(),
                                    [](QChar c) { return c.unicode() <= 0x20 || c.unicode() == 0x7F; });
    // Tolerant parsing accepts what a browser would, but the character test above runs first, so a
    // space anywhere refuses the address.
    const QUrl url(address, QUrl::TolerantMode);
    if (!plain || !url.isValid() || (url.scheme() != u"http"_s && url.scheme() != u"https"_s) ||
        url.host().isEmpty())
        return refused(u"адрес архива — не адрес http или https: %1"_s.arg(address.left(200)));
    return {address, {}};
}
