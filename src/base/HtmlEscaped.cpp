/*
 * Converts text to and from HTML-safe form by swapping the five markup characters for entity
 * references.
 */
#include "base/HtmlEscaped.h"

using namespace Qt::StringLiterals;

QString htmlEscaped(const QString& text) {
    QString escaped;
    // Sized for the common case of nothing to escape; each reference grows it further.
    escaped.reserve(text.size());
    for (const QChar c : text) {
        switch (c.unicode()) {
        case u'&':
            escaped += u"&amp;"_s;
            break;
        case u'<':
            escaped += u"&lt;"_s;
            break;
        case u'>':
            escaped += u"&gt;"_s;
            break;
        case u'"':
            escaped += u"&quot;"_s;
            break;
        case u'\'':
            escaped += u"&#39;"_s;
            break;
        default:
            escaped += c;
        }
    }
    return escaped;
}

// Ampersand comes back last: done first, "&amp;lt;" would become "&lt;" and then "<", decoding
// twice.
QString htmlUnescaped(QString text) {
    text.replace(u"&quot;"_s, u"\""_s).replace(u"&#39;"_s, u"'"_s).replace(u"&lt;"_s, u"<"_s);
    return text.replace(u"&gt;"_s, u">"_s).replace(u"&amp;"_s, u"&"_s);
}
