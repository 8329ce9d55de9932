#include "base/StreamHeaders.h"
#include "support/QtPrinters.h"

#include <gtest/gtest.h>

using namespace Qt::StringLiterals;

namespace {

TEST(StreamHeaders, SplitsTheTailListsWriteAndJoinsItBackTheSame) {
    struct Case {
        QString text;
        QString address;
        StreamHeaders headers;
        QStringList ignored;
    };
    const Case cases[] = {
        {u"http://a.example/x"_s, u"http://a.example/x"_s, {}, {}},
        {u"http://a.example/x|User-Agent=VLC/3.0 (Linux)&Referer=http://s.example/"_s,
         u"http://a.example/x"_s,
         {u"http://s.example/"_s, u"VLC/3.0 (Linux)"_s},
         {}},
        // Values may be percent-encoded; keys are found in any case; others are named.
        {u"http://a.example/x|referrer=http%3A%2F%2Fs.example%2F%3Fa%3D1%26b%3D2&user-agent=A%20B&Origin=x"_s,
         u"http://a.example/x"_s,
         {u"http://s.example/?a=1&b=2"_s, u"A B"_s},
         {u"Origin"_s}},
        // A line break in a value cannot start a header of its own.
        {u"http://a.example/x|User-Agent=A%0D%0AX-Evil: 1"_s,
         u"http://a.example/x"_s,
         {{}, u"AX-Evil: 1"_s},
         {}},
        // Quoted values, each ended by its own '|': the quotes go, and what they hold stays whole.
        {u"http://a.example/x|Referer=\"https://a/\"|User-Agent=\"Mozilla/5.0 (X; Y)\"|Origin=\"https://o\""_s,
         u"http://a.example/x"_s,
         {u"https://a/"_s, u"Mozilla/5.0 (X; Y)"_s},
         {u"Origin"_s}},
        {u"http://a.example/x|User-Agent=\"A&B|C\"&Referer=http://r/"_s,
         u"http://a.example/x"_s,
         {u"http://r/"_s, u"A&B|C"_s},
         {}},
        // A '|' that no key=value follows belongs to the address.
        {u"http://a.example/a|b"_s, u"http://a.example/a|b"_s, {}, {}},
    };
    for (const Case& c : cases) {
        const HeadedAddress got = HeadedAddress::split(c.text);
        EXPECT_EQ(got.address, c.address) << c.text.toStdString();
        EXPECT_EQ(got.headers, c.headers) << c.text.toStdString();
        EXPECT_EQ(got.ignoredKeys, c.ignored) << c.text.toStdString();
        const HeadedAddress again = HeadedAddress::split(HeadedAddress::join(got.address, got.headers));
        EXPECT_EQ(again.address, got.address) << c.text.toStdString();
        EXPECT_EQ(again.headers, got.headers) << c.text.toStdString();
    }
}

TEST(StreamHeaders, ARowsHeadersAreForItsOwnStreamsHostAndPortAlone) {
    const RowStream station = RowStream::of(u"http://r.example/live|Referer=http://s.example/"_s);
    const RowStream channel = RowStream::of(
        u"<video controls autoplay src=\"https://tv.example:8443/a.m3u8?x=1&amp;y=2\" "
        u"data-referer=\"http://s.example/?a=1&amp;b=&quot;2&quot;\" data-user-agent=\"P/1\"></video>"_s);
    EXPECT_EQ(channel.headers, (StreamHeaders{u"http://s.example/?a=1&b=\"2\""_s, u"P/1"_s}));
    EXPECT_EQ(channel.address, QUrl(u"https://tv.example:8443/a.m3u8?x=1&y=2"_s));

    EXPECT_TRUE(station.isFor(QUrl(u"http://R.example:80/other.mp3"_s)));
    EXPECT_FALSE(station.isFor(QUrl(u"http://r.example:8000/live"_s)));
    EXPECT_FALSE(station.isFor(QUrl(u"http://s.example/"_s)));
    EXPECT_TRUE(channel.isFor(QUrl(u"https://tv.example:8443/seg1.ts"_s)));
    EXPECT_FALSE(channel.isFor(QUrl(u"https://tv.example/seg1.ts"_s)));
    // Rows that name no headers, and fragments of other shapes, give none to send.
    for (const QString& row : {u"http://r.example/live"_s, u"<iframe src=\"http://r.example/\"></iframe>"_s})
        EXPECT_FALSE(RowStream::of(row).isFor(QUrl(u"http://r.example/live"_s))) << row.toStdString();
}

} // namespace
