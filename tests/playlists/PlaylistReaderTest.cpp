/*
 * Checks PlaylistReader::read on raw playlist bytes in M3U, PLS and CSV form, in several
 * encodings, and on files that are no playlist at all. readOf turns a Playlist into strings giving
 * each entry's title, address, line and headers. It gives each problem's line and first two words,
 * so a whole case fits in one table row. A parameterised table covers the formats and refusals,
 * and separate tests cover relative entries against a base URL, isPlayableAddress and catchup
 * attributes. An entry's line is its address line, and a record spanning lines takes the line
 * where it starts.
 */
#include "playlists/PlaylistReader.h"
#include "support/QtPrinters.h"

#include <gtest/gtest.h>

using namespace Qt::StringLiterals;

namespace {

// A playlist read back as "title=address@line" entries and "line:start of text" problems.
struct Read {
    QStringList entries;
    QStringList errors;
    QStringList warnings;
};

// Headers, where an entry has them, follow as " [Referer|User-Agent]".
Read readOf(const QByteArray& bytes, const QUrl& base = {}) {
    // base is empty by default, so relative entries are refused unless a test gives the list's
    // address.
    const Playlist list = PlaylistReader::read(bytes, base);
    Read out;
    for (const PlaylistEntry& e : list.entries)
        out.entries << u"%1=%2@%3"_s.arg(e.title, e.address).arg(e.line) +
                           (e.headers.isEmpty() ? QString()
                                                : u" [%1|%2]"_s.arg(e.headers.referer, e.headers.userAgent));
    // Only the first two words of a problem are kept, so wording after them can change without
    // touching the table.
    for (const PlaylistProblem& p : list.errors)
        out.errors << u"%1:%2"_s.arg(p.line).arg(p.text.section(u' ', 0, 1));
    for (const PlaylistProblem& p : list.warnings)
        out.warnings << u"%1:%2"_s.arg(p.line).arg(p.text.section(u' ', 0, 1));
    return out;
}

// One table row; name becomes the test's name suffix, so it must be unique and hold only letters,
// digits and underscores.
struct PlaylistCase {
    const char* name;
    QByteArray input;
    // An entry with an empty title in the file comes out with its address as the title, as in the
    // udp and bare address cases.
    QStringList entries;
    QStringList errors = {};
    QStringList warnings = {};
};

class PlaylistReaderTable : public testing::TestWithParam<PlaylistCase> {};

TEST_P(PlaylistReaderTable, ReadsWhatTheFileHolds) {
    const PlaylistCase& c = GetParam();
    const Read got = readOf(c.input);
    // Entries come in the reader's order: in pls_pairs_in_any_order they are sorted by number 1,
    // 2, 10, each at its File line (6, 5, 4), and the lowercase file1 key is still read.
    EXPECT_EQ(got.entries, c.entries);
    EXPECT_EQ(got.errors, c.errors);
    // Warnings mark lines left out or ignored without the entry being wrong: a title with no
    // address, a decorative line, a header after the pipe that is not Referer or User-Agent, a PLS
    // title with no file, a stray PLS line.
    EXPECT_EQ(got.warnings, c.warnings);
}

// Titles are read as text, so a case's bytes spell them in UTF-8 or windows-1251 on purpose.
INSTANTIATE_TEST_SUITE_P(
    Formats, PlaylistReaderTable,
    testing::Values(
        PlaylistCase{"m3u_with_attributes_bom_and_crlf",
                     "\xEF\xBB\xBF#EXTM3U url-tvg=\"http://e/x.xml\"\r\n"
                     "#EXTINF:-1 tvg-id=\"1\" group-title=\"Новости, мир\",Первый, HD\r\n"
                     "#EXTVLCOPT:http-user-agent=x\r\n#EXTGRP:Эфир\r\n"
                     "http://tv.example/1.m3u8?a=1&b=2\r\n\r\n"
                     "#EXTINF:0,\r\nudp://@239.0.0.1:1234\r\n",
                     {u"Первый, HD=http://tv.example/1.m3u8?a=1&b=2@5 [|x]"_s,
                      u"udp://@239.0.0.1:1234=udp://@239.0.0.1:1234@8"_s}},
        PlaylistCase{"bare_address_list_in_windows_1251",
                     "#EXTINF:-1,\xD0\xE0\xE4\xE8\xEE\nhttp://r.example/a\nhttps://r.example/b\n",
                     {u"Радио=http://r.example/a@2"_s, u"https://r.example/b=https://r.example/b@3"_s}},
        PlaylistCase{"m3u_title_without_address_is_skipped_with_a_warning",
                     "#EXTM3U\n#EXTINF:-1,Lost\n#EXTINF:-1,Found\nhttp://a.example/\n#EXTINF:-1,Tail\n",
                     {u"Found=http://a.example/@4"_s},
                     {},
                     {u"2:у записи"_s, u"5:у записи"_s}},
        PlaylistCase{
            "m3u_bad_addresses_with_their_lines",
            "#EXTM3U\nhttp://ok.example/\n#EXTINF:-1,Relative\nchannel/2.m3u8\nC:\\radio\\x.mp3\nfile:///"
            "tmp/a\n",
            {u"http://ok.example/=http://ok.example/@2"_s},
            {u"4:неверный адрес"_s, u"5:«C:\\radio\\x.mp3» —"_s, u"6:«file:///tmp/a» —"_s}},
        PlaylistCase{
            "iptv_request_headers_and_decorative_lines",
            "#EXTM3U\n=====morocco=====\n#EXTINF:-1,Один\n#EXTVLCOPT:http-referrer=http://site.example/\n"
            "#EXTVLCOPT:http-user-agent=Mozilla/5.0 (X11)\n#EXTVLCOPT:network-caching=1000\n"
            "http://tv.example/1.m3u8\n"
            "#EXTINF:-1,Два\n#EXTVLCOPT:http-referrer=http://old.example/\n"
            "http://tv.example/2.m3u8|User-Agent=VLC/3.0%20(Linux)&Referer=http://site.example/a?b=1%26c=2"
            "&X-Forwarded-For=1.2.3.4\n"
            "#EXTINF:-1,Три\nhttp://tv.example/3|not a tail\n"
            "#EXTINF:-1,Четыре\nrtmp://tv.example/live/4\n",
            {u"Один=http://tv.example/1.m3u8@7 [http://site.example/|Mozilla/5.0 (X11)]"_s,
             u"Два=http://tv.example/2.m3u8@10 [http://site.example/a?b=1&c=2|VLC/3.0 (Linux)]"_s,
             u"Четыре=rtmp://tv.example/live/4@14"_s},
            {u"12:в адресе"_s},
            {u"2:строка «=====morocco=====»"_s, u"10:«X-Forwarded-For» после"_s}},
        PlaylistCase{"quoted_header_tail_and_vlc_options_the_tail_overrides",
                     "#EXTM3U\n#EXTINF:-1,Один\n#EXTVLCOPT:http-referrer=http://old.example/\n"
                     "http://tv.example/1.m3u8|Referer=\"https://a/\"|User-Agent=\"Mozilla/5.0 (X; "
                     "Y)\"|Origin=\"https://o\"\n",
                     {u"Один=http://tv.example/1.m3u8@4 [https://a/|Mozilla/5.0 (X; Y)]"_s},
                     {},
                     {u"4:«Origin» после"_s}},
        // A value broken across lines: the next line closes its quote, and the two are one.
        PlaylistCase{
            "extinf_broken_inside_a_quoted_value",
            "#EXTM3U\n#EXTINF:-1 tvg-id=\"one\" tvg-name=\"Один\n\" tvg-logo=\"http://l/1.png\","
            "Первый\nhttp://tv.example/1.m3u8\n"
            "#EXTINF:-1 tvg-logo=\"http://l/\n\" group-title=\"Кино\",Второй\nhttp://tv.example/2.m3u8\n",
            {u"Первый=http://tv.example/1.m3u8@4"_s, u"Второй=http://tv.example/2.m3u8@7"_s}},
        PlaylistCase{
            "one_line_m3u_of_a_relative_path_is_no_csv", "channel/2.m3u8\n", {}, {u"1:неверный адрес"_s}},
        PlaylistCase{"utf16_little_endian_with_its_mark",
                     QByteArray("\xFF\xFE#\0E\0X\0T\0I\0N\0F\0:\0-\0"
                                "1\0,\0\x1A\x04\x30\x04\n\0h\0t\0t\0p\0:"
                                "\0/\0/\0u\0/\0\n\0",
                                50),
                     {u"Ка=http://u/@2"_s}},
        PlaylistCase{"utf16_big_endian_with_its_mark",
                     QByteArray("\xFE\xFF\0h\0t\0t\0p\0:\0/\0/\0u\0/\0\n", 22),
                     {u"http://u/=http://u/@1"_s}},
        PlaylistCase{"pls_pairs_in_any_order",
                     "[playlist]\r\nNumberOfEntries=3\r\nTitle2=Два\r\nFile10=http://s.example/10\r\n"
                     "File2=http://s.example/2\r\nfile1=http://s.example/"
                     "1\r\nTitle1=Один\r\nLength1=-1\r\nTitle7=Нет\r\n"
                     "Version=2\r\n",
                     {u"Один=http://s.example/1@6"_s, u"Два=http://s.example/2@5"_s,
                      u"http://s.example/10=http://s.example/10@4"_s},
                     {},
                     {u"9:у Title7"_s}},
        PlaylistCase{
            "pls_bad_and_repeated_entries",
            "[playlist]\nFile1=stream.mp3\nFile2=http://s.example/2\nFile2=http://s.example/3\njunk\n",
            {u"http://s.example/3=http://s.example/3@4"_s},
            {u"4:File2 уже"_s, u"2:неверный адрес"_s},
            {u"5:строка не"_s}},
        PlaylistCase{"csv_with_header_quotes_and_a_line_break_in_a_title",
                     "title,address\r\n\"Фильм, первый\",http://v.example/1\r\n\"Он сказал "
                     "\"\"да\"\"\",http://v.example/2\r\n"
                     "\"Две\nстроки\",http://v.example/3\r\n,http://v.example/4\r\n",
                     {u"Фильм, первый=http://v.example/1@2"_s, u"Он сказал \"да\"=http://v.example/2@3"_s,
                      u"Две\nстроки=http://v.example/3@4"_s, u"http://v.example/4=http://v.example/4@6"_s}},
        PlaylistCase{
            "csv_bad_records",
            "Один,http://v.example/1\nДва;http://v.example/2\nТри,http://v.example/3,лишнее\nЧетыре,ftp//x\n",
            {u"Один=http://v.example/1@1"_s},
            {u"2:нужны два"_s, u"3:нужны два"_s, u"4:неверный адрес"_s}},
        PlaylistCase{"csv_unclosed_quote",
                     "a,http://v.example/1\n\"b,http://v.example/2\n",
                     {u"a=http://v.example/1@1"_s},
                     {u"2:кавычка не"_s}},
        PlaylistCase{"hls_media_playlist_is_one_stream",
                     "#EXTM3U\n#EXT-X-VERSION:3\n#EXT-X-TARGETDURATION:6\n#EXTINF:6,\nseg1.ts\n",
                     {},
                     {u"3:это HLS-плейлист"_s}},
        PlaylistCase{"hls_master_playlist_is_one_stream",
                     "#EXTM3U\n#EXT-X-STREAM-INF:BANDWIDTH=800000\nlow/index.m3u8\n",
                     {},
                     {u"2:это HLS-плейлист"_s}},
        PlaylistCase{
            "binary_file", QByteArray("\x89PNG\r\n\x1a\n\0\0\0\rIHDR", 16), {}, {u"3:файл двоичный,"_s}},
        PlaylistCase{"empty_file", "\xEF\xBB\xBF \r\n\n", {}, {u"1:файл пуст"_s}},
        PlaylistCase{"comments_only", "#EXTM3U\n# nothing here\n", {}, {u"1:в списке"_s}},
        PlaylistCase{"a_web_page_is_no_list",
                     "\n  <!DOCTYPE html>\n<html><body>,</body></html>\n",
                     {},
                     {u"1:это не"_s}},
        PlaylistCase{"json_is_no_list", "[{\"url\": \"http://a.example/\"}]\n", {}, {u"1:это не"_s}},
        PlaylistCase{"prose_is_no_list", "Hello, world\nthis is, sadly, prose\n", {}, {u"1:это не"_s}},
        PlaylistCase{"a_note_is_no_list", "Read me first\n\nNothing here\n", {}, {u"1:это не"_s}}),
    [](const testing::TestParamInfo<PlaylistCase>& info) { return std::string(info.param.name); });

TEST(PlaylistReader, ResolvesRelativeEntriesAgainstTheAddressTheListCameFrom) {
    const Read got =
        readOf("#EXTM3U\n#EXTINF:-1,Рядом\nlive/1.m3u8\n#EXTINF:-1,От корня\n/2.m3u8|Referer=http://s/\n"
               "#EXTINF:-1,Выше\n../3.ts\nhttp://other.example/4\nC:\\tv\\5.ts\n",
               QUrl(u"https://lists.example/tv/all.m3u"_s));
    EXPECT_EQ(got.entries, (QStringList{u"Рядом=https://lists.example/tv/live/1.m3u8@3"_s,
                                        u"От корня=https://lists.example/2.m3u8@5 [http://s/|]"_s,
                                        u"Выше=https://lists.example/3.ts@7"_s,
                                        u"http://other.example/4=http://other.example/4@8"_s}));
    // A Windows path is refused even with a base, and its message starts by quoting it.
    EXPECT_EQ(got.errors, QStringList{u"9:«C:\\tv\\5.ts» —"_s});
}

TEST(PlaylistReader, AcceptsOnlyAbsoluteAddressesWithSchemeAndHost) {
    // Scheme and host are required; a non-ASCII host and path are accepted.
    for (const QString& good :
         {u"http://a.example/x"_s, u"https://a.example:8443/x?y=1#z"_s, u"rtmp://a.example/live"_s,
          u"mms://a.example/s"_s, u"http://радио.рф/поток"_s})
        EXPECT_TRUE(PlaylistReader::isPlayableAddress(good)) << good.toStdString();
    // Refused: empty, no scheme, a bare path, an empty host, file, whitespace inside, mailto with
    // no host, and schemes outside the stream list such as ftp and javascript.
    for (const QString& bad :
         {u""_s, u"a.example/x"_s, u"/abs/path.mp3"_s, u"http:///x"_s, u"file:///etc/passwd"_s,
          u"http://a.example/x y"_s, u"http://a.example/\tx"_s, u"mailto:a@b.example"_s,
          u"ftp://a.example/x.mp3"_s, u"javascript://a.example/%0Aalert(1)"_s})
        EXPECT_FALSE(PlaylistReader::isPlayableAddress(bad)) << bad.toStdString();
}

} // namespace

TEST(PlaylistReader, KeepsWhatAListSaysOfEachChannelsArchive) {
    // "mode|source|days|correction|shift" of each entry: the channel's own attributes, else the
    // header's; the days as Kodi's IPTV client takes them.
    const auto archives = [](const QByteArray& bytes) {
        // Renders each entry's catchup mode, source, days, correction and shift as one pipe-joined
        // string.
        QStringList out;
        for (const PlaylistEntry& e : PlaylistReader::read(bytes).entries)
            out << u"%1|%2|%3|%4|%5"_s.arg(e.channel.catchup, e.channel.catchupSource)
                       .arg(e.channel.catchupDays)
                       .arg(e.channel.catchupCorrection)
                       .arg(e.channel.guideShift);
        return out;
    };
    // The #EXTM3U line's values fill in what an entry leaves out: Header takes them all; Own keeps
    // its own mode (lowered to xc), days, correction and shift but takes the header's source;
    // Alias reads catchup-type as the mode and keeps its own source.
    EXPECT_EQ(
        archives(
            "#EXTM3U catchup=\"flussonic\" catchup-days=\"3\" catchup-source=\"?arc={utc}\" "
            "catchup-correction=\"-1\"\n"
            "#EXTINF:-1 tvg-id=\"a\",Header\nhttp://tv.example/a/index.m3u8\n"
            "#EXTINF:-1 catchup=\"XC\" catchup-days=\"7\" catchup-correction=\"2.5\" tvg-shift=\"-3\",Own\n"
            "http://tv.example/b\n"
            "#EXTINF:-1 catchup-type=\"append\" catchup-source=\"&x={utc}\",Alias\nhttp://tv.example/c\n"),
        (QStringList{u"flussonic|?arc={utc}|3|-1|0"_s, u"xc|?arc={utc}|7|2.5|-3"_s,
                     u"append|&x={utc}|3|-1|0"_s}));
    // Here the header gives only days: timeshift and tvg-rec set shift mode with their own days,
    // vod expects -1, shift with no days expects 5 rather than the header's 9, and an entry with
    // no archive attribute stays empty with zeros.
    EXPECT_EQ(
        archives("#EXTM3U catchup-days=\"9\"\n#EXTINF:-1 timeshift=\"4\",Old\nhttp://tv.example/d\n"
                 "#EXTINF:-1 tvg-rec=\"2\",Rec\nhttp://tv.example/e\n#EXTINF:-1 "
                 "catchup=\"vod\",Vod\nhttp://tv.example/f\n"
                 "#EXTINF:-1 "
                 "catchup=\"shift\",Default\nhttp://tv.example/g\n#EXTINF:-1,None\nhttp://tv.example/h\n"),
        (QStringList{u"shift||4|0|0"_s, u"shift||2|0|0"_s, u"vod||-1|0|0"_s, u"shift||5|0|0"_s,
                     u"||0|0|0"_s}));
}
