/*
 * Checks what WebEngineBrowserView lets pages do. It reads an undeclared windows-1251 page, keeps
 * local files out of reach, asks sites for Russian, and shows the engine's own pages in Russian.
 * Links that leave the page reach the FakeShell only for web addresses the user clicked. A program
 * link is passed to setOnProgramLink only when the user clicks it on a page from showGenerated.
 * Each test loads through loadAndWait and reads the page with evaluate, which run the page's
 * script and return its value.
 */
#include "player/ui/WebEngineBrowserView.h"
#include "net/PageFetcher.h"
#include "support/FakePorts.h"
#include "support/LoopbackHttpServer.h"
#include "support/PageScript.h"

#include <QDesktopServices>
#include <QDir>
#include <QFile>
#include <QRegularExpression>
#include <QScopeGuard>
#include <QTcpServer>
#include <QTemporaryDir>
#include <QTest>
#include <QWebEngineSettings>
#include <gtest/gtest.h>

using namespace Qt::StringLiterals;

namespace {

QVariant evaluate(QWebEngineView& view, const QString& script) {
    return evaluate(*view.page(), script);
}

// Connects before navigating so that a load finishing at once is still seen. Returns false if no
// load ends within twenty seconds.
bool loadAndWait(WebEngineBrowserView& view, const QString& target) {
    bool finished = false;
    QObject::connect(view.page(), &QWebEnginePage::loadFinished, &view, [&] { finished = true; });
    view.navigate(target);
    return QTest::qWaitFor([&] { return finished; }, 20000);
}

} // namespace

TEST(WebEngineBrowserView, ShowsFilesAndAddressesReadsWindows1251AndKeepsLocalFilesPrivate) {
    FakeShell shell;
    WebEngineBrowserView view(shell);
    QTemporaryDir dir;
    QFile secret(dir.filePath(u"secret.txt"_s));
    ASSERT_TRUE(secret.open(QIODevice::WriteOnly));
    secret.write("private");
    secret.close();
    QFile page(dir.filePath(u"main.html"_s));
    ASSERT_TRUE(page.open(QIODevice::WriteOnly));
    // "Привет" in windows-1251, no charset declared; then a try to read a neighbouring file.
    page.write("<html><body><p id=\"t\">\xcf\xf0\xe8\xe2\xe5\xf2</p><script>var r = 'unread';"
               "try { var x = new XMLHttpRequest(); x.open('GET', 'secret.txt', false); x.send();"
               " r = x.responseText; } catch (e) { r = 'refused'; }</script></body></html>");
    page.close();

    ASSERT_TRUE(loadAndWait(view, page.fileName()));
    EXPECT_EQ(view.url(), QUrl::fromLocalFile(page.fileName()));
    EXPECT_EQ(evaluate(view, u"document.getElementById('t').textContent"_s).toString(), u"Привет"_s);
    // The script either read nothing or was refused. Either way the neighbouring file's text must
    // not reach the page.
    EXPECT_NE(evaluate(view, u"r"_s).toString(), u"private"_s);
    EXPECT_FALSE(view.settings()->testAttribute(QWebEngineSettings::LocalContentCanAccessFileUrls));
    EXPECT_TRUE(view.settings()->testAttribute(QWebEngineSettings::LocalContentCanAccessRemoteUrls));

    LoopbackHttpServer server;
    server.route("/page", "<html><body>remote</body></html>");
    ASSERT_TRUE(loadAndWait(view, server.url(u"/page"_s)));
    EXPECT_EQ(view.url(), QUrl(server.url(u"/page"_s)));
    // A navigation to about:blank is checked through url() alone, because the page may not signal
    // a finished load for it.
    view.navigate(u"about:blank"_s);
    EXPECT_TRUE(QTest::qWaitFor([&] { return view.url() == QUrl(u"about:blank"_s); }, 20000));
}

// Sites hear that the user reads Russian, and the engine's own pages speak it; the program's
// own downloads still ask with exactly the head they always had.
TEST(WebEngineBrowserView, AsksSitesForRussianAndShowsItsOwnPagesInRussian) {
    FakeShell shell;
    WebEngineBrowserView view(shell);
    LoopbackHttpServer server;
    server.route("/page", "<html><body>remote</body></html>");
    ASSERT_TRUE(loadAndWait(view, server.url(u"/page"_s)));
    QByteArray asked;
    for (const QByteArray& request : server.requests())
        if (request.startsWith("GET /page "))
            asked = request;
    // The header is checked on the request the engine itself made for the page, not on requests
    // from other tests in this file.
    EXPECT_TRUE(asked.contains("\r\nAccept-Language: ru-RU,ru;q=0.9,en;q=0.8\r\n")) << asked.toStdString();

    // The engine's error page for a port where nothing listens.
    quint16 closed = 0;
    {
        // The listener closes at the end of this block, so the port it was given has nothing
        // listening when the view asks for it.
        QTcpServer listener;
        listener.listen(QHostAddress::LocalHost);
        closed = listener.serverPort();
    }
    loadAndWait(view, u"http://127.0.0.1:%1/"_s.arg(closed));
    QString text;
    EXPECT_TRUE(QTest::qWaitFor(
        [&] {
            text = evaluate(view, u"document.body ? document.body.innerText : ''"_s).toString();
            return text.contains(u"ERR_CONNECTION_REFUSED"_s);
        },
        20000))
        << text.toStdString();
    // Four Cyrillic letters in a row show that the error text is in Russian and not only the error
    // code.
    EXPECT_TRUE(text.contains(QRegularExpression(u"[А-Яа-яЁё]{4}"_s))) << text.toStdString();
    EXPECT_EQ(evaluate(view, u"document.documentElement.lang"_s).toString(), u"ru"_s);

    PageFetcher fetcher;
    EXPECT_EQ(fetcher.get(server.url(u"/page"_s)), u"<html><body>remote</body></html>"_s);
    // PageFetcher's request is compared whole. Accept-Language or any other header added by the
    // view's settings would make it differ.
    EXPECT_EQ(server.requests().last(), "GET /page HTTP/1.1\r\nContent-Type: text/html\r\nHost: 127.0.0.1:" +
                                            QByteArray::number(server.port()) +
                                            "\r\nAccept: text/html, */*\r\nAccept-Encoding: identity\r\n"
                                            "User-Agent: Mozilla/3.0 (compatible; Indy Library)\r\n\r\n");
}

// What a page would hand to the desktop by itself: a scheme the engine does not know.
class DesktopHandler : public QObject {
    Q_OBJECT
public:
    QList<QUrl> urls;
public slots:
    // Collects every URL the desktop services hand to this object. It stays empty unless a page
    // gets the custom scheme past the view.
    void open(const QUrl& url) { urls << url; }
};

// Pop-ups reach the user's browser only as web pages the user clicked for; a page's own
// window.open, a file link and a custom scheme go nowhere, without a word.
TEST(WebEngineBrowserView, OnlyTheUsersClicksOpenWebPagesInTheirBrowser) {
    DesktopHandler desktop;
    // Registers the kvtest scheme with the desktop services for this test only. The guard
    // unregisters it even when an assertion returns early.
    QDesktopServices::setUrlHandler(u"kvtest"_s, &desktop, "open");
    const auto unregister = qScopeGuard([] { QDesktopServices::unsetUrlHandler(u"kvtest"_s); });
    LoopbackHttpServer server;
    const QByteArray next = server.url(u"/next"_s).toUtf8();
    // Builds a 90-pixel link box at the given left offset, so the clicks below can hit the middle
    // of each box at left + 45.
    const auto box = [](const char* id, int left, const QByteArray& href, const char* target) -> QByteArray {
        return "<a id=\"" + QByteArray(id) + "\" href=\"" + href + "\" target=\"" + target +
               "\" style=\"position:absolute;top:0;width:90px;height:90px;left:" + QByteArray::number(left) +
               "px\">" + id + "</a>";
    };
    server.route("/popups", "<html><body>" + box("web", 0, next, "_blank") +
                                box("file", 100, "file:///etc/hostname", "_blank") +
                                box("custom", 200, "kvtest://x", "_self") +
                                box("customWindow", 300, "kvtest://y", "_blank") + "<script>window.open('" +
                                next + "?auto');</script></body></html>");
    FakeShell shell;
    WebEngineBrowserView view(shell);
    view.resize(400, 200);
    view.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&view));
    ASSERT_TRUE(loadAndWait(view, server.url(u"/popups"_s)));
    // A second window.open issued from injected script. Like the page's own, it is not a user's
    // click and must not reach the shell.
    evaluate(view, u"window.open('"_s + QString::fromUtf8(next) + u"?script'); 1"_s);

    QWidget* content = view.focusProxy();
    ASSERT_NE(content, nullptr);
    // The clicks go from left to right in the order file, custom window, web, custom. The _self
    // custom link comes last because following it would leave the page.
    for (const int left : {100, 300, 0, 200}) // the last one leaves the page
        QTest::mouseClick(content, Qt::LeftButton, {}, QPoint(left + 45, 45));
    EXPECT_TRUE(QTest::qWaitFor([&] { return !shell.opened.isEmpty(); }, 20000));
    // The wait for the first opened URL can end early. The extra half second gives any wrongly
    // allowed pop-up time to arrive before the lists are compared.
    QTest::qWait(500); // anything else would have come by now
    // Of the four clicks and two scripted opens, only the clicked web link with target _blank may
    // open.
    EXPECT_EQ(shell.opened, QStringList{QString::fromUtf8(next)});
    EXPECT_TRUE(desktop.urls.isEmpty());
}

// A page the program made links to the program; the same link on a web page, or followed by
// the page's script, reaches nothing.
TEST(WebEngineBrowserView, OnlyTheUsersClickOnTheProgramsOwnPageReachesTheProgram) {
    // A link under the program's own base. The part after the base, archive/42, is what the
    // handler is expected to receive.
    const QString link = BrowserView::programLinkBase + u"archive/42"_s;
    const QByteArray box = "<a id=\"l\" href=\"" + link.toUtf8() +
                           "\" style=\"position:absolute;top:0;left:0;width:90px;height:90px\">l</a>";
    LoopbackHttpServer server;
    // The page clicks the link from its own script as soon as it loads. Because the page is a web
    // page, neither that click nor the user's may reach the handler.
    server.route("/links", "<html><body>" + box +
                               "<script>document.getElementById('l').click()</script></body></html>");
    FakeShell shell;
    WebEngineBrowserView view(shell);
    QStringList reached;
    view.setOnProgramLink([&](const QString& what) { reached << what; });
    view.resize(400, 200);
    view.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&view));
    ASSERT_TRUE(loadAndWait(view, server.url(u"/links"_s)));
    // A refused navigation ends its load as failed: by then the link was judged.
    int ended = 0;
    // A refused navigation still ends its load, so counting loadFinished shows when the click has
    // been judged without waiting a fixed time.
    const auto counting =
        QObject::connect(view.page(), &QWebEnginePage::loadFinished, &view, [&] { ++ended; });
    QTest::mouseClick(view.focusProxy(), Qt::LeftButton, {}, QPoint(45, 45));
    ASSERT_TRUE(QTest::qWaitFor([&] { return ended > 0; }, 10000));
    QObject::disconnect(counting);
    // Lets any queued handler call run before the list is checked.
    QCoreApplication::processEvents();
    EXPECT_TRUE(reached.isEmpty());

    bool loaded = false;
    QObject::connect(view.page(), &QWebEnginePage::loadFinished, &view, [&] { loaded = true; });
    // The same link on a page from showGenerated is the program's own, so a real click on it must
    // reach the handler.
    view.showGenerated(u"<html><body>"_s + QString::fromUtf8(box) + u"</body></html>"_s);
    ASSERT_TRUE(QTest::qWaitFor([&] { return loaded; }, 20000));
    QTest::mouseClick(view.focusProxy(), Qt::LeftButton, {}, QPoint(45, 45));
    EXPECT_TRUE(QTest::qWaitFor([&] { return !reached.isEmpty(); }, 10000));
    EXPECT_EQ(reached, QStringList{u"archive/42"_s});
    // The view stays on about:blank, the URL the generated page is shown under, so the link was
    // handled without navigating and without opening anything in the shell.
    EXPECT_EQ(view.url(), QUrl(u"about:blank"_s)); // the link went nowhere
    EXPECT_TRUE(shell.opened.isEmpty());
}

#include "WebEngineBrowserViewTest.moc"
