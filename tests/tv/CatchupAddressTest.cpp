// The archive addresses of every dialect, worked out by hand for Moscow's time (UTC+3, no
// daylight saving): a programme from 20:00 to 21:00 on 14 December 2026, asked for at 21:30.
#include "tv/CatchupAddress.h"

#include <QByteArray>
#include <ctime>
#include <gtest/gtest.h>

using namespace Qt::StringLiterals;

namespace {

constexpr qint64 start = 1797267600; // 2026-12-14 20:00 in Moscow
constexpr qint64 end = start + 3600;
// `now` is 5400 s after `start` and 1800 s after `end`, so every offset below comes out as 5400
// and every duration as 3600.
constexpr qint64 now = start + 5400;

// Pins TZ so that the local-time fields (`{Y}`…`{S}` and the xc date) match the expected strings
// on any machine.
class CatchupAddressTest : public testing::Test {
protected:
    void SetUp() override {
        // `qgetenv` returns a null array when TZ is unset, which `TearDown` relies on.
        m_zone = qgetenv("TZ");
        qputenv("TZ", "Europe/Moscow");
        // Without `tzset`, the C library's local-time functions would keep using the zone they
        // read earlier.
        tzset();
    }
    void TearDown() override {
        // An unset TZ is unset again rather than set to an empty value, because an empty TZ is not
        // the same as none.
        if (m_zone.isNull())
            qunsetenv("TZ");
        else
            qputenv("TZ", m_zone);
        tzset();
    }

private:
    QByteArray m_zone;
};

// Correction and shift are given in hours, and `catchupDays` is 7 so the programme always lies
// inside the archive window.
ChannelAttributes channel(const QString& mode, const QString& source = {}, double correction = 0,
                          double shift = 0) {
    ChannelAttributes attributes;
    attributes.catchup = mode;
    attributes.catchupSource = source;
    attributes.catchupDays = 7;
    attributes.catchupCorrection = correction;
    attributes.guideShift = shift;
    return attributes;
}

// Takes the attributes by value and returns a changed copy, so the argument is left untouched.
ChannelAttributes inZone(ChannelAttributes attributes, const QString& zone) {
    attributes.catchupZone = zone;
    return attributes;
}

// Every case uses the same stretch (start, its own end, now, id "abc1"); when an address is wrong,
// the refusal text is printed beside it.
TEST_F(CatchupAddressTest, EveryModeAndPlaceholderAsKodiBuildsThem) {
    struct Case {
        const char* name;
        ChannelAttributes channel;
        QString stream;
        qint64 end;
        QString expected;
    };
    // Worked examples: shift appends `utc=start&lutc=now`, using `&` when the stream already has a
    // query. Flussonic's relative form is now-start = 5400, and `fs` uses start itself. The xc
    // cases put 60 minutes and the local start 20-00 in the path. New York, eight hours behind
    // Moscow, gives 12-00, and UTC+02:00 gives 19-00. For the format forms, `{offset:60}` is
    // 5400/60 = 90 and `{duration:60}` is 60, while `{unknown}` is kept as written.
    const Case cases[] = {
        {"shift", channel(u"shift"_s), u"http://tv.example/ch.m3u8"_s, end,
         u"http://tv.example/ch.m3u8?utc=1797267600&lutc=1797273000"_s},
        {"shift_after_a_query", channel(u"shift"_s), u"http://tv.example/ch.m3u8?token=t"_s, end,
         u"http://tv.example/ch.m3u8?token=t&utc=1797267600&lutc=1797273000"_s},
        {"default", channel(u"default"_s, u"http://arc.example/ch/video-{utc}-{duration}.m3u8"_s),
         u"http://tv.example/ch.m3u8"_s, end, u"http://arc.example/ch/video-1797267600-3600.m3u8"_s},
        {"append_local_fields", channel(u"append"_s, u"&cutv={Y}-{m}-{d}T{H}:{M}:{S}"_s),
         u"http://tv.example/ch.m3u8?a=1"_s, end,
         u"http://tv.example/ch.m3u8?a=1&cutv=2026-12-14T20:00:00"_s},
        {"flussonic_index", channel(u"flussonic"_s), u"http://fs.example/325/index.m3u8?token=t"_s, end,
         u"http://fs.example/325/timeshift_rel-5400.m3u8?token=t"_s},
        {"flussonic_mono", channel(u"flussonic-hls"_s), u"http://fs.example/325/mono.m3u8"_s, end,
         u"http://fs.example/325/mono-timeshift_rel-5400.m3u8"_s},
        {"flussonic_ts", channel(u"fs"_s), u"http://fs.example/151/mpegts?token=t"_s, end,
         u"http://fs.example/151/timeshift_abs-1797267600.ts?token=t"_s},
        {"xc_ts", channel(u"xc"_s), u"http://xc.example:8080/live/u/p/1477.ts"_s, end,
         u"http://xc.example:8080/timeshift/u/p/60/2026-12-14:20-00/1477.ts"_s},
        {"xc_hls", channel(u"xc"_s), u"https://xc.example/u/p/1477.m3u8"_s, end,
         u"https://xc.example/timeshift/u/p/60/2026-12-14:20-00/1477.m3u8"_s},
        // A panel writes its own wall clock: New York's (UTC-5 in December), or an offset alone.
        {"xc_panel_zone", inZone(channel(u"xc"_s), u"America/New_York"_s),
         u"http://xc.example/live/u/p/7.ts"_s, end,
         u"http://xc.example/timeshift/u/p/60/2026-12-14:12-00/7.ts"_s},
        {"xc_panel_offset", inZone(channel(u"xc"_s), u"UTC+02:00"_s), u"http://xc.example/live/u/p/7.ts"_s,
         end, u"http://xc.example/timeshift/u/p/60/2026-12-14:19-00/7.ts"_s},
        // The older form some panels keep instead.
        {"xc_legacy", inZone(channel(u"xc-legacy"_s), u"America/New_York"_s),
         u"http://xc.example/live/u/p%40/7.ts"_s, end,
         u"http://xc.example/streaming/timeshift.php?username=u&password=p%40&stream=7&start=2026-12-14:12-00"
         u"&duration=60"_s},
        {"vod", channel(u"vod"_s, u"http://vod.example/{catchup-id}.mp4"_s), u"http://tv.example/ch.m3u8"_s,
         end, u"http://vod.example/abc1.mp4"_s},
        {"format_forms_and_an_unknown_placeholder",
         channel(u"default"_s,
                 u"http://a.example/?s={utc:YmdHM}&e=${end:Ymd-H-M}&n=${now}&t=${timestamp}&l={lutc:HMS}"
                 u"&o=${offset}&o60={offset:60}&d=${duration}&m={duration:60}&u={utcend}&x={unknown}"_s),
         u"http://tv.example/ch.m3u8"_s, end,
         u"http://a.example/?s=202612142000&e=20261214-21-00&n=1797273000&t=1797273000&l=213000"
         u"&o=5400&o60=90&d=3600&m=60&u=1797271200&x={unknown}"_s},
        // A running programme ends now.
        {"running", channel(u"default"_s, u"http://arc.example/{utc}-{utcend}-{duration}"_s),
         u"http://tv.example/ch.m3u8"_s, start + 7200, u"http://arc.example/1797267600-1797273000-5400"_s},
        // tvg-shift and the correction, in hours, are taken from the start and the end.
        {"correction", channel(u"default"_s, u"http://arc.example/{utc}-{utcend}-{H}:{M}"_s, 1, 0.5),
         u"http://tv.example/ch.m3u8"_s, end, u"http://arc.example/1797262200-1797265800-18:30"_s},
    };
    // Running case: its end of start+7200 lies after now, so both `utcend` and the duration are
    // taken at now, 5400 s after start.
    for (const Case& c : cases) {
        // Correction case: 1 + 0.5 hours is 5400 s taken off both ends, so 1797267600 becomes
        // 1797262200 and the local start becomes 18:30.
        const CatchupAddress::Result got =
            CatchupAddress::of(c.channel, c.stream, {start, c.end, now, u"abc1"_s, {}});
        // Compared as std::string so that gtest prints both addresses in full when they differ.
        EXPECT_EQ(got.address.toStdString(), c.expected.toStdString())
            << c.name << ": " << got.refusal.toStdString();
    }
}

// Each attribute set must give an empty address together with a non-empty reason, never one
// without the other.
TEST_F(CatchupAddressTest, RefusesWhatItCannotBuildOrWhatIsNoWebAddress) {
    const QString stream = u"http://tv.example/ch.m3u8"_s;
    const CatchupAddress::Stretch stretch{start, end, now, u"id"_s, {}};
    const ChannelAttributes refusedOnes[] = {
        channel(QString()),                                  // no archive at all
        channel(u"default"_s),                               // a mode that needs a source without one
        channel(u"append"_s),                                //
        channel(u"archive"_s, u"http://a.example/"_s),       // an unknown mode
        channel(u"xc"_s),                                    // a stream that is no panel's
        channel(u"default"_s, u"javascript:alert({utc})"_s), // not a web address
        channel(u"vod"_s),                                   // the bare id is no address either
        channel(u"default"_s, u"http://a.example/"_s + QString(2100, u'a')), // too long
    };
    // Each entry is labelled by its mode, so a failure shows which one was wrongly accepted.
    for (const ChannelAttributes& one : refusedOnes) {
        const CatchupAddress::Result got = CatchupAddress::of(one, stream, stretch);
        EXPECT_TRUE(got.address.isEmpty()) << one.catchup.toStdString() << ": " << got.address.toStdString();
        EXPECT_FALSE(got.refusal.isEmpty()) << one.catchup.toStdString();
    }
}

} // namespace
