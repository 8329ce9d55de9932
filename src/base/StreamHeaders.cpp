/*
 * Reads and writes the request headers a stream asks for, in both forms a row may hold them: an
 * "ADDRESS|key=value" tail and a TV fragment's <video> tag. split() finds the tail, parts it with
 * tailPairs(), percent-decodes each value and strips control characters with headerValue(),
 * keeping Referer (or Referrer) and User-Agent and listing every other key. join() writes such a
 * tail back. RowStream::of() chooses the form by the row's first character, and isFor() keeps the
 * headers to requests for the stream's own host and port.
 */
#include "base/StreamHeaders.h"

#include "base/HtmlEscaped.h"

#include <QRegularExpression>
#include <algorithm>
#include <utility>

using namespace Qt::StringLiterals;

namespace {

// What a header value may hold: no line breaks or other control characters, which would
// end the header or start another one.
QString headerValue(const QString& text) {
    QString value;
    value.reserve(text.size());
    // Tabs and every other character below U+0020, and DEL, are dropped; all else stays.
    for (const QChar c : text)
        if (c.unicode() >= 0x20 && c.unicode() != 0x7F)
            value += c;
    return value.trimmed();
}

QString attribute(const QString& markup, const QString& name) {
    // The whitespace before the name keeps "src" from matching the end of "data-src"; only a
    // double-quoted value is read, and its HTML entities are decoded. An absent attribute gives an
    // empty string.
    const QRegularExpression value(u"\\s"_s + QRegularExpression::escape(name) + u"\\s*=\\s*\"([^\"]*)\""_s,
                                   QRegularExpression::CaseInsensitiveOption);
    const auto match = value.match(markup);
    return match.hasMatch() ? htmlUnescaped(match.captured(1)) : QString();
}

bool endsPair(QChar c) {
    return c == u'&' || c == u'|';
}

// The key=value pairs of a header tail, parted by '&' or by another '|'. A value in double quotes
// runs to its closing quote, whatever it holds, and loses the quotes; a key without '=' has a
// null value.
QList<std::pair<QString, QString>> tailPairs(const QString& tail) {
    QList<std::pair<QString, QString>> pairs;
    qsizetype at = 0;
    while (at < tail.size()) {
        qsizetype end = at;
        // The key runs to '=' or to the end of the pair, whichever comes first.
        while (end < tail.size() && !endsPair(tail[end]) && tail[end] != u'=')
            ++end;
        const QString key = tail.sliced(at, end - at).trimmed();
        // "a&b=1" gives ("a", null) and then ("b", "1").
        if (end >= tail.size() || tail[end] != u'=') {
            pairs.append({key, QString()});
            at = end + 1;
            continue;
        }
        qsizetype start = end + 1;
        while (start < tail.size() && tail[start] == u' ')
            ++start;
        const bool quoted = start < tail.size() && tail[start] == u'"';
        // A quoted value ends at the next quote; with no closing quote it runs to the end of the
        // tail.
        qsizetype stop = quoted ? tail.indexOf(u'"', start + 1) : start;
        if (stop < 0)
            stop = tail.size();
        while (!quoted && stop < tail.size() && !endsPair(tail[stop]))
            ++stop;
        const QString value =
            quoted ? tail.sliced(start + 1, stop - start - 1) : tail.sliced(start, stop - start);
        // An empty value is kept as "" rather than null, so a key written with '=' never reads as
        // one without it.
        pairs.append({key, value.isNull() ? u""_s : value});
        // After a closing quote, anything up to the next '&' or '|' is skipped: `k="a&b"x&n=1`
        // gives k = "a&b" and then n = "1".
        end = quoted ? std::min(stop + 1, tail.size()) : stop;
        while (end < tail.size() && !endsPair(tail[end]))
            ++end;
        at = end + 1;
    }
    return pairs;
}

} // namespace

HeadedAddress HeadedAddress::split(const QString& text) {
    const qsizetype bar = text.indexOf(u'|');
    // A '|' that no key=value follows is part of the address (it is then refused as one).
    if (bar < 0 || !text.sliced(bar + 1).section(u'&', 0, 0).section(u'|', 0, 0).contains(u'='))
        return {text, {}, {}};
    // The address is what comes before the first '|', trimmed.
    HeadedAddress out{text.first(bar).trimmed(), {}, {}};
    for (const auto& [key, raw] : tailPairs(text.sliced(bar + 1))) {
        // Empty keys, as from "&&" or a trailing '&', are skipped.
        if (key.isEmpty())
            continue;
        // Decoding comes before the filter, so an encoded "%0D%0A" is removed as well.
        const QString value = headerValue(QUrl::fromPercentEncoding(raw.toUtf8()));
        // A Referer or User-Agent key written without '=' goes to ignoredKeys.
        if (!raw.isNull() && (key.compare(u"Referer"_s, Qt::CaseInsensitive) == 0 ||
                              key.compare(u"Referrer"_s, Qt::CaseInsensitive) == 0))
            out.headers.referer = value;
        else if (!raw.isNull() && key.compare(u"User-Agent"_s, Qt::CaseInsensitive) == 0)
            out.headers.userAgent = value;
        else
            out.ignoredKeys << key;
    }
    return out;
}

QString HeadedAddress::join(const QString& address, const StreamHeaders& headers) {
    if (headers.isEmpty())
        return address;
    // What would end a value or the tail is encoded; the rest stays readable.
    const auto encoded = [](const QString& value) {
        // Besides letters, digits and "-._~", only the listed characters stay as they are; '&',
        // '|', '%', '"' and non-ASCII bytes are percent-encoded.
        return QString::fromUtf8(QUrl::toPercentEncoding(value, " /:;,()?@+!*'$[]~="));
    };
    QStringList pairs;
    if (!headers.referer.isEmpty())
        pairs << u"Referer="_s + encoded(headers.referer);
    if (!headers.userAgent.isEmpty())
        pairs << u"User-Agent="_s + encoded(headers.userAgent);
    return address + u'|' + pairs.join(u'&');
}

RowStream RowStream::of(const QString& rowText) {
    const QString text = rowText.trimmed();
    // A row that does not begin with '<' is read as an address with an optional tail.
    if (!text.startsWith(u'<')) {
        const HeadedAddress headed = HeadedAddress::split(text);
        return {QUrl(headed.address), headed.headers};
    }
    const qsizetype end = text.indexOf(u'>');
    // Attributes are read only up to the first '>'; with none, the whole text is searched.
    const QString tag = end < 0 ? text : text.first(end);
    // Markup other than a <video> tag gives no stream.
    if (!tag.startsWith(u"<video"_s, Qt::CaseInsensitive))
        return {};
    StreamHeaders headers{headerValue(attribute(tag, u"data-referer"_s)),
                          headerValue(attribute(tag, u"data-user-agent"_s))};
    return {QUrl(attribute(tag, u"src"_s)), headers};
}

bool RowStream::isFor(const QUrl& url) const {
    return !headers.isEmpty() && address.isValid() && !address.host().isEmpty() &&
           url.host().compare(address.host(), Qt::CaseInsensitive) == 0 &&
           url.port(url.scheme() == u"https"_s ? 443 : 80) ==
               address.port(address.scheme() == u"https"_s ? 443 : 80);
}
