/*
 * Reads an XMLTV guide from a device, whether plain or gzip/xz compressed, through libxml2's pull
 * reader, and passes each channel and programme to the handler's callbacks as they are read.
 * UnpackedInput sits between the device and libxml2: libxml2 pulls bytes through readInput, and
 * UnpackedInput records decompression and read errors and the unpacked-size limit instead of
 * throwing. GuideParser walks the elements directly under the root tv element. read() then throws
 * a Failure for, in this order of precedence, an input failure, a libxml2 error, or a guide with
 * neither channels nor programmes. parseTime turns XMLTV timestamps into Unix seconds.
 */
#include "tv/XmltvReader.h"

#include "base/Failure.h"
#include "base/FileReason.h"

#include <QIODevice>

#include <libxml/xmlreader.h>
#include <lzma.h>
#include <zlib.h>

#include <memory>

using namespace Qt::StringLiterals;

namespace {

// The bytes of a device as XML: unpacked on the way when they are gzip or xz. A failure is kept
// for the reader's caller (libxml2 calls read() from C code, which no exception may cross).
class UnpackedInput {
public:
    // The 64 KiB buffer holds packed input. It is left uninitialised because refill writes into it
    // before any byte is used.
    explicit UnpackedInput(QIODevice& device) : m_device(device), m_input(64 * 1024, Qt::Uninitialized) {
        // peek leaves the bytes in the device, so the decoder or libxml2 still reads the header
        // from the start.
        const QByteArray head = device.peek(6);
        if (head.startsWith("\x1f\x8b")) {
            m_kind = Kind::gzip;
            // Adding 16 to the window bits makes zlib expect a gzip header and trailer instead of
            // a raw zlib stream.
            if (inflateInit2(&m_zip, 16 + MAX_WBITS) != Z_OK)
                throw Failure(u"не хватает памяти для распаковки gzip"_s);
        } else if (head == QByteArrayView("\xFD"
                                          "7zXZ\0",
                                          6)) {
            m_kind = Kind::xz;
            // A memory limit of UINT64_MAX sets no limit. LZMA_CONCATENATED decodes xz streams
            // that follow one another, and it reports the end only after LZMA_FINISH.
            if (lzma_stream_decoder(&m_xz, UINT64_MAX, LZMA_CONCATENATED) != LZMA_OK)
                throw Failure(u"не хватает памяти для распаковки xz"_s);
        }
    }
    // Only the decoder that was initialised is released; plain input has none.
    ~UnpackedInput() {
        if (m_kind == Kind::gzip)
            inflateEnd(&m_zip);
        else if (m_kind == Kind::xz)
            lzma_end(&m_xz);
    }
    UnpackedInput(const UnpackedInput&) = delete;
    UnpackedInput& operator=(const UnpackedInput&) = delete;

    // Up to size bytes into out; 0 at the end, -1 on failure (then failure() says why).
    int read(char* out, int size) {
        // Once a failure is kept, every later call fails again, so libxml2 cannot carry on past
        // it.
        if (!m_failure.isEmpty())
            return -1;
        qint64 got = 0;
        switch (m_kind) {
        case Kind::plain:
            got = m_device.read(out, size);
            if (got < 0)
                m_failure = u"файл не читается: %1"_s.arg(fileReason(m_device, FileUse::read));
            break;
        case Kind::gzip:
            got = readGzip(out, size);
            break;
        case Kind::xz:
            got = readXz(out, size);
            break;
        }
        if (got < 0)
            return -1;
        m_unpacked += got;
        // The limit counts unpacked bytes for every kind, plain files included. The shift turns
        // the byte limit into whole GiB, rounding down.
        if (m_unpacked > XmltvReader::unpackedLimit) {
            m_failure = u"распакованная программа больше %1 ГиБ"_s.arg(XmltvReader::unpackedLimit >> 30);
            return -1;
        }
        // got never exceeds size, so it fits in an int.
        return static_cast<int>(got);
    }
    [[nodiscard]] const QString& failure() const { return m_failure; }

private:
    enum class Kind { plain, gzip, xz };

    // Refills the packed input when it is used up; false at the end of the device.
    bool refill(std::size_t available) {
        // The device is only read once the decoder has used every packed byte, so unconsumed input
        // is never overwritten.
        if (available > 0)
            return true;
        const qint64 got = m_device.read(m_input.data(), m_input.size());
        if (got < 0)
            m_failure = u"файл не читается: %1"_s.arg(fileReason(m_device, FileUse::read));
        // At the end of the device or on an error the buffer counts as empty.
        m_inputLength = got > 0 ? static_cast<std::size_t>(got) : 0;
        return got > 0;
    }

    qint64 readGzip(char* out, int size) {
        m_zip.next_out = reinterpret_cast<Bytef*>(out);
        m_zip.avail_out = static_cast<uInt>(size);
        // The loop runs until at least one byte comes out. inflate can consume input without
        // producing any, and returning 0 would tell libxml2 that the data had ended.
        while (m_zip.avail_out == static_cast<uInt>(size) && !m_ended) {
            if (!refill(m_zip.avail_in)) {
                // Reaching the end of the device is only a clean end right after a member
                // finished; otherwise the last member is cut off.
                if (m_failure.isEmpty() && !m_streamDone)
                    m_failure = u"архив gzip обрывается"_s;
                return m_failure.isEmpty() ? 0 : -1;
            }
            // zlib is given the new buffer only when it has used the old one, because refill
            // returns true without reading while avail_in is above zero.
            if (m_zip.avail_in == 0) {
                m_zip.next_in = reinterpret_cast<Bytef*>(m_input.data());
                m_zip.avail_in = static_cast<uInt>(m_inputLength);
            }
            // This is cleared before each inflate, so input running out after a member has started
            // counts as a truncation.
            m_streamDone = false;
            const int result = inflate(&m_zip, Z_NO_FLUSH);
            if (result == Z_STREAM_END) {
                // Several gzip members one after another make one file.
                m_streamDone = true;
                // inflateReset keeps gzip mode, so the next member's header is parsed. Z_BUF_ERROR
                // only means no progress was possible, and the loop refills.
                inflateReset(&m_zip);
            } else if (result != Z_OK && result != Z_BUF_ERROR) {
                m_failure = u"архив gzip повреждён: %1"_s.arg(QString::fromUtf8(m_zip.msg ? m_zip.msg : "?"));
                return -1;
            }
        }
        // The bytes produced are the output space that was used: size minus what remains.
        return size - static_cast<qint64>(m_zip.avail_out);
    }

    qint64 readXz(char* out, int size) {
        m_xz.next_out = reinterpret_cast<uint8_t*>(out);
        m_xz.avail_out = static_cast<std::size_t>(size);
        while (m_xz.avail_out == static_cast<std::size_t>(size) && !m_ended) {
            lzma_action action = LZMA_RUN;
            if (m_xz.avail_in == 0) {
                if (refill(0)) {
                    m_xz.next_in = reinterpret_cast<const uint8_t*>(m_input.constData());
                    m_xz.avail_in = m_inputLength;
                } else if (!m_failure.isEmpty()) {
                    return -1;
                } else {
                    // With no input left, LZMA_FINISH asks the decoder to end. A stream that stops
                    // part-way then gives LZMA_BUF_ERROR, which is reported as a cut-off archive.
                    action = LZMA_FINISH;
                }
            }
            const lzma_ret result = lzma_code(&m_xz, action);
            if (result == LZMA_STREAM_END) {
                // m_ended stops the loop. This call returns what it produced, and the next call
                // returns 0.
                m_ended = true;
            } else if (result != LZMA_OK) {
                m_failure = result == LZMA_BUF_ERROR ? u"архив xz обрывается"_s
                                                     : u"архив xz повреждён (код %1)"_s.arg(int(result));
                return -1;
            }
        }
        return size - static_cast<qint64>(m_xz.avail_out);
    }

    QIODevice& m_device;
    Kind m_kind = Kind::plain;
    z_stream m_zip{};
    lzma_stream m_xz = LZMA_STREAM_INIT;
    QByteArray m_input;
    std::size_t m_inputLength = 0;
    qint64 m_unpacked = 0;
    bool m_streamDone = false;
    bool m_ended = false;
    QString m_failure;
};

// One deleter serves both libxml2 allocations: strings and the reader.
struct XmlFree {
    void operator()(xmlChar* text) const { xmlFree(text); }
    void operator()(xmlTextReader* reader) const { xmlFreeTextReader(reader); }
};
using XmlText = std::unique_ptr<xmlChar, XmlFree>;

// Runs of whitespace collapse to single spaces, and text longer than textLimit is cut to that
// length; null gives an empty string.
QString cut(const xmlChar* text) {
    if (!text)
        return {};
    QString value = QString::fromUtf8(reinterpret_cast<const char*>(text)).simplified();
    if (value.size() > XmltvReader::textLimit)
        value.truncate(XmltvReader::textLimit);
    return value;
}

QString attribute(xmlTextReader* reader, const char* name) {
    const XmlText value(xmlTextReaderGetAttribute(reader, BAD_CAST name));
    return cut(value.get());
}

// Returns the bytes as given, with no simplifying or truncation, for parseTime and the lang prefix
// check.
QByteArray rawAttribute(xmlTextReader* reader, const char* name) {
    const XmlText value(xmlTextReaderGetAttribute(reader, BAD_CAST name));
    return value ? QByteArray(reinterpret_cast<const char*>(value.get())) : QByteArray();
}

bool named(xmlTextReader* reader, const char* name) {
    return xmlStrEqual(xmlTextReaderConstLocalName(reader), BAD_CAST name) != 0;
}

QString elementText(xmlTextReader* reader) {
    const XmlText text(xmlTextReaderReadString(reader));
    return cut(text.get());
}

// The first problem libxml2 reports, with its line.
struct ParseProblem {
    QString text;
};

// Only the first problem at error level or above is kept. Warnings are ignored, and later errors
// never replace the first.
void keepProblem(void* context, xmlErrorPtr error) {
    auto* problem = static_cast<ParseProblem*>(context);
    if (!problem->text.isEmpty() || !error || error->level < XML_ERR_ERROR)
        return;
    problem->text = u"ошибка XML в строке %1: %2"_s.arg(error->line)
                        .arg(QString::fromUtf8(error->message ? error->message : "?").trimmed());
}

class GuideParser {
public:
    GuideParser(xmlTextReader* reader, const XmltvReader::Handler& handler)
        : m_reader(reader), m_handler(handler) {}

    // Returns libxml2's last result: 0 at the end, -1 on a failure.
    int run() {
        int result = 0;
        // xmlTextReaderRead returns 1 for a node, 0 at the end and -1 on an error.
        while ((result = xmlTextReaderRead(m_reader)) == 1) {
            if (xmlTextReaderNodeType(m_reader) != XML_READER_TYPE_ELEMENT)
                continue;
            const int depth = xmlTextReaderDepth(m_reader);
            // Only the root element is checked, and a root other than tv stops reading at once.
            if (depth == 0 && !named(m_reader, "tv"))
                throw Failure(u"это не программа передач XMLTV: корневой элемент «%1»"_s.arg(
                    cut(xmlTextReaderConstName(m_reader))));
            // Only direct children of the root are handled. An empty element such as <channel/>
            // has no end tag for children() to stop at, so it is skipped.
            if (depth != 1 || xmlTextReaderIsEmptyElement(m_reader) == 1)
                continue;
            if (named(m_reader, "channel")) {
                // Other elements at depth 1 are passed over by this loop, and their insides fail
                // the depth check. A channel without an id still counts as guide content.
                result = readChannel();
                m_sawGuide = true;
            } else if (named(m_reader, "programme")) {
                result = readProgramme();
                m_sawGuide = true;
            }
            // Reading stops when a child walk hit the end of the input or an error.
            if (result != 1)
                break;
        }
        return result;
    }
    [[nodiscard]] bool sawGuide() const { return m_sawGuide; }

private:
    // Steps through the element the reader stands on, calling `child` at each element inside it
    // one level down. libxml2's last result: 1 when the element's end was reached.
    template <typename Child> int children(Child child) {
        int result = 0;
        while ((result = xmlTextReaderRead(m_reader)) == 1) {
            const int type = xmlTextReaderNodeType(m_reader);
            const int depth = xmlTextReaderDepth(m_reader);
            // Since the walk starts on a depth-1 element, the first end tag at depth 1 is that
            // element's own. Elements deeper than 2 are ignored.
            if (type == XML_READER_TYPE_END_ELEMENT && depth == 1)
                return 1;
            if (type == XML_READER_TYPE_ELEMENT && depth == 2)
                child();
        }
        return result;
    }

    int readChannel() {
        // At most 16 non-empty display names are kept, and a channel without an id is not passed
        // on.
        GuideChannel channel{attribute(m_reader, "id"), {}};
        const int result = children([&] {
            if (named(m_reader, "display-name"))
                if (const QString name = elementText(m_reader); !name.isEmpty() && channel.names.size() < 16)
                    channel.names.append(name);
        });
        if (!channel.id.isEmpty() && m_handler.channel)
            m_handler.channel(std::move(channel));
        return result;
    }

    int readProgramme() {
        GuideProgramme programme;
        programme.channel = attribute(m_reader, "channel");
        programme.catchupId = attribute(m_reader, "catchup-id");
        const std::optional<qint64> start = XmltvReader::parseTime(rawAttribute(m_reader, "start"));
        const std::optional<qint64> stop = XmltvReader::parseTime(rawAttribute(m_reader, "stop"));
        bool russianTitle = false;
        // The first title is kept unless a later one has a lang starting with "ru", and the first
        // such title is final. For titles en "News", ru "Новости", ru "Вести", the result is
        // "Новости".
        const int result = children([&] {
            if (!named(m_reader, "title") || russianTitle)
                return;
            const bool russian = rawAttribute(m_reader, "lang").startsWith("ru");
            if (programme.title.isEmpty() || russian) {
                programme.title = elementText(m_reader);
                russianTitle = russian;
            }
        });
        // A programme without its end lasts until the next one of its channel starts; the
        // store makes that so, here its end is its start.
        if (start && !programme.channel.isEmpty() && m_handler.programme) {
            programme.start = *start;
            // A stop that is missing or not after start becomes start; start 1000 with stop 900
            // gives stop 1000.
            programme.stop = stop && *stop > *start ? *stop : *start;
            m_handler.programme(std::move(programme));
        }
        return result;
    }

    xmlTextReader* m_reader;
    const XmltvReader::Handler& m_handler;
    bool m_sawGuide = false;
};

// Adapts UnpackedInput to libxml2's read callback. -1 makes libxml2 stop with an error.
int readInput(void* context, char* buffer, int length) {
    return static_cast<UnpackedInput*>(context)->read(buffer, length);
}

// The device belongs to the caller, so closing here does nothing.
int closeInput(void*) {
    return 0;
}

// Days from 1970-01-01 to a civil date (proleptic Gregorian).
qint64 daysFromCivil(qint64 year, unsigned month, unsigned day) {
    // The year is counted from March, so January and February belong to the year before and a leap
    // day falls at the end of the counted year.
    year -= month <= 2;
    const qint64 era = (year >= 0 ? year : year - 399) / 400;
    const auto yearOfEra = static_cast<unsigned>(year - era * 400);
    // Maps a month shifted to start at March, plus the day, to the day within that year; 153/5
    // spreads the 30- and 31-day months.
    const unsigned dayOfYear = (153 * (month + (month > 2 ? -3 : 9)) + 2) / 5 + day - 1;
    const unsigned dayOfEra = yearOfEra * 365 + yearOfEra / 4 - yearOfEra / 100 + dayOfYear;
    // era * 146097 counts the days in whole 400-year cycles. 719468 moves the count so that the
    // 1970 epoch is day 0.
    return era * 146097 + static_cast<qint64>(dayOfEra) - 719468;
}

} // namespace

std::optional<qint64> XmltvReader::parseTime(QByteArrayView text) {
    text = text.trimmed();
    qsizetype digits = 0;
    // Counts leading digits, at most 14. Only 12 (minutes) or 14 (seconds) are accepted, so a date
    // without a time is rejected.
    while (digits < text.size() && digits < 14 && text[digits] >= '0' && text[digits] <= '9')
        ++digits;
    if (digits != 12 && digits != 14)
        return std::nullopt;
    const auto number = [&](qsizetype at, qsizetype length) {
        int value = 0;
        for (qsizetype i = at; i < at + length; ++i)
            value = value * 10 + (text[i] - '0');
        return value;
    };
    const int month = number(4, 2);
    const int day = number(6, 2);
    const int hour = number(8, 2);
    const int minute = number(10, 2);
    const int second = digits == 14 ? number(12, 2) : 0;
    // The day is only checked up to 31, and a second of 60 allows a leap second.
    if (month < 1 || month > 12 || day < 1 || day > 31 || hour > 23 || minute > 59 || second > 60)
        return std::nullopt;
    qint64 seconds = daysFromCivil(number(0, 4), month, day) * 86400 + hour * 3600 + minute * 60 + second;
    // If 14 digits are followed by a 15th, the zone starts with a digit and is rejected below.
    const QByteArrayView zone = text.sliced(digits).trimmed();
    if (zone.size() == 5 && (zone[0] == '+' || zone[0] == '-')) {
        for (qsizetype i = 1; i < 5; ++i)
            if (zone[i] < '0' || zone[i] > '9')
                return std::nullopt;
        const int offset =
            ((zone[1] - '0') * 10 + (zone[2] - '0')) * 3600 + ((zone[3] - '0') * 10 + (zone[4] - '0')) * 60;
        // A local time in "+0300" is 10800 seconds ahead of UTC, so 12:00 local becomes 09:00 UTC;
        // "-" adds the offset instead.
        seconds -= zone[0] == '+' ? offset : -offset;
    } else if (!zone.isEmpty() && zone != "Z" && zone != "UTC" && zone != "GMT") {
        return std::nullopt;
    }
    return seconds;
}

void XmltvReader::read(QIODevice& device, const Handler& handler) {
    UnpackedInput input(device);
    ParseProblem problem;
    // NONET stops network fetches for external entities. NOERROR and NOWARNING keep libxml2 from
    // printing, and problems reach keepProblem instead.
    const std::unique_ptr<xmlTextReader, XmlFree> reader(xmlReaderForIO(
        readInput, closeInput, &input, nullptr, nullptr,
        XML_PARSE_NONET | XML_PARSE_NOCDATA | XML_PARSE_COMPACT | XML_PARSE_NOERROR | XML_PARSE_NOWARNING));
    if (!reader)
        throw Failure(u"не хватает памяти для чтения XML"_s);
    // The error handler is set before any parsing, so the first problem is caught.
    xmlTextReaderSetStructuredErrorHandler(reader.get(), keepProblem, &problem);
    GuideParser parser(reader.get(), handler);
    const int result = parser.run();
    // A failing input also makes libxml2 fail, so the input's own reason takes precedence over
    // libxml2's.
    if (!input.failure().isEmpty())
        throw Failure(input.failure());
    if (result != 0)
        throw Failure(problem.text.isEmpty() ? u"файл не читается как XML"_s : problem.text);
    if (!parser.sawGuide())
        throw Failure(u"в файле нет ни канала, ни передачи XMLTV"_s);
}
