/*
 * Builds a playlist's text in memory. The constructor writes the header line for the chosen
 * format, so text() always begins with it, and each add() appends one entry in the same format.
 */
#include "playlists/PlaylistWriter.h"

using namespace Qt::StringLiterals;

namespace {

// A field is quoted when it holds a comma, a quote, a line break, or leading or trailing blanks,
// with inner quotes doubled: a"b becomes "a""b".
QByteArray csvField(const QString& text) {
    const bool quote = text.contains(u',') || text.contains(u'"') || text.contains(u'\n') ||
                       text.contains(u'\r') || text != text.trimmed();
    if (!quote)
        return text.toUtf8();
    QString quoted = text;
    quoted.replace(u"\""_s, u"\"\""_s);
    return '"' + quoted.toUtf8() + '"';
}

// In M3U every line is one thing: line breaks inside a text become blanks.
QByteArray oneLine(QString text) {
    return text.replace(u'\r', u' ').replace(u'\n', u' ').toUtf8();
}

} // namespace

PlaylistWriter::PlaylistWriter(Format format)
    : m_format(format),
      m_text(format == Format::M3u ? QByteArray("#EXTM3U\n") : QByteArray("title,address\n")) {}

void PlaylistWriter::add(const QString& title, const QString& address, const StreamHeaders& headers) {
    if (m_format == Format::M3u) {
        // The duration is written as -1. Title and header values are passed through oneLine, so
        // none can break the one-line-per-item layout.
        m_text += "#EXTINF:-1," + oneLine(title) + '\n';
        if (!headers.referer.isEmpty())
            m_text += "#EXTVLCOPT:http-referrer=" + oneLine(headers.referer) + '\n';
        if (!headers.userAgent.isEmpty())
            m_text += "#EXTVLCOPT:http-user-agent=" + oneLine(headers.userAgent) + '\n';
        // The address is written unchanged.
        m_text += address.toUtf8() + '\n';
    } else {
        // In CSV the headers travel inside the address field, joined by HeadedAddress::join, and
        // the joined text is quoted as one field when needed.
        m_text += csvField(title) + ',' + csvField(HeadedAddress::join(address, headers)) + '\n';
    }
}
