/*
 * Drives the provider account window from the main window: Ctrl+P opens it, a pasted get.php link
 * is split into server, user and password, Check shows the account's state, Add imports the live,
 * radio and film streams of a FakeXtreamPanel, Refresh picks up a stream added to the panel, and
 * Remove asks before deleting. Answers to questions are queued on the fixture's dialogs
 * beforehand, and every message or question shown is recorded there for the test to compare.
 */
#include "tv/ui/ProviderAccountWindow.h"
#include "support/FakeXtreamPanel.h"
#include "support/FormWidgets.h"
#include "support/MainWindowFixture.h"

#include <QClipboard>
#include <QComboBox>
#include <QGuiApplication>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>

using namespace Qt::StringLiterals;

namespace {

TEST(ProviderAccountWindow, APastedLinkIsCheckedAddedRefreshedAndRemoved) {
    MainWindowFixture app(TempCatalog::schemaSql());
    FakeXtreamPanel panel(app.server);
    panel.categories = {QJsonObject{{u"category_id"_s, u"1"_s}, {u"category_name"_s, u"Кино"_s}}};
    // The second stream's radio_streams type sends it to the radio list rather than the TV list.
    panel.live = {
        QJsonObject{{u"stream_id"_s, 11}, {u"name"_s, u"Канал"_s}, {u"category_id"_s, u"1"_s}},
        QJsonObject{{u"stream_id"_s, 12}, {u"name"_s, u"Волна"_s}, {u"stream_type"_s, u"radio_streams"_s}}};
    panel.films = {
        QJsonObject{{u"stream_id"_s, 21}, {u"name"_s, u"Фильм"_s}, {u"container_extension"_s, u"mp4"_s}}};
    app.writeConfig(u"[Provider]\r\nkeyring=0\r\n"_s);
    app.start();

    QTest::keySequence(app.window, QKeySequence(u"Ctrl+P"_s));
    auto* window = app.window->findChild<ProviderAccountWindow*>();
    ASSERT_NE(window, nullptr);
    EXPECT_TRUE(window->isVisible());
    EXPECT_EQ(window->windowTitle(), u"Аккаунт провайдера"_s);
    auto* server = widgetNamed<QLineEdit>(window, "ProviderServerEdit");
    auto* user = widgetNamed<QLineEdit>(window, "ProviderUserEdit");
    auto* password = widgetNamed<QLineEdit>(window, "ProviderPasswordEdit");
    auto* line = widgetNamed<QLabel>(window, "ProviderLine");
    EXPECT_EQ(password->echoMode(), QLineEdit::Password);

    // A pasted get.php link fills the three fields.
    server->setFocus();
    // The password is percent-encoded in the link and must come out decoded as "p@ss/w rd".
    const QString link =
        app.server.url(u"/panel/get.php?username=user&password=p%40ss%2Fw%20rd&type=m3u_plus"_s);
    QGuiApplication::clipboard()->setText(link);
    QTest::keySequence(server, QKeySequence::Paste);
    // The server field keeps the path up to, but not including, get.php.
    EXPECT_EQ(server->text(), app.server.url(u"/panel"_s));
    EXPECT_EQ(user->text(), u"user"_s);
    EXPECT_EQ(password->text(), u"p@ss/w rd"_s);

    widgetNamed<QPushButton>(window, "ProviderCheckButton")->click();
    // The check runs in the background, so the test polls the label until the panel's answer
    // shows.
    EXPECT_TRUE(
        QTest::qWaitFor([&] { return line->text() == u"Активен до 01.01.2030, подключений: 2"_s; }, 10000))
        << line->text().toStdString();

    widgetNamed<QPushButton>(window, "ProviderAddButton")->click();
    const QString added = u"message: Добавлено: каналов 1, радиостанций 1, фильмов 1."_s;
    ASSERT_TRUE(QTest::qWaitFor([&] { return app.dialogs.shown.contains(added); }, 20000))
        << app.dialogs.shown.join(u'\n').toStdString();
    EXPECT_EQ(app.catalog->channels.recordCount(), 1);
    EXPECT_EQ(app.db.scalar(u"SELECT radio FROM radiolist"_s), u"Волна"_s);
    // Once: the keyring does not answer here, so the password went to the file.
    EXPECT_TRUE(line->text().contains(u"Связка ключей недоступна"_s)) << line->text().toStdString();

    // Chosen above, the account is refreshed from the panel, then removed after the question.
    auto* accounts = widgetNamed<QComboBox>(window, "ProviderAccountsBox");
    // The new account is the second entry and is selected, so Refresh below acts on it.
    ASSERT_EQ(accounts->count(), 2);
    EXPECT_EQ(accounts->currentIndex(), 1);
    // The panel's lists are changed only under its lock, since the running server reads them.
    panel.lock.lock();
    panel.live.append(QJsonObject{{u"stream_id"_s, 13}, {u"name"_s, u"Ещё канал"_s}});
    panel.lock.unlock();
    app.dialogs.shown.clear();
    widgetNamed<QPushButton>(window, "ProviderRefreshButton")->click();
    ASSERT_TRUE(QTest::qWaitFor(
        [&] {
            return app.dialogs.shown.contains(u"message: Добавлено: каналов 2, радиостанций 1, фильмов 1."_s);
        },
        20000))
        << app.dialogs.shown.join(u'\n').toStdString();
    EXPECT_EQ(app.catalog->channels.recordCount(), 2);

    // Queued in order: No to the first Remove, so the two channels stay, and Yes to the second,
    // which removes the account's rows and its entry in the box.
    app.dialogs.answers.enqueue(false);
    app.dialogs.answers.enqueue(true);
    auto* remove = widgetNamed<QPushButton>(window, "ProviderRemoveButton");
    remove->click();
    EXPECT_EQ(app.dialogs.shown.last(), u"question, No by default: Удалить аккаунт и его записи?"_s);
    EXPECT_EQ(app.db.scalar(u"SELECT count(*) FROM bdtv"_s), u"2"_s);
    remove->click();
    EXPECT_EQ(app.db.scalar(u"SELECT count(*) FROM bdtv"_s), u"0"_s);
    EXPECT_EQ(accounts->count(), 1);
}

} // namespace
