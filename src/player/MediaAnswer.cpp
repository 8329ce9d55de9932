#include "player/MediaAnswer.h"

#include <QByteArrayView>
#include <initializer_list>

namespace {

bool startsWithAny(QByteArrayView text, std::initializer_list<QByteArrayView> prefixes) {
    for (const QByteArrayView prefix : prefixes)
        if (text.startsWith(prefix))
            return true;
    return false;
}

QByteArray textStart(const QByteArray& head) {
    QByteArray text = head;
    if (text.startsWith("\xEF\xBB\xBF"))
        text.remove(0, 3);
    return text.trimmed().left(64).toLower();
}

// Playlists the player opens: M3U (also HLS), PLS, and a bare list of addresses.
bool isPlaylist(const QByteArray& head) {
    const QByteArray text = textStart(head);
    return startsWithAny(text, {"#extm3u", "#extinf", "[playlist]", "http://", "https://", "webvtt"});
}

bool isMedia(const QByteArray& head) {
    const QByteArrayView bytes(head);
    // MPEG transport stream: a sync byte every 188 bytes.
    if (bytes.size() >= 188 && bytes[0] == '\x47' && (bytes.size() == 188 || bytes[188] == '\x47'))
        return true;
    // ID3-tagged MP3 or AAC, Ogg, FLAC, Matroska/WebM, RIFF (WAV), MPEG program stream.
    if (startsWithAny(bytes,
                      {"ID3", "OggS", "fLaC", "\x1A\x45\xDF\xA3", "RIFF", QByteArrayView("\0\0\x01\xBA", 4)}))
        return true;
    // MPEG audio frames and ADTS: eleven set bits.
    if (bytes.size() >= 2 && static_cast<unsigned char>(bytes[0]) == 0xFF &&
        (static_cast<unsigned char>(bytes[1]) & 0xE0) == 0xE0)
        return true;
    // ISO media (MP4, fMP4 segments, init segments): a box type at offset 4.
    if (bytes.size() >= 8)
        for (const QByteArrayView box : {"ftyp", "styp", "moof", "moov", "sidx", "emsg", "prft", "free"})
            if (bytes.sliced(4, 4) == box)
                return true;
    return false;
}

// Text that is surely no media: markup, JSON, a script. (Encrypted segments are random bytes
// and may begin with any of these characters, but then not with text alone.)
bool isDocument(const QByteArray& head) {
    const QByteArray text = textStart(head);
    for (const char c : text)
        if (static_cast<unsigned char>(c) < 0x20 && c != '\t' && c != '\r' && c != '\n')
            return false;
    return startsWithAny(text, {"<", "{", "[", "\"", "//", "/*"}) && !text.startsWith("[playlist]");
}

bool isMediaType(const QByteArray& contentType) {
    const qsizetype end = contentType.indexOf(';');
    const QByteArray type = (end < 0 ? contentType : contentType.left(end)).trimmed().toLower();
    return type.startsWith("audio/") || type.startsWith("video/") || type.endsWith("mpegurl") ||
           type == "application/pls+xml" || type == "application/octet-stream" ||
           type == "binary/octet-stream" || type == "application/mp4";
}

} // namespace

bool MediaAnswer::isPlayable(const QByteArray& head, const QByteArray& contentType) {
    if (isPlaylist(head) || isMedia(head))
        return true;
    return isMediaType(contentType) && !isDocument(head);
}
