/*
 * Tests the TV programme guide end to end: parsing XMLTV times and refusing input that is not a
 * guide or breaks off, importing an IPTV list whose header names a guide, reading plain, gzip and
 * xz guides through GuideUpdate, matching channels by tvg-id or by a loosened name, the catalog
 * tool's guide commands, and the HTML page GuidePage builds. A global environment fixes local time
 * at a +3 offset so every "HH:MM" span is predictable. sampleGuide writes the XMLTV text, gzipped
 * and xzipped pack it, and the Guide fixture writes three packed copies and imports a list that
 * names the plain one before each test.
 */
#include "tv/ProgrammeGuide.h"
#include "base/Failure.h"
#include "catalog/ItemFacts.h"
#include "playlists/CatalogLists.h"
#include "settings/ThemeCatalog.h"
#include "support/TempCatalog.h"
#include "tools/CatalogTool.h"
#include "tv/GuidePage.h"
#include "tv/GuideUpdate.h"
#include "tv/XmltvReader.h"

#include <QBuffer>
#include <QDateTime>
#include <QFile>
#include <QTimeZone>

#include <gtest/gtest.h>
#include <lzma.h>
#include <zlib.h>

#include <ctime>

using namespace Qt::StringLiterals;

namespace {

// Moscow time without daylight saving, whatever the machine's zone: "HH:MM" is local time.
class LocalMoscow : public ::testing::Environment {
public:
    // Runs once before any test; setting TZ and then calling tzset makes the process's local time
    // the fixed +3 offset, so dayStart always shows as 03:00 whatever zone the host is in.
    void SetUp() override {
        qputenv("TZ", "MSK-3");
        tzset();
    }
};
// The pointer is kept only so that registration happens during static initialization, before main
// runs the tests.
const auto* const moscow = ::testing::AddGlobalTestEnvironment(new LocalMoscow);

// Every sample time below is an offset from this midnight, e.g. dayStart + 3600 is 04:00 local.
constexpr qint64 dayStart = 1797120000; // 2026-12-13 00:00 UTC = 03:00 in Moscow

// Writes seconds as an XMLTV stamp "yyyyMMddHHmmss ±HHMM" in the given zone; only the two hour
// digits and the sign are read, which is enough for the whole-hour zones used here, e.g. dayStart
// + 3600 with "+0300" ends in "040000 +0300".
QByteArray utcStamp(qint64 seconds, const char* zone = "+0000") {
    const QTimeZone offset(QByteArray(zone).mid(1, 2).toInt() * 3600 * (zone[0] == '-' ? -1 : 1));
    return QDateTime::fromSecsSinceEpoch(seconds, offset).toString(u"yyyyMMddHHmmss"_s).toLatin1() + ' ' +
           zone;
}

// A guide of two channels: "first" (matched by tvg-id) with programmes written in +0300, and
// "k2" (matched by its display name) in +0000; one programme long over, one without an end. The
// programmes are those of the day that starts at `day` (UTC).
QByteArray sampleGuide(const QString& titleOfNow = u"Новости"_s, qint64 day = dayStart) {
    // Two channels: one matched by its id "first", and one whose display name differs from the
    // list's "Елка ТВ HD" only in case, ё and the HD suffix.
    QByteArray xml = "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n<!DOCTYPE tv SYSTEM \"xmltv.dtd\">\n<tv>\n"
                     "<channel id=\"first\"><display-name>Первый</display-name></channel>\n"
                     "<channel id=\"k2\"><display-name lang=\"ru\">Ёлка ТВ</display-name></channel>\n";
    // A stop of 0 leaves out the stop attribute; the catch-up id is built from the start seconds
    // so the test can check that it survives the read; the English title comes before the Russian
    // one, and the Russian title is escaped so that markup must come back as literal text.
    const auto programme = [&](const char* channel, qint64 start, qint64 stop, const QString& title,
                               const char* zone) {
        xml += "<programme start=\"" + utcStamp(start, zone) + "\"";
        if (stop)
            xml += " stop=\"" + utcStamp(stop, zone) + "\"";
        // The archive's id where the guide names one: here the first channel's.
        if (QByteArray(channel) == "first")
            xml += " catchup-id=\"arc-" + QByteArray::number(start) + "\"";
        xml += " channel=\"" + QByteArray(channel) +
               "\"><title lang=\"en\">Other</title><title lang=\"ru\">" + title.toHtmlEscaped().toUtf8() +
               "</title><desc>…</desc></programme>\n";
    };
    // Ends three days before `day`, which is old enough for GuideUpdate to drop it: six programmes
    // are written and five are counted.
    programme("first", day - 3 * 86400, day - 3 * 86400 + 3600, u"Давно"_s, "+0300");
    // 04:00–05:00 local, which contains `now` (dayStart + 4000), so this is the programme on air;
    // titleOfNow lets a test tell a replaced guide from the earlier one.
    programme("first", day + 3600, day + 7200, titleOfNow, "+0300");
    // Has no stop; it is shown below as 05:00–05:30, ending where the next programme starts at day
    // + 9000.
    programme("first", day + 7200, 0, u"Без конца"_s, "+0300");
    programme("first", day + 9000, day + 10800, u"Кино <b>&</b>"_s, "+0300");
    // The next day from 04:00 to 05:00, still inside the window GuidePage gives.
    programme("first", day + 86400 + 3600, day + 86400 + 7200, u"Завтрашнее"_s, "+0300");
    // Written in +0000: 01:00–01:30 UTC is 04:00–04:30 local, the span in the on-air tooltip.
    programme("k2", day + 3600, day + 5400, u"Мультфильмы"_s, "+0000");
    return xml + "</tv>\n";
}

// A windowBits of 16 + MAX_WBITS makes deflate write a gzip header and trailer rather than zlib's.
QByteArray gzipped(const QByteArray& bytes) {
    z_stream zip{};
    deflateInit2(&zip, 6, Z_DEFLATED, 16 + MAX_WBITS, 8, Z_DEFAULT_STRATEGY);
    // deflateBound sizes the buffer so that a single Z_FINISH call can finish the stream; the
    // buffer is then trimmed to total_out.
    QByteArray out(static_cast<qsizetype>(deflateBound(&zip, bytes.size())), Qt::Uninitialized);
    zip.next_in = reinterpret_cast<Bytef*>(const_cast<char*>(bytes.constData()));
    zip.avail_in = static_cast<uInt>(bytes.size());
    zip.next_out = reinterpret_cast<Bytef*>(out.data());
    zip.avail_out = static_cast<uInt>(out.size());
    deflate(&zip, Z_FINISH);
    out.resize(static_cast<qsizetype>(zip.total_out));
    deflateEnd(&zip);
    return out;
}

// One-shot xz encoding with preset 6 and a CRC64 check, into a buffer 1024 bytes larger than the
// input and then cut to what was written.
QByteArray xzipped(const QByteArray& bytes) {
    QByteArray out(bytes.size() + 1024, Qt::Uninitialized);
    size_t written = 0;
    lzma_easy_buffer_encode(6, LZMA_CHECK_CRC64, nullptr, reinterpret_cast<const uint8_t*>(bytes.constData()),
                            static_cast<size_t>(bytes.size()), reinterpret_cast<uint8_t*>(out.data()),
                            &written, static_cast<size_t>(out.size()));
    out.resize(static_cast<qsizetype>(written));
    return out;
}

// Returns the path so callers can append it directly; a failed open counts as a non-fatal test
// failure.
QString writeFile(const QString& path, const QByteArray& bytes) {
    QFile file(path);
    EXPECT_TRUE(file.open(QIODevice::WriteOnly));
    file.write(bytes);
    return path;
}

// An IPTV list naming a guide in its header, with one channel by id and one by name only.
QByteArray iptvList(const QString& guide) {
    // The third channel's id "nowhere" matches no guide channel, so it is the one the tool later
    // reports as having no programmes.
    return u"#EXTM3U url-tvg=\"%1\"\n"
           u"#EXTINF:-1 tvg-id=\"first\" tvg-logo=\"http://logo.example/1.png\" group-title=\"Общие\",Первый "
           u"канал\n"
           u"http://tv.example/1.m3u8\n"
           u"#EXTINF:-1,Елка ТВ HD\n#EXTGRP:Детские\nhttp://tv.example/2.m3u8\n"
           u"#EXTINF:-1 tvg-id=\"nowhere\",Пустой\nhttp://tv.example/3.m3u8\n"_s.arg(guide)
               .toUtf8();
}

// When no channel has the title, the failure is recorded and a default channel is returned, so the
// test goes on.
CatalogChannel channelAt(const QList<CatalogChannel>& channels, const QString& title) {
    for (const CatalogChannel& channel : channels)
        if (channel.title == title)
            return channel;
    ADD_FAILURE() << "no channel " << title.toStdString();
    return {};
}

// Covers the stamp forms parseTime takes or refuses; for instance "-0130" is 22:30 plus 1:30,
// which is 00:00 UTC on the next day, that is dayStart.
TEST(XmltvReader, ReadsTimesWithTheirOffsets) {
    const struct {
        const char* text;
        std::optional<qint64> seconds;
    } cases[] = {
        {"20261213030000 +0300", dayStart},
        {"20261213000000 +0000", dayStart},
        {"20261212223000 -0130", dayStart},
        {"202612130000", dayStart}, // no seconds, no zone: UTC
        {"20261213000000Z", dayStart},
        {"20261313000000 +0000", std::nullopt}, // month 13
        {"2026121300 +0000", std::nullopt},
        {"20261213000000 +03", std::nullopt},
        {"", std::nullopt},
    };
    // The streamed text names the failing case.
    for (const auto& c : cases)
        EXPECT_EQ(XmltvReader::parseTime(c.text), c.seconds) << c.text;
}

// Each broken input is read from memory and must throw a Failure whose message contains the
// expected word; reaching ADD_FAILURE means the reader accepted it.
TEST(XmltvReader, RefusesWhatIsNoGuideOrBreaksOff) {
    const QByteArray whole = sampleGuide();
    const struct {
        QByteArray bytes;
        const char* reason;
    } cases[] = {
        {"<html><body>Not found</body></html>", "XMLTV"},
        {whole.left(whole.size() / 2), "XML"},
        {gzipped(whole).left(200), "gzip"},
        {xzipped(whole).left(200), "xz"},
        {"<tv></tv>", "ни канала"},
        {"\x1f\x8b garbage that is no gzip at all", "gzip"},
    };
    for (const auto& c : cases) {
        QByteArray bytes = c.bytes;
        QBuffer buffer(&bytes);
        buffer.open(QIODevice::ReadOnly);
        try {
            // Both callbacks throw away what they get: only the outcome of the read matters.
            XmltvReader::read(buffer, {[](GuideChannel&&) {}, [](GuideProgramme&&) {}});
            ADD_FAILURE() << "read: " << c.reason;
        } catch (const Failure& failure) {
            EXPECT_TRUE(failure.message().contains(QString::fromUtf8(c.reason)))
                << failure.message().toStdString();
        }
    }
}

// Each test gets a fresh TempCatalog, three files holding the same guide in plain, gzip and xz
// form, and an imported list whose url-tvg names the plain file.
class Guide : public ::testing::Test {
protected:
    void SetUp() override {
        for (const auto& [name, bytes] :
             {std::pair{u"plain.xml"_s, sampleGuide()}, std::pair{u"packed.xml.gz"_s, gzipped(sampleGuide())},
              std::pair{u"packed.xml.xz"_s, xzipped(sampleGuide())}})
            files.append(writeFile(db.dir() + u'/' + name, bytes));
        const ImportResult imported =
            CatalogLists(db.path()).import(MediaKind::Tv, {{u"list.m3u"_s, iptvList(files[0])}});
        // An ASSERT in SetUp ends the test before its body runs if the import did not add all
        // three channels.
        ASSERT_EQ(imported.added, 3);
    }
    [[nodiscard]] CatalogChannel channel(const QString& title) const {
        return channelAt(ItemFacts(db.path()).tvChannels(), title);
    }

    TempCatalog db;
    QStringList files;
    // Falls within the 04:00–05:00 programme, so "Новости" is on air.
    const qint64 now = dayStart + 4000; // 04:06:40 in Moscow
};

TEST_F(Guide, ImportKeepsWhatTheListSaysOfItsChannels) {
    const ItemFacts facts(db.path());
    // The source comes from the url-tvg attribute in the list's header.
    EXPECT_EQ(facts.guideSources(), QStringList{files[0]});
    const CatalogChannel first = channel(u"Первый канал"_s);
    EXPECT_EQ(first.address, u"http://tv.example/1.m3u8"_s);
    EXPECT_EQ(first.attributes.guideId, u"first"_s);
    EXPECT_EQ(first.attributes.logo, u"http://logo.example/1.png"_s);
    EXPECT_EQ(first.attributes.group, u"Общие"_s);
    // With no group-title, the group comes from the #EXTGRP line.
    EXPECT_EQ(channel(u"Елка ТВ HD"_s).attributes.group, u"Детские"_s);
    // The six lists are as they were: the facts are beside them.
    EXPECT_EQ(
        db.scalar(u"SELECT count(*) FROM pragma_table_info('tvlist')"_s),
        TempCatalog::scalarAt(TempCatalog().path(), u"SELECT count(*) FROM pragma_table_info('tvlist')"_s));
}

TEST_F(Guide, EachPackingGivesTheSameProgrammesInLocalTimeMatchedByIdAndByName) {
    for (const QString& file : files) {
        const QString guidePath = ProgrammeGuide::besideCatalog(db.path());
        // The guide is removed each time so that each packing is read from nothing rather than on
        // top of the previous one.
        QFile::remove(guidePath);
        const QList<GuideUpdate::Outcome> outcomes = GuideUpdate(db.path(), nullptr).run({file}, now);
        ASSERT_EQ(outcomes.size(), 1);
        EXPECT_EQ(outcomes[0].failure, QString()) << file.toStdString();
        EXPECT_EQ(outcomes[0].programmes, 5); // the one over for three days is left out

        const ProgrammeGuide guide(guidePath);
        // The window holds tomorrow's programme but not the one that ended three days earlier,
        // which was never stored.
        const auto [from, until] = GuidePage::window(now);
        const QList<Programme> first = guide.programmesOf(channel(u"Первый канал"_s), from, until);
        QStringList shown;
        for (const Programme& programme : first)
            shown << GuidePage::span(programme) + u' ' + programme.title;
        ASSERT_FALSE(first.isEmpty());
        // The catch-up id read from the guide is "arc-" followed by the programme's start seconds.
        EXPECT_EQ(first[0].catchupId, u"arc-%1"_s.arg(first[0].start));
        EXPECT_EQ(shown, (QStringList{u"04:00–05:00 Новости"_s, u"05:00–05:30 Без конца"_s,
                                      u"05:30–06:00 Кино <b>&</b>"_s, u"04:00–05:00 Завтрашнее"_s}))
            << file.toStdString();
        // "Елка ТВ HD" finds "Ёлка ТВ": case, ё, blanks and HD do not count.
        const std::optional<Programme> cartoon = guide.onAir(channel(u"Елка ТВ HD"_s), now);
        ASSERT_TRUE(cartoon);
        EXPECT_EQ(GuidePage::onAirToolTip(*cartoon), u"Сейчас: Мультфильмы (04:00–04:30)"_s);
        // The channel's id "nowhere" is absent from the guide, so it has nothing.
        EXPECT_FALSE(guide.hasProgrammes(channel(u"Пустой"_s)));
    }
}

// The first read succeeds; the file is then cut to 900 bytes and read again together with the gzip
// copy and a missing file, and the outcomes come back in the order of the sources.
TEST_F(Guide, AGuideThatCannotBeReadKeepsItsEarlierProgrammes) {
    GuideUpdate update(db.path(), nullptr);
    ASSERT_EQ(update.run({files[0]}, now)[0].failure, QString());
    writeFile(files[0], sampleGuide(u"Заменено"_s).left(900)); // breaks off
    const QList<GuideUpdate::Outcome> outcomes =
        update.run({files[0], files[1], db.dir() + u"/missing.xml"_s}, now);
    EXPECT_TRUE(outcomes[0].failure.startsWith(u"ошибка XML"_s)) << outcomes[0].failure.toStdString();
    EXPECT_EQ(outcomes[1].failure, QString());
    EXPECT_TRUE(outcomes[2].failure.startsWith(u"файл не читается"_s));

    const ProgrammeGuide guide(ProgrammeGuide::besideCatalog(db.path()));
    // Still "Новости" and not "Заменено": the failed read left the stored programmes as they were.
    EXPECT_EQ(guide.onAir(channel(u"Первый канал"_s), now)->title, u"Новости"_s);
    const QList<GuideSourceState> states = guide.sources();
    ASSERT_EQ(states.size(), 3);
    EXPECT_EQ(states[0].failure, outcomes[0].failure);
    EXPECT_EQ(states[0].programmes, 5); // as last read whole
    // Not stale for the same sources an hour later; stale once a new source is added, or once the
    // age exceeds refreshAge by a second.
    EXPECT_FALSE(guide.isStale({files[0], files[1]}, now + 3600, GuideUpdate::refreshAge));
    EXPECT_TRUE(guide.isStale({files[0], u"http://new.example/guide.xml"_s}, now, GuideUpdate::refreshAge));
    EXPECT_TRUE(guide.isStale({files[0]}, now + GuideUpdate::refreshAge + 1, GuideUpdate::refreshAge));
}

TEST_F(Guide, TheToolAddsUpdatesAndNamesChannelsWithoutProgrammes) {
    // Runs the tool as "--db <catalog> guide …" with its output and errors captured in memory, and
    // returns its exit code: 0 here for success, 1 when a guide fails, and 2 for an unknown or
    // incomplete command.
    const auto tool = [&](const QStringList& arguments, QByteArray* output = nullptr,
                          QByteArray* errors = nullptr) {
        QBuffer out;
        QBuffer err;
        out.open(QIODevice::WriteOnly);
        err.open(QIODevice::WriteOnly);
        const int code =
            CatalogTool::run(QStringList{u"--db"_s, db.path(), u"guide"_s} + arguments, out, err);
        if (output)
            *output = out.data();
        if (errors)
            *errors = err.data();
        return code;
    };
    // The tool reads the guides at the clock's time, which keeps programmes that ended within a day:
    // the list's guide and the one it is given are today's.
    const qint64 today = QDateTime::currentSecsSinceEpoch() / 86400 * 86400;
    writeFile(files[0], sampleGuide(u"Новости"_s, today));
    writeFile(files[1], gzipped(sampleGuide(u"Новости"_s, today)));
    // Adds the gzip copy as a second source beside the list's own.
    EXPECT_EQ(tool({u"add"_s, files[1]}), 0);
    EXPECT_EQ(tool({u"add"_s, db.dir() + u"/nothing.xml"_s}), 1);
    EXPECT_EQ(tool({u"frobnicate"_s}), 2);
    EXPECT_EQ(tool({u"add"_s}), 2);
    QByteArray out;
    QByteArray err;
    EXPECT_EQ(tool({u"update"_s}, &out, &err), 0) << err.toStdString();
    EXPECT_TRUE(out.contains("передач 5")) << out.toStdString();
    EXPECT_EQ(tool({u"unmatched"_s}, &out), 0);
    // Each channel without programmes appears on a line with its title, a tab and its tvg-id; the
    // matched channels are not listed.
    EXPECT_TRUE(QString::fromUtf8(out).endsWith(u"\nПустой\ttvg-id=nowhere\n"_s)) << out.toStdString();
    EXPECT_FALSE(out.contains("Первый") || out.contains("Елка")) << out.toStdString();

    // One guide broken: exit 1, the other still read, the broken one keeps what it gave.
    writeFile(files[1], "\x1f\x8b broken");
    EXPECT_EQ(tool({u"update"_s}, &out, &err), 1);
    // The error line starts with the failing source's path.
    EXPECT_TRUE(QString::fromUtf8(err).startsWith(files[1] + u": архив gzip"_s)) << err.toStdString();
    EXPECT_TRUE(out.contains("передач 5"));
    EXPECT_EQ(tool({u"unmatched"_s}, &out), 0);
    EXPECT_TRUE(QString::fromUtf8(out).endsWith(u"\nПустой\ttvg-id=nowhere\n"_s)) << out.toStdString();
    EXPECT_FALSE(out.contains("Первый") || out.contains("Елка")) << out.toStdString();
}

// The current time is 900 s into the first hour-long programme, hence the 25% progress width.
TEST(GuidePage, ShowsNowNextAndLaterInTheThemesColoursWithEveryTextEscaped) {
    const QList<Programme> programmes{{dayStart, dayStart + 3600, u"Утро <script>alert(1)</script>"_s, {}},
                                      {dayStart + 3600, dayStart + 7200, u"День & ночь"_s, {}},
                                      {dayStart + 7200, dayStart + 9000, u"Вечер"_s, {}},
                                      {dayStart + 86400, dayStart + 90000, u"Завтра утром"_s, {}}};
    const ThemePalette& palette = ThemeCatalog::palette(ThemeCatalog::names().value(3));
    // The channel header holds the title, the logo bytes, their MIME type and, last, a value that
    // is nullopt here and that the next test sets to enable archive links.
    const QString page =
        GuidePage::html({u"Канал \"1\" <i>"_s, QByteArray("\x89PNG"), u"image/png"_s, std::nullopt},
                        programmes, palette, dayStart + 900);
    EXPECT_FALSE(page.contains(u"<script>"_s));
    EXPECT_FALSE(page.contains(u"<i>"_s));
    EXPECT_TRUE(page.contains(u"Утро &lt;script&gt;"_s));
    EXPECT_TRUE(page.contains(u"День &amp; ночь"_s));
    EXPECT_TRUE(page.contains(u"<h2>Сейчас</h2>"_s));
    EXPECT_TRUE(page.contains(u"03:00–04:00"_s));
    EXPECT_TRUE(page.contains(u"width: 25%"_s)); // a quarter of the hour has passed
    EXPECT_LT(page.indexOf(u"<h2>Далее</h2>"_s), page.indexOf(u"День &amp; ночь"_s));
    EXPECT_LT(page.indexOf(u"Вечер"_s), page.indexOf(u"<h2>Завтра</h2>"_s));
    EXPECT_LT(page.indexOf(u"<h2>Завтра</h2>"_s), page.indexOf(u"Завтра утром"_s));
    // The logo is embedded inline as base64 rather than loaded from anywhere.
    EXPECT_TRUE(page.contains(u"data:image/png;base64,iVBORw=="_s));
    EXPECT_TRUE(page.contains(palette.base) && page.contains(palette.highlight));
    // The page carries a content policy that blocks every load by default.
    EXPECT_TRUE(page.contains(u"default-src 'none'"_s));
    EXPECT_FALSE(page.contains(u"<a "_s)); // no archive, no links
}

TEST(GuidePage, AChannelsArchiveIsLinkedNewestFirstWithinItsDays) {
    // Two days and an hour past dayStart.
    const qint64 now = dayStart + 2 * 86400 + 3600; // the third day, 04:00 here
    const QList<Programme> programmes{{dayStart, dayStart + 3600, u"Слишком давно"_s, {}},
                                      {dayStart + 86400, dayStart + 90000, u"Вчера <b>утром</b>"_s, {}},
                                      {now - 3600, now - 600, u"Ночью"_s, {}},
                                      {now - 600, now + 1200, u"Идёт"_s, {}},
                                      {now + 1200, now + 3600, u"Будет"_s, {}}};
    // Three links are expected: the programme on air, as "watch from the start", "Ночью" and
    // yesterday's morning; the one at dayStart comes before the archive value of dayStart + 3600,
    // and the one at now + 1200 has not started.
    const QString page = GuidePage::html({u"Канал"_s, {}, {}, dayStart + 3600}, programmes,
                                         ThemeCatalog::palette(ThemeCatalog::defaultName()), now);
    const auto link = [](qint64 start) {
        return u"<a href=\"http://kvelto.invalid/archive/%1\">"_s.arg(start);
    };
    EXPECT_TRUE(page.contains(link(now - 600) + u"Смотреть с начала</a>"_s));
    EXPECT_TRUE(page.contains(link(now - 3600) + u"Ночью</a>"_s));
    EXPECT_TRUE(page.contains(link(dayStart + 86400) + u"Вчера &lt;b&gt;утром&lt;/b&gt;</a>"_s));
    // Older than the archive keeps, or not over yet: plain text.
    EXPECT_FALSE(page.contains(link(dayStart)));
    EXPECT_FALSE(page.contains(link(now + 1200)));
    EXPECT_EQ(page.count(u"<a "_s), 3);
    EXPECT_LT(page.indexOf(u"<h2>Архив</h2>"_s), page.indexOf(u"<h3>Сегодня</h3>"_s));
    EXPECT_LT(page.indexOf(u"Ночью"_s), page.indexOf(u"<h3>Вчера</h3>"_s));
    EXPECT_LT(page.indexOf(u"<h3>Вчера</h3>"_s), page.indexOf(u"Вчера &lt;b&gt;"_s));

    // Reads the seconds after "archive/"; an empty value, one with stray characters, or another
    // prefix gives nullopt.
    EXPECT_EQ(GuidePage::archiveStartOf(u"archive/%1"_s.arg(now)), std::optional(now));
    for (const QString& other : {u"archive/"_s, u"archive/12x"_s, u"play/12"_s})
        EXPECT_EQ(GuidePage::archiveStartOf(other), std::nullopt) << other.toStdString();
}

} // namespace
