#pragma once

#include "playlists/PlaylistReader.h"

#include <QString>
#include <QUrl>

// What the readers of the list formats find, gathered into one Playlist: entries whose address
// can be played (relative ones resolved against the list's own address), problems by line, and
// the programme guides a list names.
class PlaylistCollector {
public:
    PlaylistCollector(Playlist& list, QUrl base) : m_list(list), m_base(std::move(base)) {}
    void error(int line, const QString& text) { m_list.errors.append({line, text}); }
    void warning(int line, const QString& text) { m_list.warnings.append({line, text}); }
    void guide(const QString& address);

    // An entry as the list writes it; `headers` are what directives before it asked for, which
    // a '|' tail after the address overrides. An address that cannot be played is an error.
    void entry(const QString& title, const QString& text, int line, StreamHeaders headers = {},
               const ChannelAttributes& channel = {});

private:
    Playlist& m_list;
    QUrl m_base;
};
