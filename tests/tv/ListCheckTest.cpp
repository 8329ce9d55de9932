// Ctrl+K as a user meets it: the active list's addresses checked while the window goes on, the
// progress on the status line, the end told in a box that asks, with No as its default, whether
// to remove the rows that fail for good; Escape cancels.
#include "support/ChannelServer.h"
#include "support/MainWindowFixture.h"
#include "tv/ItemChecks.h"

#include <QTest>
#include <gtest/gtest.h>

using namespace Qt::StringLiterals;

namespace {

// A catalog whose TV list has the channels named, each at its address.
QString catalogWith(const QList<std::pair<QString, QString>>& channels) {
    QString sql = TempCatalog::schemaSql();
    for (const auto& [title, address] : channels)
        sql +=
            u"\nINSERT INTO bdtv (tv, http) VALUES ('%1', '<video controls autoplay src=\"%2\"></video>');"_s
                .arg(title, address);
    return sql;
}

QString tvTitles(MainWindowFixture& app) {
    QStringList titles;
    for (int row = 0; row < app.catalog->channels.recordCount(); ++row)
        titles << app.catalog->channels.title(row);
    return titles.join(u'|');
}

TEST(ListCheck, TellsWhatWorksAndRemovesTheRowsThatFailForGoodWhenTheUserSaysYes) {
    ChannelServer server;
    const QString gone = server.url(u"gone"_s);
    MainWindowFixture app(catalogWith({{u"Работающий"_s, server.url(u"master.m3u8"_s)},
                                       {u"Удалённый"_s, gone},
                                       {u"Сломанный"_s, server.url(u"broken"_s)},
                                       {u"Исчезнувший"_s, u"http://127.0.0.1:%1/"_s.arg(closedPort())}}));
    app.start();
    QTest::keyClick(app.window, Qt::Key_F6);
    QTest::keyClick(app.window, Qt::Key_K, Qt::ControlModifier);
    EXPECT_EQ(app.dialogs.shown, QStringList{u"message: Проверить можно списки «Онлайн ТВ» и «Радио»."_s});
    app.dialogs.shown.clear();

    QTest::keyClick(app.window, Qt::Key_F7);
    app.dialogs.answers.enqueue(true);
    QTest::keyClick(app.window, Qt::Key_K, Qt::ControlModifier);
    EXPECT_EQ(app.window->statusText(), u"Проверка: 0 из 4"_s);
    ASSERT_TRUE(QTest::qWaitFor([&] { return !app.dialogs.shown.isEmpty(); }, 60000));
    EXPECT_EQ(app.dialogs.shown, QStringList{u"question, No by default: Работают: 1. Не отвечают: 3.\n"
                                             u"Из них не работают насовсем: 2.\n"
                                             u"Удалить неработающие записи?"_s});
    // The list is read again without the two; the status line shows its current row again.
    EXPECT_EQ(tvTitles(app), u"Работающий|Сломанный"_s);
    EXPECT_EQ(app.window->statusText(), app.catalog->channels.currentTitle());
    const auto last = ItemChecks(app.db.path()).lastCheck(MediaKind::Tv, app.catalog->channels.address(1));
    ASSERT_TRUE(last);
    EXPECT_EQ(last->result, u"HTTP 500"_s);
    EXPECT_EQ(ItemChecks(app.db.path())
                  .lastCheck(MediaKind::Tv, u"<video controls autoplay src=\"%1\"></video>"_s.arg(gone))
                  ->result,
              u"HTTP 404"_s);
}

TEST(ListCheck, TheWindowGoesOnMeanwhileAndEscapeCancels) {
    ChannelServer server;
    MainWindowFixture app(catalogWith({{u"Первый"_s, server.url(u"silent"_s)},
                                       {u"Второй"_s, server.url(u"silent"_s)},
                                       {u"Третий"_s, server.url(u"silent"_s)}}));
    app.start();
    QTest::keyClick(app.window, Qt::Key_F7);
    QTest::keyClick(app.window, Qt::Key_K, Qt::ControlModifier);
    ASSERT_TRUE(QTest::qWaitFor([&] { return server.requests().size() == 3; }, 10000));
    // Keys still work: another list is shown while the check goes on.
    QTest::keyClick(app.window, Qt::Key_F8);
    EXPECT_EQ(app.window->activeList(), MediaKind::Radio);
    EXPECT_EQ(app.window->statusText(), u"Проверка: 0 из 3"_s);

    QTest::keyClick(app.window, Qt::Key_Escape);
    EXPECT_TRUE(app.dialogs.shown.isEmpty());
    EXPECT_EQ(app.window->statusText(), app.catalog->stations.currentTitle());
    EXPECT_TRUE(QTest::qWaitFor([&] { return server.openNow() == 0; }, 10000));
    EXPECT_EQ(tvTitles(app), u"Первый|Второй|Третий"_s);
}

} // namespace
