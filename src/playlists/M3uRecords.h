#pragma once

#include <QByteArrayView>
#include <QList>

class PlaylistCollector;

// The M3U dialect of channel lists: #EXTINF titles and their attributes (tvg-id, tvg-name,
// tvg-logo, group-title), #EXTGRP, the guides an #EXTM3U header names (url-tvg and its
// spellings), #EXTVLCOPT request headers; lines that are neither directive nor address are
// skipped with a warning.
namespace M3uRecords {

// The entries of the list's lines (UTF-8, without line breaks).
void read(const QList<QByteArrayView>& lines, PlaylistCollector& out);
// The line (from 1) that shows the lines to be an HLS playlist of one stream, or 0.
[[nodiscard]] int hlsLine(const QList<QByteArrayView>& lines);

} // namespace M3uRecords
