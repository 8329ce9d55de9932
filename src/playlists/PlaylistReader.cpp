#include "playlists/PlaylistReader.h"

#include "net/CharsetDecoder.h"
#include "playlists/CsvRecords.h"
#include "playlists/M3uRecords.h"
#include "playlists/PlaylistCollector.h"

#include <QMap>
#include <QRegularExpression>
#include <QStringDecoder>
#include <QUrl>
#include <QUtf8StringView>

using namespace Qt::StringLiterals;

namespace {

// Control bytes that never occur in a text file (tab, line breaks, form feed and the old
// end-of-file and escape marks aside): their first one makes the file binary.
int firstBinaryLine(const QByteArray& bytes) {
    // Lines are counted from 1 while scanning, so for "a\nb\x01" the result is 2. It is 0 when no
    // such byte occurs.
    int line = 1;
    for (const char c : bytes) {
        const auto byte = static_cast<unsigned char>(c);
        if (byte == '\n')
            ++line;
        else if (byte <= 0x08 || (byte >= 0x0E && byte <= 0x1F && byte != 0x1A && byte != 0x1B))
            return line;
    }
    return 0;
}

// The file's bytes as UTF-8: without its byte order mark, or from windows-1251 when they are
// not UTF-8. The lines of a long channel list are then taken as views into these bytes and
// only titles and addresses become strings.
QByteArray utf8Body(const QByteArray& bytes) {
    // The byte order mark is dropped before the UTF-8 check, so a marked UTF-8 file is never
    // decoded as windows-1251.
    QByteArray body = bytes.startsWith("\xEF\xBB\xBF") ? bytes.sliced(3) : bytes;
    if (QUtf8StringView(body).isValidUtf8())
        return body;
    return CharsetDecoder::decode(body, "text/plain; charset=windows-1251").toUtf8();
}

QList<QByteArrayView> splitByteLines(const QByteArray& body) {
    QList<QByteArrayView> lines;
    // A body with n line breaks has n + 1 lines. A trailing break therefore gives a final empty
    // view.
    lines.reserve(body.count('\n') + 1);
    qsizetype start = 0;
    while (true) {
        const qsizetype end = body.indexOf('\n', start);
        // The views point into `body`, so `body` must outlive the list. The last line runs to the
        // end of the body.
        QByteArrayView line(body.constData() + start, (end < 0 ? body.size() : end) - start);
        // A "\r\n" ending loses its '\r' here, so Windows line ends read like Unix ones.
        if (line.endsWith('\r'))
            line.chop(1);
        lines.append(line);
        if (end < 0)
            return lines;
        start = end + 1;
    }
}

// The lines of `text` as views into it (lists of 100,000 channels are read without copies).
QList<QStringView> splitLines(const QString& text) {
    QList<QStringView> lines = QStringView(text).split(u'\n');
    for (QStringView& line : lines)
        if (line.endsWith(u'\r'))
            line.chop(1);
    return lines;
}

const QString badAddress =
    u"неверный адрес «%1»: нужен полный адрес со схемой и узлом, например http://example.com/stream"_s;

bool startsWithCi(QStringView text, QStringView prefix) {
    return text.startsWith(prefix, Qt::CaseInsensitive);
}

void readPls(const QList<QStringView>& lines, PlaylistCollector& out) {
    struct Item {
        QString address;
        QString title;
        int fileLine = 0;
        int titleLine = 0;
    };
    // Matches File, Title and Length keys followed by a number, in any case. Other keys fall
    // through to the check below.
    static const QRegularExpression numbered(u"^(file|title|length)(\\d+)$"_s,
                                             QRegularExpression::CaseInsensitiveOption);
    // Keyed by the number, so entries come out in ascending number order whatever the file order:
    // File2 written before File1 still yields File1's entry first.
    QMap<qint64, Item> items;
    for (int i = 0; i < lines.size(); ++i) {
        const QString line = lines[i].trimmed().toString();
        // Section headers and comment lines hold nothing to read.
        if (line.isEmpty() || line.startsWith(u'[') || line.startsWith(u';') || line.startsWith(u'#'))
            continue;
        const qsizetype equals = line.indexOf(u'=');
        if (equals < 0) {
            out.warning(i + 1, u"строка не похожа на запись PLS (ключ=значение), пропущена"_s);
            continue;
        }
        const auto match = numbered.match(line.left(equals).trimmed());
        if (!match.hasMatch())
            continue; // NumberOfEntries, Version and the like
        const QString key = match.captured(1).toLower();
        // Any numbered key creates its item, Length included. An item with only Length has neither
        // line set and is dropped silently below.
        Item& item = items[match.captured(2).toLongLong()];
        const QString value = line.mid(equals + 1).trimmed();
        if (key == u"file"_s) {
            // A repeated FileN is an error at the later line. The later value still replaces the
            // earlier one, and the entry moves to that line.
            if (item.fileLine > 0)
                out.error(i + 1, u"%1 уже задан в строке %2"_s.arg(match.captured(0)).arg(item.fileLine));
            item.address = value;
            item.fileLine = i + 1;
        } else if (key == u"title"_s) {
            item.title = value;
            item.titleLine = i + 1;
        }
    }
    for (auto it = items.cbegin(); it != items.cend(); ++it) {
        if (it->fileLine == 0) {
            // An item without a File line is warned about only when a Title named it.
            if (it->titleLine > 0)
                out.warning(it->titleLine, u"у Title%1 нет File%1, запись пропущена"_s.arg(it.key()));
            continue;
        }
        out.entry(it->title, it->address, it->fileLine);
    }
}

// A file of "title,address" records (CsvRecords); a first record whose second field is no address
// is a header. False when not one record was such a pair: then the file is no such list.
bool readCsv(const QString& text, PlaylistCollector& out) {
    int pairs = 0;
    bool first = true;
    const auto record = [&](int line, const QStringList& fields) {
        const bool header = first && fields.size() == 2 && !fields[1].contains(u"://"_s);
        first = false;
        // `first` is already false here, so a malformed first record means no later record can be
        // taken as the header.
        if (fields.size() != 2) {
            out.error(line, u"нужны два поля, «название,адрес», а их %1"_s.arg(fields.size()));
        } else if (!header) {
            ++pairs;
            out.entry(fields[0].trimmed(), fields[1].trimmed(), line);
        }
    };
    CsvRecords::read(text, record,
                     [&](int line) { out.error(line, u"кавычка не закрыта до конца файла"_s); });
    // Pairs are counted before entry() checks the address, so a file of unplayable pairs still
    // counts as CSV and its errors stand.
    return pairs > 0;
}

enum class Format { M3u, Pls, Csv, Page, Json };

Format formatOf(const QList<QByteArrayView>& lines) {
    static const QRegularExpression plsKey(u"^file\\d+\\s*="_s, QRegularExpression::CaseInsensitiveOption);
    // Every branch returns, so only the first non-blank line decides the format.
    for (const QByteArrayView raw : lines) {
        const QString line = QString::fromUtf8(raw.trimmed());
        if (line.isEmpty())
            continue;
        if (startsWithCi(line, u"[playlist]") || plsKey.match(line).hasMatch())
            return Format::Pls;
        if (line.startsWith(u'<'))
            return Format::Page;
        // '[' counts as JSON only when the line is that bracket alone or '{', '[' or '"' follows
        // it. "[playlist]" has already been taken as PLS above.
        if (line.startsWith(u'{') ||
            (line.startsWith(u'[') && (line.size() == 1 || u"{[\""_s.contains(line[1]))))
            return Format::Json;
        // A line without a comma is an M3U's address or path, whatever it holds.
        if (line.startsWith(u'#') || !line.contains(u',') ||
            PlaylistReader::isPlayableAddress(HeadedAddress::split(line).address))
            return Format::M3u;
        return Format::Csv;
    }
    // Reached only when all lines are blank; read() refuses such files before this.
    return Format::M3u;
}

// The bytes of a text with a UTF-16 byte order mark as UTF-8; others as they are.
QByteArray fromUtf16(const QByteArray& bytes) {
    // FF FE marks little-endian UTF-16 and FE FF big-endian; any other start is returned as is.
    const bool little = bytes.startsWith("\xFF\xFE");
    if (!little && !bytes.startsWith("\xFE\xFF"))
        return bytes;
    QStringDecoder decoder(little ? QStringConverter::Utf16LE : QStringConverter::Utf16BE);
    // The two-byte mark is sliced off before decoding so it does not reach the text.
    return QString(decoder(bytes.sliced(2))).toUtf8();
}

const QString notAList =
    u"это не список воспроизведения: %1; нужен список M3U, PLS или CSV «название,адрес»"_s;

void readList(const QByteArray& body, PlaylistCollector& out, Playlist& list) {
    const QList<QByteArrayView> lines = splitByteLines(body);
    switch (formatOf(lines)) {
    case Format::Pls:
        // PLS and CSV are read as a QString decoded from the whole body; only the M3U reader uses
        // the byte views.
        readPls(splitLines(QString::fromUtf8(body)), out);
        return;
    case Format::Page:
        out.error(1, notAList.arg(u"в файле веб-страница или документ XML"_s));
        return;
    case Format::Json:
        out.error(1, notAList.arg(u"в файле данные JSON"_s));
        return;
    case Format::Csv:
        if (!readCsv(QString::fromUtf8(body), out)) {
            // The per-record errors are cleared so that this one error is all the user sees about
            // a file that is not CSV.
            list.errors.clear();
            out.error(1, notAList.arg(u"ни одна строка не похожа на «название,адрес»"_s));
        }
        return;
    case Format::M3u:
        // The HLS check comes before reading, so a single-stream playlist yields one error and no
        // entries.
        if (const int line = M3uRecords::hlsLine(lines)) {
            out.error(line, u"это HLS-плейлист одного потока, а не список каналов; чтобы добавить поток, "
                            u"импортируйте его адрес одной записью: строкой адреса в файле .m3u или "
                            u"строкой «название,адрес» в файле .csv"_s);
            return;
        }
        M3uRecords::read(lines, out);
        // Lines that were skipped and none an entry: prose, not a list.
        if (list.entries.isEmpty() && list.errors.isEmpty() && !list.warnings.isEmpty()) {
            list.warnings.clear();
            out.error(1, notAList.arg(u"ни одна строка не адрес"_s));
        }
        return;
    }
}

const QStringList& streamingSchemes() {
    static const QStringList schemes{u"http"_s,  u"https"_s, u"rtsp"_s, u"rtsps"_s, u"rtmp"_s, u"rtmps"_s,
                                     u"rtmpe"_s, u"rtmpt"_s, u"rtp"_s,  u"udp"_s,   u"mms"_s,  u"mmsh"_s};
    return schemes;
}

} // namespace

QString PlaylistReader::whyNotPlayable(const QString& address) {
    if (address.isEmpty())
        return u"пустой адрес"_s;
    // Any character at or below the space, DEL, or a Unicode space makes the address unusable,
    // because it would cut the address short.
    for (const QChar c : address)
        if (c.unicode() <= 0x20 || c.unicode() == 0x7F || c.isSpace())
            return u"в адресе «%1» пробел или управляющий символ"_s.arg(address);
    static const QRegularExpression localPath(u"^([A-Za-z]:[\\\\/]|[/\\\\~]|file:)"_s,
                                              QRegularExpression::CaseInsensitiveOption);
    if (localPath.match(address).hasMatch())
        return u"«%1» — путь к файлу на диске, а в каталог попадают только адреса в сети"_s.arg(address);
    const QUrl url(address);
    // Both a scheme and a host are required: "example.com/stream" has no scheme and is refused
    // with the example address in the message.
    if (!url.isValid() || url.scheme().isEmpty() || url.host().isEmpty())
        return badAddress.arg(address);
    if (!streamingSchemes().contains(url.scheme().toLower()))
        return u"адрес «%1»: схема %2 не для потоков; нужен адрес http, https, rtsp, rtmp, udp или mms"_s.arg(
            address, url.scheme());
    return {};
}

bool PlaylistReader::isPlayableAddress(const QString& address) {
    return whyNotPlayable(address).isEmpty();
}

Playlist PlaylistReader::read(const QByteArray& bytes, const QUrl& base) {
    Playlist list;
    PlaylistCollector out(list, base);
    // UTF-16 is converted first because its text holds zero bytes that firstBinaryLine would
    // otherwise take as binary.
    const QByteArray text = fromUtf16(bytes);
    if (const int line = firstBinaryLine(text)) {
        out.error(line, u"файл двоичный, это не список воспроизведения"_s);
        return list;
    }
    const QByteArray body = utf8Body(text);
    // A file of blanks and line breaks alone is also reported as empty.
    if (QByteArrayView(body).trimmed().isEmpty()) {
        out.error(1, u"файл пуст"_s);
        return list;
    }
    readList(body, out, list);
    if (list.entries.isEmpty() && list.errors.isEmpty())
        out.error(1, u"в списке нет ни одной записи"_s);
    return list;
}
