/*
 * Accumulates a playlist in one UTF-8 buffer: the constructor writes the chosen format's header
 * line, then each add appends one complete entry, either an M3U info line followed by its address
 * or a CSV row whose fields are quoted only when needed.
 */
#include "catalog/PlaylistWriter.h"

using namespace Qt::StringLiterals;

namespace {

QByteArray csvField(const QString& text) {
    const bool quote = text.contains(u',') || text.contains(u'"') || text.contains(u'\n') ||
                       text.contains(u'\r') || text != text.trimmed();
    if (!quote)
        return text.toUtf8();
    QString quoted = text;
    quoted.replace(u"\""_s, u"\"\""_s);
    return '"' + quoted.toUtf8() + '"';
}

} // namespace

PlaylistWriter::PlaylistWriter(Format format)
    : m_format(format),
      m_text(format == Format::M3u ? QByteArray("#EXTM3U\n") : QByteArray("title,address\n")) {}

void PlaylistWriter::add(const QString& title, const QString& address) {
    if (m_format == Format::M3u) {
        QString line = title;
        // A line break in an M3U title would end the info line early, so each CR or LF becomes a
        // space.
        line.replace(u'\r', u' ').replace(u'\n', u' ');
        m_text += "#EXTINF:-1," + line.toUtf8() + '\n' + address.toUtf8() + '\n';
    } else {
        m_text += csvField(title) + ',' + csvField(address) + '\n';
    }
}
