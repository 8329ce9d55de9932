/*
 * Builds the guide tab's HTML page for one channel from its programmes, the theme's colours and
 * the current time, along with the helpers the tab uses around it. html() writes the head with the
 * style sheet and the logo. It then makes one pass over the programmes in their given order to
 * find what is on now and the first one still to come. It lists the rest, with a break where
 * tomorrow begins, and finally adds the archive section. Archive links are written by
 * archiveLink() and read back by archiveStartOf(), so both rely on the same archivePath prefix.
 */
#include "tv/GuidePage.h"

#include "base/BrowserView.h"
#include "base/HtmlEscaped.h"
#include "catalog/ChannelAttributes.h"

#include <QDateTime>
#include <QLocale>
#include <QRegularExpression>
#include <QTimeZone>

using namespace Qt::StringLiterals;

namespace {

QString localTime(qint64 seconds) {
    return QDateTime::fromSecsSinceEpoch(seconds).toLocalTime().toString(u"HH:mm"_s);
}

// The local calendar day groups the archive by day and finds where tomorrow begins.
QDate localDate(qint64 seconds) {
    return QDateTime::fromSecsSinceEpoch(seconds).toLocalTime().date();
}

// A theme's colour as CSS takes it; anything else (a hand-edited theme) falls back.
QString colour(const QString& value, const QString& fallback) {
    // Only six-digit hex colours pass, e.g. "#1a2b3c"; "red" or "#abc" gives the fallback, so no
    // other text from a theme reaches the style sheet.
    static const QRegularExpression shape(u"^#[0-9A-Fa-f]{6}$"_s);
    return shape.match(value).hasMatch() ? value : fallback;
}

QString style(const ThemePalette& palette) {
    const QString background = colour(palette.base, u"#ffffff"_s);
    const QString text = colour(palette.text, u"#000000"_s);
    const QString accent = colour(palette.highlight, u"#3366cc"_s);
    const QString accentText = colour(palette.highlightedText, u"#ffffff"_s);
    const QString border = colour(palette.border, u"#999999"_s);
    // The panel falls back to the background already checked, not to a fixed colour.
    const QString panel = colour(palette.alternateBase, background);
    // The placeholders are %1 background, %2 text, %3 accent, %4 accent text, %5 border and %6
    // panel.
    return uR"(<style>
body { background: %1; color: %2; font-family: Tahoma, "DejaVu Sans", sans-serif; font-size: 10pt; margin: 12px; }
header { display: flex; align-items: center; gap: 12px; margin-bottom: 10px; }
header img { max-width: 96px; max-height: 64px; }
h1 { font-size: 16pt; margin: 0; }
h2 { font-size: 11pt; margin: 14px 0 4px; border-bottom: 1px solid %5; }
h3 { font-size: 10pt; margin: 10px 0 2px; }
.now { background: %6; padding: 8px; border: 1px solid %5; }
.now .title { font-size: 13pt; font-weight: bold; }
.bar { height: 8px; border: 1px solid %5; margin-top: 6px; }
.bar div { height: 100%; background: %3; }
table { border-collapse: collapse; }
td { padding: 2px 10px 2px 0; vertical-align: top; }
td.time { white-space: nowrap; }
tr.next td { background: %3; color: %4; }
a { color: inherit; }
.now a { display: inline-block; margin-top: 6px; }
</style>)"_s.arg(background, text, accent, accentText, border, panel);
}

// archiveLink() writes this prefix after programLinkBase; archiveStartOf() expects a link that
// begins with the prefix itself.
const QString archivePath = u"archive/"_s; // a program link (BrowserView)

// The archive keeps a programme's ending for a while: the past a page shows is bounded.
constexpr int mostDaysShown = 14;

// An empty rowClass leaves out the class attribute; when linked, the escaped title becomes an
// archive link to the programme's start.
QString row(const Programme& programme, const QString& rowClass = {}, bool linked = false) {
    const QString title = htmlEscaped(programme.title);
    return u"<tr%1><td class=\"time\">%2</td><td>%3</td></tr>\n"_s.arg(
        rowClass.isEmpty() ? QString() : u" class=\"%1\""_s.arg(rowClass), GuidePage::span(programme),
        linked ? u"<a href=\"%1\">%2</a>"_s.arg(GuidePage::archiveLink(programme.start), title) : title);
}

QString nowSection(const Programme* onAir, qint64 now, bool fromStart) {
    QString section = u"<h2>Сейчас</h2>\n<div class=\"now\">"_s;
    if (!onAir)
        return section + u"нет передачи</div>\n"_s;
    // The length is at least one second, so a programme whose stop is not after its start does not
    // divide by zero.
    const qint64 length = std::max<qint64>(onAir->stop - onAir->start, 1);
    // For example, start 1000, stop 4600 and now 2800 give 1800·100/3600 = 50; a clock outside the
    // programme is clamped to 0 or 100.
    const qint64 passed = std::clamp<qint64>((now - onAir->start) * 100 / length, 0, 100);
    return section +
           u"<div class=\"title\">%1</div><div>%2</div>"
           u"<div class=\"bar\" title=\"%3%\"><div style=\"width: %3%\"></div></div>"_s
               .arg(htmlEscaped(onAir->title), GuidePage::span(*onAir))
               .arg(passed) +
           (fromStart ? u"<a href=\"%1\">Смотреть с начала</a>"_s.arg(GuidePage::archiveLink(onAir->start))
                      : QString()) +
           u"</div>\n"_s;
}

QString dayHeading(const QDate& day, const QDate& today) {
    if (day == today)
        return u"Сегодня"_s;
    if (day == today.addDays(-1))
        return u"Вчера"_s;
    return QLocale(QLocale::Russian).toString(day, u"d MMMM, dddd"_s);
}

// What has ended and the archive still keeps, newest first, a heading for each day.
QString archiveSection(const QList<Programme>& programmes, qint64 since, qint64 now) {
    QString section;
    QDate shownDay;
    const QDate today = localDate(now);
    // The loop walks backwards, so the newest ended programme comes first. It skips what has not
    // ended yet and what started before since.
    for (qsizetype i = programmes.size() - 1; i >= 0; --i) {
        const Programme& programme = programmes[i];
        if (programme.stop > now || programme.start < since)
            continue;
        // Each new day closes the previous day's table, or opens the section heading when it is
        // the first day. Then it starts its own table.
        if (const QDate day = localDate(programme.start); day != shownDay) {
            section += (shownDay.isValid() ? u"</table>\n"_s : u"<h2>Архив</h2>\n"_s) + u"<h3>"_s +
                       dayHeading(day, today) + u"</h3>\n<table>\n"_s;
            shownDay = day;
        }
        section += row(programme, {}, true);
    }
    // When nothing falls in range, the result is empty and has no heading.
    return section.isEmpty() ? section : section + u"</table>\n"_s;
}

} // namespace

QString GuidePage::archiveLink(qint64 start) {
    return BrowserView::programLinkBase + archivePath + QString::number(start);
}

std::optional<qint64> GuidePage::archiveStartOf(const QString& link) {
    // Text after the prefix that is not a whole number gives nothing, as does any link without the
    // prefix.
    if (!link.startsWith(archivePath))
        return std::nullopt;
    bool number = false;
    const qint64 start = link.mid(archivePath.size()).toLongLong(&number);
    return number ? std::optional(start) : std::nullopt;
}

qint64 GuidePage::archiveSince(qint64 now, int days) {
    // unlimitedDays shows mostDaysShown; other counts are clamped to 0..14. So 30 days gives now −
    // 14·86400 seconds, and a negative count gives now itself.
    const int shown =
        days == ChannelAttributes::unlimitedDays ? mostDaysShown : std::clamp(days, 0, mostDaysShown);
    return now - shown * 86400LL;
}

QString GuidePage::span(const Programme& programme) {
    return localTime(programme.start) + u"–"_s + localTime(programme.stop);
}

QString GuidePage::onAirToolTip(const Programme& programme) {
    return u"Сейчас: %1 (%2)"_s.arg(programme.title, span(programme));
}

std::pair<qint64, qint64> GuidePage::window(qint64 now) {
    const QDateTime local = QDateTime::fromSecsSinceEpoch(now).toLocalTime();
    // The window ends at local midnight two days after now's date, which is the end of tomorrow.
    const QDateTime end(local.date().addDays(2), QTime(0, 0), local.timeZone());
    return {now, end.toSecsSinceEpoch()};
}

QString GuidePage::html(const Channel& channel, const QList<Programme>& programmes,
                        const ThemePalette& palette, qint64 now) {
    // The policy admits only inline styles and data: images, which matches the logo embedded as
    // base64 below.
    QString page = u"<!DOCTYPE html>\n<html lang=\"ru\"><head><meta charset=\"utf-8\">"
                   u"<meta http-equiv=\"Content-Security-Policy\" content=\"default-src 'none'; "
                   u"img-src data:; style-src 'unsafe-inline'\">\n"_s +
                   style(palette) + u"</head><body>\n<header>"_s;
    if (!channel.logo.isEmpty())
        page += u"<img alt=\"\" src=\"data:%1;base64,%2\">"_s.arg(
            htmlEscaped(channel.logoType), QString::fromLatin1(channel.logo.toBase64()));
    page += u"<h1>%1</h1></header>\n"_s.arg(htmlEscaped(channel.title));

    const Programme* onAir = nullptr;
    qsizetype next = 0;
    // Every programme started by now is passed over, and the last of them not yet stopped becomes
    // onAir. The loop leaves next at the first programme that starts after now.
    for (; next < programmes.size() && programmes[next].start <= now; ++next)
        if (now < programmes[next].stop)
            onAir = &programmes[next];
    page += nowSection(onAir, now, channel.archiveSince.has_value());
    if (next < programmes.size()) {
        page += u"<h2>Далее</h2>\n<table>\n"_s + row(programmes[next], u"next"_s);
        const QDate today = localDate(now);
        bool tomorrowShown = false;
        for (qsizetype i = next + 1; i < programmes.size(); ++i) {
            // Only the first later programme whose local day is after today opens the tomorrow
            // heading.
            if (!tomorrowShown && localDate(programmes[i].start) > today) {
                page += u"</table>\n<h2>Завтра</h2>\n<table>\n"_s;
                tomorrowShown = true;
            }
            page += row(programmes[i]);
        }
        page += u"</table>\n"_s;
    }
    // The archive reaches back to archiveSince; archiveSection keeps only the programmes that have
    // ended.
    if (channel.archiveSince)
        page += archiveSection(programmes, *channel.archiveSince, now);
    return page + u"</body></html>\n"_s;
}
