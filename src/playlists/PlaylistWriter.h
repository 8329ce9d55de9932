#pragma once

#include "base/StreamHeaders.h"

#include <QByteArray>
#include <QString>

// Writes a list of entries as a playlist that PlaylistReader (and other players) read back:
// an extended M3U in UTF-8, or CSV with a header line and quoted fields where needed.
class PlaylistWriter {
public:
    enum class Format { M3u, Csv };

    explicit PlaylistWriter(Format format);

    // One entry; a title's line breaks become blanks in M3U, where a title is one line. The
    // stream's request headers go in #EXTVLCOPT lines in M3U, after a '|' in CSV.
    void add(const QString& title, const QString& address, const StreamHeaders& headers = {});
    [[nodiscard]] const QByteArray& text() const { return m_text; }

private:
    Format m_format;
    QByteArray m_text;
};
