/*
 * Drives StartPage through start(), showWaitingPage() and tick() against a FakeBrowserView that
 * records every navigation target and can be told to refuse. start() arms the one-second timer
 * with a count of two. Each tick lowers the count, and the tick that reaches zero stops the timer
 * and blanks the player with about:blank. A refused navigation is reported once through the failed
 * signal and leaves the timer stopped. The last test checks FixedPages, whose player page reports
 * a refusal in a dialog while the guide's refusal is thrown.
 */
#include "player/StartPage.h"
#include "base/Failure.h"
#include "player/FixedPages.h"
#include "support/FakePorts.h"

#include <QSignalSpy>
#include <gtest/gtest.h>

using namespace Qt::StringLiterals;

TEST(StartPage, BlanksThePlayerAtTheSecondTick) {
    FakeBrowserView view;
    const Site site = Site::onServer(u"http://127.0.0.1:9"_s);
    StartPage start(view, site);
    QSignalSpy failures(&start, &StartPage::failed);

    // Before start() the timer already has its object name and interval, but it is idle and the
    // counter is zero.
    EXPECT_EQ(start.timer().objectName(), u"Timer1"_s);
    EXPECT_EQ(start.timer().interval(), 1000);
    EXPECT_FALSE(start.timer().isActive());
    EXPECT_EQ(start.counter(), 0);

    start.start();
    start.showWaitingPage();
    // With a site on a server, the waiting page is that server's popup.php. It is shown at once,
    // not on a tick.
    EXPECT_EQ(view.targets, QStringList{u"http://127.0.0.1:9/popup.php"_s});
    EXPECT_EQ(start.counter(), 2);
    EXPECT_TRUE(start.timer().isActive());

    start.tick();
    EXPECT_EQ(start.counter(), 1);
    EXPECT_TRUE(start.timer().isActive());
    EXPECT_EQ(view.targets.size(), 1);

    // The blanking does not depend on what the view showed in between, so main.html is followed by
    // about:blank as the third target.
    view.targets << u"main.html"_s; // something played before the second tick
    start.tick();
    EXPECT_EQ(start.counter(), 0);
    EXPECT_FALSE(start.timer().isActive());
    EXPECT_EQ(view.targets.last(), u"about:blank"_s);
    EXPECT_EQ(view.targets.size(), 3);
    EXPECT_EQ(failures.count(), 0);
}

TEST(StartPage, RefusedBlankingIsReportedOnceWithTimerStopped) {
    FakeBrowserView view;
    StartPage start(view, Site());
    QSignalSpy failures(&start, &StartPage::failed);
    start.start();
    // Only the second navigation is refused. The first tick passes, and the blanking fails with
    // the view's own message.
    start.tick();
    view.refuse = true;
    start.tick();
    ASSERT_EQ(failures.count(), 1);
    EXPECT_EQ(failures.at(0).at(0).toString(), u"navigation refused"_s);
    EXPECT_FALSE(start.timer().isActive());
    EXPECT_EQ(start.counter(), 0);
}

TEST(StartPage, AWaitingPageComesOnceAndAlwaysBeforeTheBlanking) {
    FakeBrowserView view;
    StartPage start(view, Site::onServer(u"http://127.0.0.1:9"_s));
    start.start();
    EXPECT_TRUE(view.targets.isEmpty());
    EXPECT_TRUE(start.timer().isActive());
    start.showWaitingPage();
    start.showWaitingPage();
    EXPECT_EQ(view.targets, QStringList{u"http://127.0.0.1:9/popup.php"_s});

    // Never asked for (the window not painted): the first tick shows it, the second blanks.
    FakeBrowserView unpainted;
    // With a default Site, the waiting page is also about:blank, so both the late waiting page and
    // the blanking record that target.
    StartPage late(unpainted, Site());
    late.start();
    late.tick();
    EXPECT_EQ(unpainted.targets, QStringList{u"about:blank"_s});
    late.tick();
    // Once the count has run out, a waiting page asked for late is ignored, which keeps the list
    // at two.
    late.showWaitingPage();
    EXPECT_EQ(unpainted.targets, QStringList(2, u"about:blank"_s));
    EXPECT_FALSE(late.timer().isActive());
}

TEST(StartPage, RefusedStartPageIsReportedAndLeavesTimerOff) {
    FakeBrowserView view;
    StartPage start(view, Site());
    QSignalSpy failures(&start, &StartPage::failed);
    view.refuse = true;
    start.start();
    // This tick brings the waiting page that was never asked for, and its refusal is the single
    // failure. Because the timer stops there, the later showWaitingPage adds none.
    start.tick(); // the page was still waiting
    EXPECT_EQ(failures.count(), 1);
    EXPECT_FALSE(start.timer().isActive());
    EXPECT_EQ(start.counter(), 0);
    start.showWaitingPage();
    EXPECT_EQ(failures.count(), 1);
}

TEST(FixedPages, TalesAreGuardedTvGuideIsNot) {
    FakeBrowserView player;
    FakeBrowserView guide;
    FakeDialogs dialogs;
    FixedPages pages(player, guide, dialogs, Site::onServer(u"http://127.0.0.1:9"_s));

    pages.showTales();
    pages.showTvGuide();
    // The TV guide navigates again on every call, and with no refusal nothing reaches the dialogs.
    pages.showTvGuide();
    EXPECT_EQ(player.targets, QStringList{u"http://127.0.0.1:9/player/tales.htm"_s});
    EXPECT_EQ(guide.targets, QStringList(2, u"http://127.0.0.1:9/channels/tvprogramm.html"_s));
    EXPECT_TRUE(dialogs.shown.isEmpty());

    player.refuse = true;
    guide.refuse = true;
    pages.showTales();
    EXPECT_EQ(dialogs.shown, QStringList{u"message: Произошла ошибка подключения!"_s});
    // A refused guide is not turned into a dialog: the Failure escapes to the caller.
    EXPECT_THROW(pages.showTvGuide(), Failure);
}
