/*
 * Exercises PlayCommand against recording ports: FakePageSource serves pages by address and logs
 * requests and redirects, FakeBrowserView logs navigation targets and the rows it is told about,
 * and FakeDialogs logs shown messages. Each play method builds or fetches player markup, keeps it
 * in a text holder, and writes it through PlayerPage to main.html in a temporary directory before
 * navigating the view there. The tests check the file bytes, both holders, the view's rows and
 * targets, and that any failure ends in the one connection-error message without undoing what an
 * earlier play left behind.
 */
#include "player/PlayCommand.h"
#include "player/PageFile.h"
#include "player/PlayerPage.h"
#include "support/FakePorts.h"

#include <QTemporaryDir>
#include <gtest/gtest.h>

using namespace Qt::StringLiterals;

namespace {
const QString connectionMessage = u"message: Произошла ошибка подключения!"_s;
}

class PlayCommandTest : public ::testing::Test {
protected:
    // Members initialise in declaration order, so dir and view must come before page, and source,
    // page and dialogs before play, which are built from them.
    QTemporaryDir dir;
    FakeBrowserView view;
    FakeDialogs dialogs;
    FakePageSource source;
    PlayerPage page{dir.path(), view};
    PlayCommand play{source, page, dialogs};
    const QString mainHtml = dir.filePath(u"main.html"_s);
};

TEST_F(PlayCommandTest, VideoShowsFirstObjectOfDownloadedPage) {
    const QString address = u"http://127.0.0.1/video/1"_s;
    // The closing tag before the first object start plays no part: the cut runs from just after
    // the first `<object id="` to the next `</object>`, so v2 is never reached.
    source.pages[address] = u"<p>head</object>\n<object id=\"v1\" data=\"ссылка\">\n<param/>"
                            u"</object>tail</object><object id=\"v2\"></object>"_s;

    play.playVideo(address);

    EXPECT_EQ(source.requests, QStringList{address});
    // The cut text is v1" data="ссылка">\n<param/>, and the holder turns its \n into \r\n; the
    // page then wraps it back between `<object id="` and `</object>` inside the centred div.
    EXPECT_EQ(play.videoPlayerMarkup().text(), u"v1\" data=\"ссылка\">\r\n<param/>"_s);
    EXPECT_EQ(play.videoPageHtml().text(),
              u"<HTML><BODY><div align=\"center\"><object id=\"v1\" data=\"ссылка\">\r\n"
              u"<param/></object></div></BODY></HTML>"_s);
    // The file's text equals the page holder, so what is shown is exactly what is held.
    EXPECT_EQ(pageText(mainHtml), play.videoPageHtml().text());
    // There is one navigation, and it goes to main.html rather than to the video's address.
    EXPECT_EQ(view.targets, QStringList{mainHtml});
    // A video's address is no station's: nothing of it is opened ahead of the page.
    ASSERT_EQ(view.rows.size(), 1);
    EXPECT_EQ(view.rows[0], std::pair(address, BrowserView::RowKind::Item));
    EXPECT_TRUE(dialogs.shown.isEmpty());
}

TEST_F(PlayCommandTest, AVideoRowThatIsAMediaFilePlaysItWithoutAPage) {
    // The extension's case does not matter (.MKV), a query after it does not hide it, and a
    // playlist (.m3u8) counts too; each goes straight into a video tag.
    for (const QString& address :
         {u"http://p.example:8080/movie/u/p%40ss/301.MKV"_s,
          u"https://cdn.example/a/clip.mp4?token=\"x\"&b=<1>"_s, u"http://cdn.example/live.m3u8"_s}) {
        play.playVideo(address);
        EXPECT_TRUE(source.requests.isEmpty()) << address.toStdString();
        // The address is HTML-escaped, so the quotes and angle brackets of the second one stay
        // inside src.
        EXPECT_EQ(play.videoPlayerMarkup().text(),
                  u"<video controls autoplay src=\"%1\"></video>"_s.arg(address.toHtmlEscaped()));
        EXPECT_EQ(view.rows.last(), std::pair(address, BrowserView::RowKind::Item));
    }
    // A page whose address merely mentions a file is a page.
    source.pages[u"http://127.0.0.1/watch?v=a.mp4"_s] = u"<object id=\"p\"></object>"_s;
    // Here the .mp4 sits in the query, not the path, so the page is downloaded.
    play.playVideo(u"http://127.0.0.1/watch?v=a.mp4"_s);
    EXPECT_EQ(source.requests.size(), 1);
    EXPECT_TRUE(dialogs.shown.isEmpty());
}

TEST_F(PlayCommandTest, FailedDownloadLeavesPageViewAndHoldersAlone) {
    const QString good = u"http://127.0.0.1/good"_s;
    source.pages[good] = u"<object id=\"ok\"></object>"_s;
    play.playVideo(good);
    // These are snapshots after a good play; the failure must leave the file, both holders and the
    // view's targets exactly as they were.
    const QByteArray fileBefore = pageBytes(mainHtml);
    const QString memo1Before = play.videoPageHtml().text();
    const QString memo2Before = play.videoPlayerMarkup().text();

    play.playVideo(u"http://127.0.0.1/missing"_s);

    // The source has no page for this address, which counts as a failed download and gives one
    // connection message.
    EXPECT_EQ(dialogs.shown, QStringList{connectionMessage});
    EXPECT_EQ(pageBytes(mainHtml), fileBefore);
    EXPECT_EQ(view.targets, QStringList{mainHtml});
    EXPECT_EQ(play.videoPageHtml().text(), memo1Before);
    EXPECT_EQ(play.videoPlayerMarkup().text(), memo2Before);
}

TEST_F(PlayCommandTest, VideoPageWithoutMarkersShowsEmptyObject) {
    const QString address = u"http://127.0.0.1/plain"_s;
    source.pages[address] = u"<html>no player here</html>"_s;
    play.playVideo(address);
    // With no start marker the cut is empty, so the template's own `<object id="` and `</object>`
    // meet with nothing between them.
    EXPECT_EQ(pageBytes(mainHtml),
              "<HTML><BODY><div align=\"center\"><object id=\"</object></div></BODY></HTML>");
    EXPECT_TRUE(dialogs.shown.isEmpty());
}

TEST_F(PlayCommandTest, PageWithObjectKeepsItEvenWhenItNamesOtherPlayers) {
    const QString address = u"http://127.0.0.1/video/2"_s;
    source.pages[address] = u"<link rel=\"alternate\" type=\"application/json+oembed\" href=\"/o\">"
                            u"<meta property=\"og:video\" content=\"/e\"><object id=\"v\"></object>"_s;
    play.playVideo(address);
    // An object on the page wins: the oEmbed link and og:video meta are not followed, so only one
    // request is made.
    EXPECT_EQ(source.requests, QStringList{address});
    EXPECT_EQ(pageBytes(mainHtml),
              "<HTML><BODY><div align=\"center\"><object id=\"v\"></object></div></BODY></HTML>");
}

TEST_F(PlayCommandTest, PageWithoutObjectPlaysItsOEmbedPlayerFromTheRedirectedAddress) {
    const QString address = u"http://127.0.0.1/old/film"_s;
    // The relative oEmbed href is resolved against where the page ended up, not against the
    // address that was asked for.
    source.redirects[address] = u"http://127.0.0.1:8080/new/film?id=3"_s;
    source.pages[address] = u"<html><head><link rel=\"alternate\" type=\"application/json+oembed\" "
                            u"href=\"oembed?id=3&amp;format=json\"></head><body>Фильм</body></html>"_s;
    const QString endpoint = u"http://127.0.0.1:8080/new/oembed?id=3&format=json"_s;
    source.pages[endpoint] =
        u"{\"type\":\"video\",\"title\":\"x\","
        u"\"html\":\"<iframe src=\\\"http://127.0.0.1:8080/embed/3\\\">\\n</iframe>\"}"_s;

    play.playVideo(address);

    EXPECT_EQ(source.requests, QStringList({address, endpoint}));
    // The JSON html field is unescaped, and its \n becomes \r\n in the holder, as it does with a
    // cut object.
    EXPECT_EQ(play.videoPlayerMarkup().text(),
              u"<iframe src=\"http://127.0.0.1:8080/embed/3\">\r\n</iframe>"_s);
    EXPECT_EQ(pageBytes(mainHtml),
              "<HTML><BODY><div align=\"center\"><iframe src=\"http://127.0.0.1:8080/embed/3\">"
              "\r\n</iframe></div></BODY></HTML>");
    EXPECT_EQ(pageText(mainHtml), play.videoPageHtml().text());
    EXPECT_EQ(view.targets, QStringList{mainHtml});
    EXPECT_TRUE(dialogs.shown.isEmpty());
}

TEST_F(PlayCommandTest, TvFragmentIsWrittenExactlyAsHeld) {
    // A TV fragment skips the line-break conversion: its lone \n and \r reach the file untouched,
    // and the Cyrillic word is written one byte per letter.
    play.playTv(u"<embed src=\"a\">\n<b>Канал</b>\r"_s);
    EXPECT_EQ(pageBytes(mainHtml), "<embed src=\"a\">\n<b>\xCA\xE0\xED\xE0\xEB</b>\r");
    EXPECT_EQ(view.targets, QStringList{mainHtml});
    EXPECT_TRUE(source.requests.isEmpty());
    ASSERT_EQ(view.rows.size(), 1);
    EXPECT_EQ(view.rows[0].second, BrowserView::RowKind::Item);

    // An empty fragment still writes an empty file and navigates again.
    play.playTv(u""_s);
    EXPECT_EQ(pageBytes(mainHtml), QByteArray());
    EXPECT_EQ(view.targets.size(), 2);
}

TEST_F(PlayCommandTest, AnArchivePlaysAsItsChannelsRow) {
    // The page plays the archive; the view reads for the channel's row, with its kept headers.
    const QString row = u"<video controls autoplay src=\"http://tv.example/ch.m3u8\"></video>"_s;
    // The hook receives the row's text and returns what the view is told; the MediaKind argument
    // is ignored here.
    play.setPlayedRow(
        [](MediaKind, const QString& text) -> QString { return text + u" (with its headers)"_s; });
    // The archive address, with its query ampersands and quotes, goes into src HTML-escaped, while
    // the view gets the channel's row and not that address.
    play.playArchive(u"Канал"_s, row, u"http://tv.example/ch.m3u8?utc=1&lutc=2&a=\"b\""_s);
    EXPECT_TRUE(dialogs.shown.isEmpty()) << dialogs.shown.join(u'\n').toStdString();
    EXPECT_EQ(pageBytes(mainHtml),
              "<video controls autoplay "
              "src=\"http://tv.example/ch.m3u8?utc=1&amp;lutc=2&amp;a=&quot;b&quot;\"></video>");
    ASSERT_EQ(view.rows.size(), 1);
    EXPECT_EQ(view.rows[0], std::pair(QString(row + u" (with its headers)"_s), BrowserView::RowKind::Item));
}

TEST_F(PlayCommandTest, RadioGoesThroughItsHolder) {
    // The holder turns the name's \n into \r\n before the page is built, so the expected page is
    // made from the converted name.
    play.playRadio(u"mms://127.0.0.1/a"_s, u"Станция\nдва"_s);
    EXPECT_EQ(play.radioPageHtml().text(),
              PlayerPage::radioPage(u"mms://127.0.0.1/a"_s, u"Станция\r\nдва"_s));
    EXPECT_EQ(pageText(mainHtml), play.radioPageHtml().text());
    // The view is told the row is a station's, which it may open while the page loads.
    ASSERT_EQ(view.rows.size(), 1);
    EXPECT_EQ(view.rows[0], std::pair(u"mms://127.0.0.1/a"_s, BrowserView::RowKind::Station));

    // An empty address and name still write a page and navigate.
    play.playRadio(u""_s, u""_s);
    EXPECT_EQ(pageText(mainHtml), PlayerPage::radioPage(u""_s, u""_s));
    EXPECT_EQ(view.targets.size(), 2);
    EXPECT_TRUE(source.requests.isEmpty());
    EXPECT_TRUE(dialogs.shown.isEmpty());
}

TEST(PlayCommandFailures, WriteOrShowFailureGivesConnectionMessage) {
    QTemporaryDir dir;
    FakeBrowserView view;
    FakeDialogs dialogs;
    FakePageSource source;

    // The missing subdirectory makes the write fail, so the view is never navigated.
    PlayerPage unwritable(dir.filePath(u"missing"_s), view);
    PlayCommand play(source, unwritable, dialogs);
    play.playRadio(u"a"_s, u"b"_s);
    EXPECT_EQ(dialogs.shown, QStringList{connectionMessage});
    EXPECT_TRUE(view.targets.isEmpty());
    // The holder already holds the new page.
    EXPECT_EQ(play.radioPageHtml().text(), PlayerPage::radioPage(u"a"_s, u"b"_s));

    PlayerPage page(dir.path(), view);
    PlayCommand refused(source, page, dialogs);
    // A refusing view fails after the write: the file holds the fragment, yet the message is shown
    // a second time.
    view.refuse = true;
    refused.playTv(u"tv"_s);
    EXPECT_EQ(dialogs.shown, QStringList({connectionMessage, connectionMessage}));
    EXPECT_EQ(pageBytes(page.path()), "tv");
}
