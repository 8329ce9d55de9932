/*
 * Tests StationHttp against literal bytes: readHead turns a reply head into an AnswerHead, or
 * returns nothing until the blank line ending it has come, and request builds the GET text for a
 * station or a proxy. The table runs each case through readHead and compares status, body offset,
 * length and redirect verdict.
 */
#include "radio/StationHttp.h"
#include "support/QtPrinters.h"

#include <gtest/gtest.h>

using namespace Qt::StringLiterals;

namespace {

TEST(StationHttp, ReadsTheHeadsOfOldAndNewServers) {
    // One row of the table. Fields after complete are checked only when a head was found, and
    // their defaults (unknown, status 0, length -1, no redirect) are what most rows expect.
    struct Case {
        const char* name;
        QByteArray bytes;
        bool complete;
        bool known = false;
        int status = 0;
        qsizetype bodyAt = 0;
        qint64 length = -1;
        bool redirect = false;
    };
    // bodyAt is the index just past the blank line: the 12-byte status line, the 19-byte metaint
    // line and 2 more give 33, where AUDIO starts. A negative Content-Length and a 302 without
    // Location keep the defaults.
    const Case cases[] = {
        {"icy", "ICY 200 OK\r\nicy-metaint: 8192\r\n\r\nAUDIO", true, true, 200, 33},
        {"http_with_length", "HTTP/1.1 200 OK\r\nContent-Length: 12\r\n\r\n", true, true, 200, 39, 12},
        {"lines_ended_by_lf_alone", "ICY 200 OK\nicy-name: A\n\nAUDIO", true, true, 200, 24},
        // The first empty line ends the head, though the audio after it holds CR LF CR LF.
        {"lf_alone_then_audio_with_crlf_crlf", "ICY 200 OK\nicy-metaint: 8\n\nAUDIO\r\n\r\nMORE", true, true,
         200, 27},
        {"redirect", "HTTP/1.0 302 Found\r\nLocation: /b\r\n\r\n", true, true, 302, 36, -1, true},
        {"redirect_naming_nothing", "HTTP/1.0 302 Found\r\n\r\n", true, true, 302, 22},
        {"length_no_number", "HTTP/1.0 200 OK\r\nContent-Length: -5\r\n\r\n", true, true, 200, 39},
        {"unknown_status_line", "SOURCE 200 OK\r\n\r\n", true, false, 0, 17},
        {"not_yet_whole", "ICY 200 OK\r\nicy-name: A\r\n", false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const std::optional<StationHttp::AnswerHead> head = StationHttp::readHead(c.bytes);
        ASSERT_EQ(head.has_value(), c.complete);
        // An incomplete head has nothing more to compare.
        if (!head)
            continue;
        EXPECT_EQ(head->known, c.known);
        EXPECT_EQ(head->status, c.status);
        EXPECT_EQ(head->bodyAt, c.bodyAt);
        EXPECT_EQ(head->length(), c.length);
        EXPECT_EQ(head->isRedirect(), c.redirect);
    }
    // Names in any case, values trimmed, the first of a name kept.
    const std::optional<StationHttp::AnswerHead> head =
        StationHttp::readHead("ICY 200 OK\r\nIcy-MetaInt:  16000 \r\nicy-metaint: 1\r\n\r\n");
    ASSERT_TRUE(head);
    EXPECT_EQ(head->fields.value("icy-metaint"), "16000");
}

TEST(StationHttp, AsksWithTheRowsHeadersOnlyAtTheRowsOwnHost) {
    const RowStream row =
        RowStream::of(u"http://radio.example:8000/live|User-Agent=VLC&Referer=http://s.example/"_s);
    // true marks the row's own host, so the row's headers and Icy-MetaData go out, and the query
    // stays in the path.
    const QByteArray own = StationHttp::request(QUrl(u"http://radio.example:8000/live?a=1"_s), row, true);
    EXPECT_EQ(own,
              "GET /live?a=1 HTTP/1.0\r\nHost: radio.example:8000\r\nUser-Agent: VLC\r\n"
              "Referer: http://s.example/\r\nAccept: */*\r\nIcy-MetaData: 1\r\nConnection: close\r\n\r\n");
    // For another host, the default User-Agent replaces the row's, and neither the Referer nor the
    // metadata request is sent.
    const QByteArray other = StationHttp::request(QUrl(u"https://cdn.example"_s), row, false);
    EXPECT_TRUE(other.startsWith("GET / HTTP/1.0\r\nHost: cdn.example\r\nUser-Agent: Kvelto/"))
        << other.toStdString();
    EXPECT_FALSE(other.contains("Referer")) << other.toStdString();
    EXPECT_FALSE(other.contains("Icy-MetaData")) << other.toStdString();
    // Of an HTTP proxy, a plain-http station is asked by its whole address.
    const QByteArray proxied = StationHttp::request(QUrl(u"http://radio.example:8000/live?a=1"_s), {}, false,
                                                    StationHttp::Target::Absolute, u"me"_s, u"secret"_s);
    // Target::Absolute puts the whole address in the request line. The user and password become
    // Basic proxy credentials right after Host.
    EXPECT_TRUE(
        proxied.startsWith("GET http://radio.example:8000/live?a=1 HTTP/1.0\r\nHost: radio.example:8000\r\n"
                           "Proxy-Authorization: Basic bWU6c2VjcmV0\r\n"))
        << proxied.toStdString();
}

} // namespace
