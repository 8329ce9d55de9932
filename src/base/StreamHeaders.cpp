#include "base/StreamHeaders.h"

#include "base/HtmlEscaped.h"

#include <QRegularExpression>

using namespace Qt::StringLiterals;

namespace {

// What a header value may hold: no line breaks or other control characters, which would
// end the header or start another one.
QString headerValue(const QString& text) {
    QString value;
    value.reserve(text.size());
    for (const QChar c : text)
        if (c.unicode() >= 0x20 && c.unicode() != 0x7F)
            value += c;
    return value.trimmed();
}

QString attribute(const QString& markup, const QString& name) {
    const QRegularExpression value(u"\\s"_s + QRegularExpression::escape(name) + u"\\s*=\\s*\"([^\"]*)\""_s,
                                   QRegularExpression::CaseInsensitiveOption);
    const auto match = value.match(markup);
    return match.hasMatch() ? htmlUnescaped(match.captured(1)) : QString();
}

} // namespace

HeadedAddress HeadedAddress::split(const QString& text) {
    const qsizetype bar = text.indexOf(u'|');
    // A '|' that no key=value follows is part of the address (it is then refused as one).
    if (bar < 0 || !text.sliced(bar + 1).section(u'&', 0, 0).section(u'|', 0, 0).contains(u'='))
        return {text, {}, {}};
    HeadedAddress out{text.first(bar).trimmed(), {}, {}};
    // Pairs are parted by '&' or by another '|'; a value in double quotes runs to its closing
    // quote, whatever it holds, and loses the quotes.
    const QString tail = text.sliced(bar + 1);
    qsizetype at = 0;
    while (at < tail.size()) {
        const qsizetype equals = tail.indexOf(u'=', at);
        qsizetype pairEnd = at;
        while (pairEnd < tail.size() && tail[pairEnd] != u'&' && tail[pairEnd] != u'|' &&
               (equals < 0 || pairEnd < equals))
            ++pairEnd;
        if (equals < 0 || pairEnd < equals) {
            // A key without a value.
            if (const QString key = tail.sliced(at, pairEnd - at).trimmed(); !key.isEmpty())
                out.ignoredKeys << key;
            at = pairEnd + 1;
            continue;
        }
        const QString key = tail.sliced(at, equals - at).trimmed();
        qsizetype valueStart = equals + 1;
        while (valueStart < tail.size() && tail[valueStart] == u' ')
            ++valueStart;
        QString raw;
        qsizetype end = valueStart;
        if (valueStart < tail.size() && tail[valueStart] == u'"') {
            const qsizetype close = tail.indexOf(u'"', valueStart + 1);
            const qsizetype stop = close < 0 ? tail.size() : close;
            raw = tail.sliced(valueStart + 1, stop - valueStart - 1);
            end = close < 0 ? tail.size() : close + 1;
            while (end < tail.size() && tail[end] != u'&' && tail[end] != u'|')
                ++end;
        } else {
            while (end < tail.size() && tail[end] != u'&' && tail[end] != u'|')
                ++end;
            raw = tail.sliced(valueStart, end - valueStart);
        }
        at = end + 1;
        const QString value = headerValue(QUrl::fromPercentEncoding(raw.toUtf8()));
        if (key.isEmpty())
            continue;
        if (key.compare(u"Referer"_s, Qt::CaseInsensitive) == 0 ||
            key.compare(u"Referrer"_s, Qt::CaseInsensitive) == 0)
            out.headers.referer = value;
        else if (key.compare(u"User-Agent"_s, Qt::CaseInsensitive) == 0)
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
    if (!text.startsWith(u'<')) {
        const HeadedAddress headed = HeadedAddress::split(text);
        return {QUrl(headed.address), headed.headers};
    }
    const qsizetype end = text.indexOf(u'>');
    const QString tag = end < 0 ? text : text.first(end);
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
