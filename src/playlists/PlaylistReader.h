#pragma once

#include "base/StreamHeaders.h"
#include "catalog/ChannelAttributes.h"

#include <QByteArray>
#include <QList>
#include <QString>
#include <QStringList>
#include <QUrl>

// One item of a playlist: what the list calls it and where it plays, with the line of the
// file the address stands on (the line a problem with it is reported at).

struct PlaylistEntry {
    QString title;         // empty when the list gives none
    QString address;       // without the headers written after it
    StreamHeaders headers; // what the stream is to be asked for with
    int line = 0;
    ChannelAttributes channel;
};

// Something wrong with a line of the file (line 1 for the file as a whole).
struct PlaylistProblem {
    int line = 0;
    QString text;
};

struct Playlist {
    QList<PlaylistEntry> entries;
    QList<PlaylistProblem> errors;   // entries left out, or the whole file when it is no list
    QList<PlaylistProblem> warnings; // read anyway (or lines that hold no entry); the user is told
    QStringList guideAddresses;      // programme guides the list's header names (url-tvg, x-tvg-url)
};

// Reads a playlist people keep their channels and stations in, by its content rather than its
// name: an M3U/M3U8 channel list (with or without #EXTM3U, #EXTINF attributes and titles,
// #EXTVLCOPT request headers), a PLS station list, or a CSV of "title,address" records
// (RFC 4180, optional header). The text is UTF-8 (a byte order mark is dropped), UTF-16 with a
// byte order mark, or else windows-1251. An HLS playlist is a single stream, not a list, and is
// refused; so are binary, empty files and files of another kind (a web page, JSON).
//
// Every entry that can be played is taken; the others are left out, each named at its line.
// An address may carry the headers its stream wants after a '|' (see HeadedAddress). Addresses
// must be absolute; relative ones are resolved against `base` when the list came from there.
class PlaylistReader {
public:
    [[nodiscard]] static Playlist read(const QByteArray& bytes, const QUrl& base = {});

    // An address a player can be given: absolute, of a streaming scheme (http, https, rtsp,
    // rtmp, udp, mms and their variants), with a host, and nothing that would cut it (blanks,
    // control characters).
    [[nodiscard]] static bool isPlayableAddress(const QString& address);
    // Why an address is not playable, for the user; empty when it is.
    [[nodiscard]] static QString whyNotPlayable(const QString& address);
};
