#include "catalog/PlaylistReader.h"

#include "catalog/CsvRecords.h"
#include "net/CharsetDecoder.h"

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
    QByteArray body = bytes.startsWith("\xEF\xBB\xBF") ? bytes.sliced(3) : bytes;
    if (QUtf8StringView(body).isValidUtf8())
        return body;
    return CharsetDecoder::decode(body, "text/plain; charset=windows-1251").toUtf8();
}

QList<QByteArrayView> splitByteLines(const QByteArray& body) {
    QList<QByteArrayView> lines;
    lines.reserve(body.count('\n') + 1);
    qsizetype start = 0;
    while (true) {
        const qsizetype end = body.indexOf('\n', start);
        QByteArrayView line(body.constData() + start, (end < 0 ? body.size() : end) - start);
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

class Collector {
public:
    Collector(Playlist& list, QUrl base) : m_list(list), m_base(std::move(base)) {}
    void error(int line, const QString& text) { m_list.errors.append({line, text}); }
    void warning(int line, const QString& text) { m_list.warnings.append({line, text}); }
    void guide(const QString& address) {
        if (!address.isEmpty() && !m_list.guideAddresses.contains(address))
            m_list.guideAddresses.append(address);
    }

    // An entry as the list writes it; `headers` are what directives before it asked for, which
    // a '|' tail after the address overrides.
    void entry(const QString& title, const QString& text, int line, StreamHeaders headers = {},
               const ChannelAttributes& channel = {}) {
        HeadedAddress headed = HeadedAddress::split(text);
        for (const QString& key : headed.ignoredKeys)
            warning(
                line,
                u"«%1» после «|» не поддерживается и пропущено; берутся только Referer и User-Agent"_s.arg(
                    key));
        QString address = headed.address;
        if (m_base.isValid() && QUrl(address).isRelative() && !address.contains(u'\\'))
            address = m_base.resolved(QUrl(address)).toString();
        if (const QString why = PlaylistReader::whyNotPlayable(address); !why.isEmpty()) {
            error(line, why);
            return;
        }
        if (!headed.headers.referer.isEmpty())
            headers.referer = headed.headers.referer;
        if (!headed.headers.userAgent.isEmpty())
            headers.userAgent = headed.headers.userAgent;
        m_list.entries.append({title.isEmpty() ? address : title, address, headers, line, channel});
    }

private:
    Playlist& m_list;
    QUrl m_base;
};

bool startsWithCi(QStringView text, QStringView prefix) {
    return text.startsWith(prefix, Qt::CaseInsensitive);
}

bool startsWithCi(QByteArrayView line, QByteArrayView prefix) {
    return line.size() >= prefix.size() &&
           qstrnicmp(line.data(), prefix.size(), prefix.data(), prefix.size()) == 0;
}

QString fromUtf8(QByteArrayView bytes) {
    return QString::fromUtf8(bytes.data(), bytes.size());
}

// The title of an #EXTINF line: what follows the first comma outside quoted attribute values.
QString extinfTitle(QByteArrayView line) {
    bool quoted = false;
    for (qsizetype i = 0; i < line.size(); ++i) {
        if (line[i] == '"')
            quoted = !quoted;
        else if (line[i] == ',' && !quoted)
            return fromUtf8(line.sliced(i + 1).trimmed());
    }
    return {};
}

// The value of attribute `name` (name="value") of an #EXTINF or #EXTM3U line, before its
// title; null when the line has none.
QString extinfAttribute(QByteArrayView line, QByteArrayView name) {
    qsizetype at = 0;
    while (true) {
        at = QByteArrayView(line).indexOf(name, at);
        if (at < 0)
            return {};
        const qsizetype valueStart = at + name.size() + 2;
        const bool wholeName = at == 0 || line[at - 1] == ' ' || line[at - 1] == ':' || line[at - 1] == '\t';
        if (wholeName && valueStart <= line.size() && line.sliced(at + name.size()).startsWith("=\"")) {
            const qsizetype end = line.indexOf('"', valueStart);
            if (end < 0)
                return {};
            return fromUtf8(line.sliced(valueStart, end - valueStart).trimmed());
        }
        at += name.size();
    }
}

ChannelAttributes channelAttributes(QByteArrayView line) {
    // Only what stands before the title: a title may itself hold `name="…"`.
    bool quoted = false;
    qsizetype end = line.size();
    for (qsizetype i = 0; i < line.size(); ++i) {
        if (line[i] == '"')
            quoted = !quoted;
        else if (line[i] == ',' && !quoted) {
            end = i;
            break;
        }
    }
    const QByteArrayView head = line.first(end);
    return {extinfAttribute(head, "tvg-id"), extinfAttribute(head, "tvg-name"),
            extinfAttribute(head, "tvg-logo"), extinfAttribute(head, "group-title")};
}

// The programme guides an #EXTM3U header names: url-tvg, x-tvg-url or tvg-url, each possibly a
// comma-separated list.
void readGuideAddresses(QByteArrayView header, Collector& out) {
    for (const QByteArrayView name :
         {QByteArrayView("url-tvg"), QByteArrayView("x-tvg-url"), QByteArrayView("tvg-url")})
        for (const QString& address : extinfAttribute(header, name).split(u',', Qt::SkipEmptyParts))
            out.guide(address.trimmed());
}

// Whether a line of an M3U that is no directive means to be an entry: an address, or a path
// (which is then refused as one). Other lines ("=====Sports=====") decorate the list.
bool looksLikeEntry(QByteArrayView line) {
    static const QRegularExpression shape(
        u"^[A-Za-z][A-Za-z0-9+.-]*:|[/\\\\]|\\.[A-Za-z0-9]{2,5}(\\|.*)?$"_s);
    return shape.match(QString::fromUtf8(line.data(), line.size())).hasMatch();
}

// The value of an #EXTVLCOPT line's option `name` ("#EXTVLCOPT:http-referrer=…"); null when
// the line sets another one.
QString vlcOption(QByteArrayView line, QByteArrayView name) {
    const QByteArrayView option = line.sliced(qstrlen("#EXTVLCOPT:")).trimmed();
    if (!startsWithCi(option, name) || option.size() <= name.size() || option[name.size()] != '=')
        return {};
    return fromUtf8(option.sliced(name.size() + 1).trimmed());
}

void readM3u(const QList<QByteArrayView>& lines, Collector& out) {
    QString title;
    StreamHeaders headers;
    ChannelAttributes channel;
    int titleLine = 0; // the line of an #EXTINF still waiting for its address
    for (int i = 0; i < lines.size(); ++i) {
        const QByteArrayView line = lines[i].trimmed();
        if (line.isEmpty())
            continue;
        if (line.startsWith('#')) {
            if (startsWithCi(line, "#EXTINF:")) {
                if (titleLine > 0)
                    out.warning(titleLine, u"у записи #EXTINF нет адреса, она пропущена"_s);
                title = extinfTitle(line);
                channel = channelAttributes(line);
                titleLine = i + 1;
            } else if (startsWithCi(line, "#EXTM3U")) {
                readGuideAddresses(line, out);
            } else if (startsWithCi(line, "#EXTGRP:")) {
                if (channel.group.isEmpty())
                    channel.group = fromUtf8(line.sliced(qstrlen("#EXTGRP:")).trimmed());
            } else if (startsWithCi(line, "#EXTVLCOPT:")) {
                if (const QString referer = vlcOption(line, "http-referrer"); !referer.isNull())
                    headers.referer = referer;
                if (const QString agent = vlcOption(line, "http-user-agent"); !agent.isNull())
                    headers.userAgent = agent;
            }
            continue; // #EXTM3U, #EXTGRP, #KODIPROP and comments
        }
        if (!looksLikeEntry(line)) {
            out.warning(i + 1,
                        u"строка «%1» — не адрес и не директива, пропущена"_s.arg(fromUtf8(line).left(80)));
            continue;
        }
        out.entry(title, fromUtf8(line), i + 1, headers, channel);
        title.clear();
        headers = {};
        channel = {};
        titleLine = 0;
    }
    if (titleLine > 0)
        out.warning(titleLine, u"у записи #EXTINF нет адреса, она пропущена"_s);
}

void readPls(const QList<QStringView>& lines, Collector& out) {
    struct Item {
        QString address;
        QString title;
        int fileLine = 0;
        int titleLine = 0;
    };
    static const QRegularExpression numbered(u"^(file|title|length)(\\d+)$"_s,
                                             QRegularExpression::CaseInsensitiveOption);
    QMap<qint64, Item> items;
    for (int i = 0; i < lines.size(); ++i) {
        const QString line = lines[i].trimmed().toString();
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
        Item& item = items[match.captured(2).toLongLong()];
        const QString value = line.mid(equals + 1).trimmed();
        if (key == u"file"_s) {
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
            if (it->titleLine > 0)
                out.warning(it->titleLine, u"у Title%1 нет File%1, запись пропущена"_s.arg(it.key()));
            continue;
        }
        out.entry(it->title, it->address, it->fileLine);
    }
}

// A file of "title,address" records (CsvRecords); a first record whose second field is no address
// is a header. False when not one record was such a pair: then the file is no such list.
bool readCsv(const QString& text, Collector& out) {
    int pairs = 0;
    bool first = true;
    const auto record = [&](int line, const QStringList& fields) {
        const bool header = first && fields.size() == 2 && !fields[1].contains(u"://"_s);
        first = false;
        if (fields.size() != 2) {
            out.error(line, u"нужны два поля, «название,адрес», а их %1"_s.arg(fields.size()));
        } else if (!header) {
            ++pairs;
            out.entry(fields[0].trimmed(), fields[1].trimmed(), line);
        }
    };
    CsvRecords::read(text, record,
                     [&](int line) { out.error(line, u"кавычка не закрыта до конца файла"_s); });
    return pairs > 0;
}

// An HLS playlist names the segments or variants of one stream.
int hlsLine(const QList<QByteArrayView>& lines) {
    for (int i = 0; i < lines.size(); ++i) {
        const QByteArrayView line = lines[i].trimmed();
        if (startsWithCi(line, "#EXT-X-TARGETDURATION") || startsWithCi(line, "#EXT-X-MEDIA-SEQUENCE") ||
            startsWithCi(line, "#EXT-X-STREAM-INF"))
            return i + 1;
    }
    return 0;
}

enum class Format { M3u, Pls, Csv, Page, Json };

Format formatOf(const QList<QByteArrayView>& lines) {
    static const QRegularExpression plsKey(u"^file\\d+\\s*="_s, QRegularExpression::CaseInsensitiveOption);
    for (const QByteArrayView raw : lines) {
        const QString line = fromUtf8(raw.trimmed());
        if (line.isEmpty())
            continue;
        if (startsWithCi(line, u"[playlist]") || plsKey.match(line).hasMatch())
            return Format::Pls;
        if (line.startsWith(u'<'))
            return Format::Page;
        if (line.startsWith(u'{') ||
            (line.startsWith(u'[') && (line.size() == 1 || u"{[\""_s.contains(line[1]))))
            return Format::Json;
        // A line without a comma is an M3U's address or path, whatever it holds.
        if (line.startsWith(u'#') || !line.contains(u',') ||
            PlaylistReader::isPlayableAddress(HeadedAddress::split(line).address))
            return Format::M3u;
        return Format::Csv;
    }
    return Format::M3u;
}

// The bytes of a text with a UTF-16 byte order mark as UTF-8; others as they are.
QByteArray fromUtf16(const QByteArray& bytes) {
    const bool little = bytes.startsWith("\xFF\xFE");
    if (!little && !bytes.startsWith("\xFE\xFF"))
        return bytes;
    QStringDecoder decoder(little ? QStringConverter::Utf16LE : QStringConverter::Utf16BE);
    return QString(decoder(bytes.sliced(2))).toUtf8();
}

const QString notAList =
    u"это не список воспроизведения: %1; нужен список M3U, PLS или CSV «название,адрес»"_s;

void readList(const QByteArray& body, Collector& out, Playlist& list) {
    const QList<QByteArrayView> lines = splitByteLines(body);
    switch (formatOf(lines)) {
    case Format::Pls:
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
            list.errors.clear();
            out.error(1, notAList.arg(u"ни одна строка не похожа на «название,адрес»"_s));
        }
        return;
    case Format::M3u:
        if (const int line = hlsLine(lines)) {
            out.error(line, u"это HLS-плейлист одного потока, а не список каналов; чтобы добавить поток, "
                            u"импортируйте его адрес одной записью: строкой адреса в файле .m3u или "
                            u"строкой «название,адрес» в файле .csv"_s);
            return;
        }
        readM3u(lines, out);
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
    for (const QChar c : address)
        if (c.unicode() <= 0x20 || c.unicode() == 0x7F || c.isSpace())
            return u"в адресе «%1» пробел или управляющий символ"_s.arg(address);
    static const QRegularExpression localPath(u"^([A-Za-z]:[\\\\/]|[/\\\\~]|file:)"_s,
                                              QRegularExpression::CaseInsensitiveOption);
    if (localPath.match(address).hasMatch())
        return u"«%1» — путь к файлу на диске, а в каталог попадают только адреса в сети"_s.arg(address);
    const QUrl url(address);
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
    Collector out(list, base);
    const QByteArray text = fromUtf16(bytes);
    if (const int line = firstBinaryLine(text)) {
        out.error(line, u"файл двоичный, это не список воспроизведения"_s);
        return list;
    }
    const QByteArray body = utf8Body(text);
    if (QByteArrayView(body).trimmed().isEmpty()) {
        out.error(1, u"файл пуст"_s);
        return list;
    }
    readList(body, out, list);
    if (list.entries.isEmpty() && list.errors.isEmpty())
        out.error(1, u"в списке нет ни одной записи"_s);
    return list;
}
