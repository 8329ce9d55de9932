#include "playlists/M3uRecords.h"

#include "playlists/PlaylistCollector.h"

#include <QRegularExpression>

using namespace Qt::StringLiterals;

namespace {

bool startsWithCi(QByteArrayView line, QByteArrayView prefix) {
    return line.size() >= prefix.size() &&
           qstrnicmp(line.data(), prefix.size(), prefix.data(), prefix.size()) == 0;
}

// The comma of an #EXTINF line that its title follows: the first one outside quoted attribute
// values (the line's end when there is none).
qsizetype titleComma(QByteArrayView line) {
    bool quoted = false;
    for (qsizetype i = 0; i < line.size(); ++i) {
        if (line[i] == '"')
            quoted = !quoted;
        else if (line[i] == ',' && !quoted)
            return i;
    }
    return line.size();
}

// Whether an #EXTINF line ends inside a quoted attribute value.
bool endsInsideQuotes(QByteArrayView line) {
    return line.count('"') % 2 == 1;
}

// The #EXTINF line at lines[i], whole: lists saved by hand or by broken tools break a value
// across lines, and the next line then begins by closing its quote; the lines are one then, kept
// in `mended`. Leaves i at the last line taken.
QByteArrayView wholeExtinf(const QList<QByteArrayView>& lines, int& i, QByteArray& mended) {
    const QByteArrayView line = lines[i].trimmed();
    const auto continues = [&] { return i + 1 < lines.size() && lines[i + 1].trimmed().startsWith('"'); };
    if (!endsInsideQuotes(line) || !continues())
        return line;
    mended = line.toByteArray();
    while (endsInsideQuotes(mended) && continues())
        mended += lines[++i].trimmed();
    return mended;
}

// The title of an #EXTINF line: what follows that comma.
QString extinfTitle(QByteArrayView line) {
    const qsizetype comma = titleComma(line);
    return comma < line.size() ? QString::fromUtf8(line.sliced(comma + 1).trimmed()) : QString();
}

// The value of attribute `name` (name="value") of an #EXTINF or #EXTM3U line, before its
// title; null when the line has none.
QString extinfAttribute(QByteArrayView line, QByteArrayView name) {
    qsizetype at = 0;
    while (true) {
        at = QByteArrayView(line).indexOf(name, at);
        if (at < 0)
            return {};
        const qsizetype valueStart = at + name.size() + 2;
        const bool wholeName = at == 0 || line[at - 1] == ' ' || line[at - 1] == ':' || line[at - 1] == '\t';
        if (wholeName && valueStart <= line.size() && line.sliced(at + name.size()).startsWith("=\"")) {
            const qsizetype end = line.indexOf('"', valueStart);
            if (end < 0)
                return {};
            return QString::fromUtf8(line.sliced(valueStart, end - valueStart).trimmed());
        }
        at += name.size();
    }
}

// What an #EXTM3U header says of every channel's archive, where a channel says nothing itself.
struct ArchiveDefaults {
    QString mode;
    QString source;
    QString days;
    QString correction;
};

QString firstOf(const QString& first, const QString& second) {
    return first.isNull() ? second : first;
}

ArchiveDefaults archiveDefaults(QByteArrayView header) {
    const QByteArrayView head = header.first(titleComma(header));
    return {firstOf(extinfAttribute(head, "catchup"), extinfAttribute(head, "catchup-type")),
            extinfAttribute(head, "catchup-source"), extinfAttribute(head, "catchup-days"),
            extinfAttribute(head, "catchup-correction")};
}

// The archive an #EXTINF line's head announces, with the header's defaults; its days in the order
// Kodi's IPTV client takes them: the channel's catchup-days, the header's (when the header names a
// source), no limit for vod, timeshift or tvg-rec (which also mean the shift mode), five days.
void readArchive(QByteArrayView head, const ArchiveDefaults& defaults, ChannelAttributes& channel) {
    const auto attribute = [head](const char* name) { return extinfAttribute(head, name); };
    const QString shiftDays = firstOf(attribute("timeshift"), attribute("tvg-rec"));
    QString mode = firstOf(firstOf(attribute("catchup"), attribute("catchup-type")), defaults.mode);
    if (mode.isEmpty() && shiftDays.toInt() > 0)
        mode = u"shift"_s;
    channel.catchup = mode.trimmed().toLower();
    channel.catchupSource = firstOf(attribute("catchup-source"), defaults.source);
    int days = qMax(0, attribute("catchup-days").toInt());
    if (days == 0 && !defaults.source.isEmpty())
        days = qMax(0, defaults.days.toInt());
    if (days == 0 && channel.catchup == u"vod"_s)
        days = ChannelAttributes::unlimitedDays;
    if (days == 0)
        days = qMax(0, shiftDays.toInt());
    if (days == 0 && !channel.catchup.isEmpty())
        days = 5;
    channel.catchupDays = days;
    channel.catchupCorrection = firstOf(attribute("catchup-correction"), defaults.correction).toDouble();
    channel.guideShift = attribute("tvg-shift").toDouble();
}

ChannelAttributes channelAttributes(QByteArrayView line, const ArchiveDefaults& defaults) {
    // Only what stands before the title: a title may itself hold `name="…"`.
    const QByteArrayView head = line.first(titleComma(line));
    ChannelAttributes channel;
    channel.guideId = extinfAttribute(head, "tvg-id");
    channel.guideName = extinfAttribute(head, "tvg-name");
    channel.logo = extinfAttribute(head, "tvg-logo");
    channel.group = extinfAttribute(head, "group-title");
    readArchive(head, defaults, channel);
    return channel;
}

// The programme guides an #EXTM3U header names: url-tvg, x-tvg-url or tvg-url, each possibly a
// comma-separated list.
void readGuideAddresses(QByteArrayView header, PlaylistCollector& out) {
    for (const QByteArrayView name :
         {QByteArrayView("url-tvg"), QByteArrayView("x-tvg-url"), QByteArrayView("tvg-url")})
        for (const QString& address : extinfAttribute(header, name).split(u',', Qt::SkipEmptyParts))
            out.guide(address.trimmed());
}

// Whether a line of an M3U that is no directive means to be an entry: an address, or a path
// (which is then refused as one). Other lines ("=====Sports=====") decorate the list.
bool looksLikeEntry(QByteArrayView line) {
    static const QRegularExpression shape(
        u"^[A-Za-z][A-Za-z0-9+.-]*:|[/\\\\]|\\.[A-Za-z0-9]{2,5}(\\|.*)?$"_s);
    return shape.match(QString::fromUtf8(line.data(), line.size())).hasMatch();
}

// The value of an #EXTVLCOPT line's option `name` ("#EXTVLCOPT:http-referrer=…"); null when
// the line sets another one.
QString vlcOption(QByteArrayView line, QByteArrayView name) {
    const QByteArrayView option = line.sliced(qstrlen("#EXTVLCOPT:")).trimmed();
    if (!startsWithCi(option, name) || option.size() <= name.size() || option[name.size()] != '=')
        return {};
    return QString::fromUtf8(option.sliced(name.size() + 1).trimmed());
}

} // namespace

void M3uRecords::read(const QList<QByteArrayView>& lines, PlaylistCollector& out) {
    QString title;
    StreamHeaders headers;
    ChannelAttributes channel;
    int titleLine = 0; // the line of an #EXTINF still waiting for its address
    QByteArray mended; // an #EXTINF line that a line break had cut inside a quoted value
    ArchiveDefaults defaults;
    for (int i = 0; i < lines.size(); ++i) {
        QByteArrayView line = lines[i].trimmed();
        if (line.isEmpty())
            continue;
        if (line.startsWith('#')) {
            if (startsWithCi(line, "#EXTINF:")) {
                const int firstLine = i;
                line = wholeExtinf(lines, i, mended);
                if (titleLine > 0)
                    out.warning(titleLine, u"у записи #EXTINF нет адреса, она пропущена"_s);
                title = extinfTitle(line);
                channel = channelAttributes(line, defaults);
                titleLine = firstLine + 1;
            } else if (startsWithCi(line, "#EXTM3U")) {
                readGuideAddresses(line, out);
                defaults = archiveDefaults(line);
            } else if (startsWithCi(line, "#EXTGRP:")) {
                if (channel.group.isEmpty())
                    channel.group = QString::fromUtf8(line.sliced(qstrlen("#EXTGRP:")).trimmed());
            } else if (startsWithCi(line, "#EXTVLCOPT:")) {
                if (const QString referer = vlcOption(line, "http-referrer"); !referer.isNull())
                    headers.referer = referer;
                if (const QString agent = vlcOption(line, "http-user-agent"); !agent.isNull())
                    headers.userAgent = agent;
            }
            continue; // #EXTM3U, #EXTGRP, #KODIPROP and comments
        }
        if (!looksLikeEntry(line)) {
            out.warning(i + 1, u"строка «%1» — не адрес и не директива, пропущена"_s.arg(
                                   QString::fromUtf8(line).left(80)));
            continue;
        }
        out.entry(title, QString::fromUtf8(line), i + 1, headers, channel);
        title.clear();
        headers = {};
        channel = {};
        titleLine = 0;
    }
    if (titleLine > 0)
        out.warning(titleLine, u"у записи #EXTINF нет адреса, она пропущена"_s);
}

// An HLS playlist names the segments or variants of one stream.
int M3uRecords::hlsLine(const QList<QByteArrayView>& lines) {
    for (int i = 0; i < lines.size(); ++i) {
        const QByteArrayView line = lines[i].trimmed();
        if (startsWithCi(line, "#EXT-X-TARGETDURATION") || startsWithCi(line, "#EXT-X-MEDIA-SEQUENCE") ||
            startsWithCi(line, "#EXT-X-STREAM-INF"))
            return i + 1;
    }
    return 0;
}
