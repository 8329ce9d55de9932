/*
 * Tests the Xtream account flow end to end against a fake panel served over loopback HTTP: parsing
 * pasted links, building stream addresses and masking passwords, reading the login status, storing
 * and refreshing an account's channels, stations, films, guide and archive in a temporary catalog,
 * and driving the account command-line tool. The PanelCase fixture owns the server, the fake
 * panel's data and the catalog. Each test edits the fake panel's JSON under its lock, then builds
 * a fresh XtreamPanel so the next login or store sees the change.
 */
#include "tv/ProviderAccounts.h"
#include "base/Failure.h"
#include "catalog/ItemFacts.h"
#include "support/FakeXtreamPanel.h"
#include "support/TempCatalog.h"
#include "tools/AccountCommand.h"
#include "tv/CatchupAddress.h"
#include "tv/XtreamPanel.h"

#include <QBuffer>
#include <QDateTime>
#include <QFileInfo>
#include <QTimeZone>

#include <gtest/gtest.h>

using namespace Qt::StringLiterals;

namespace {

// Builds one stream entry as the fake panel lists it; the logo, guide id and category are derived
// from the id, so stream 101 gets guide id "ch101". Archive fields are added only when archiveDays
// is positive, which is how the tests tell a catch-up channel from a plain one.
QJsonObject stream(int id, const QString& name, const QString& type = u"live"_s, int archiveDays = 0) {
    QJsonObject object{{u"stream_id"_s, id},
                       {u"name"_s, name},
                       {u"stream_type"_s, type},
                       {u"stream_icon"_s, u"http://logo.example/%1.png"_s.arg(id)},
                       {u"epg_channel_id"_s, u"ch%1"_s.arg(id)},
                       {u"category_id"_s, u"7"_s}};
    // The duration is written as a string, and the catch-up test expects 3 days back from it.
    if (archiveDays > 0) {
        object.insert(u"tv_archive"_s, 1);
        object.insert(u"tv_archive_duration"_s, QString::number(archiveDays));
    }
    return object;
}

// Member order matters: the panel is built on the server, and the account's address comes from the
// server's URL. The password holds '@', '/' and a space so that every expected address shows its
// percent-encoding.
struct PanelCase : ::testing::Test {
    LoopbackHttpServer server;
    FakeXtreamPanel panel{server};
    TempCatalog db{TempCatalog::schemaSql()};
    XtreamAccount account{u"Мой"_s, server.url(u"/panel"_s), u"user"_s, u"p@ss/w rd"_s};

    PanelCase() {
        // Two of the three live entries are of the live type and one is a radio stream, so a store
        // counts 2 channels and 1 station; only stream 101 has an archive.
        panel.categories = {QJsonObject{{u"category_id"_s, u"7"_s}, {u"category_name"_s, u"Новости"_s}}};
        panel.live = {stream(101, u"Первый"_s, u"live"_s, 3), stream(102, u"Второй"_s),
                      stream(201, u"Радио Один"_s, u"radio_streams"_s)};
        panel.films = {QJsonObject{
            {u"stream_id"_s, 301}, {u"name"_s, u"Фильм"_s}, {u"container_extension"_s, u"mkv"_s}}};
    }

    // Every connection uses no proxy and a cache folder inside the temporary catalog's directory;
    // the User-Agent can be overridden to test a refused client.
    XtreamPanel connection(const QString& userAgent = QString::fromLatin1(XtreamPanel::defaultUserAgent)) {
        return XtreamPanel(account,
                           {QNetworkProxy(QNetworkProxy::NoProxy), userAgent, db.dir() + u"/cache"_s});
    }
    // Returns the message of a thrown Failure, or an empty string when the work succeeds; other
    // exception types are not caught and fail the test.
    QString failureOf(const std::function<void()>& work) {
        try {
            work();
        } catch (const Failure& failure) {
            return failure.message();
        }
        return {};
    }
};

TEST(XtreamAccount, PastedLinksGiveTheirBaseAndCredentialsAndPasswordsNeverShow) {
    const struct {
        const char* pasted;
        const char* server;
        const char* user;
        const char* password;
    } cases[] = {
        {"http://panel.example:8080/get.php?username=a%40b&password=x%2Fy&type=m3u_plus",
         "http://panel.example:8080", "a@b", "x/y"},
        {"https://p.example/sub/player_api.php?username=u&password=p", "https://p.example/sub", "u", "p"},
        {"p.example:2095/panel_api.php?username=u&password=p", "http://p.example:2095", "u", "p"},
        {"http://p.example/", "http://p.example", "", ""},
    };
    for (const auto& c : cases) {
        const XtreamAccount::Pasted pasted = XtreamAccount::fromPasted(QString::fromLatin1(c.pasted));
        EXPECT_EQ(pasted.server, QString::fromLatin1(c.server)) << c.pasted;
        EXPECT_EQ(pasted.user, QString::fromLatin1(c.user)) << c.pasted;
        EXPECT_EQ(pasted.password, QString::fromLatin1(c.password)) << c.pasted;
    }
    const XtreamAccount account{u"a"_s, u"http://p.example:8080"_s, u"u s"_s, u"p@ss/w rd"_s};
    // True asks for the .m3u8 form; the movie extension is lowercased, so MKV becomes .mkv.
    EXPECT_EQ(account.live(u"5"_s, true), u"http://p.example:8080/live/u%20s/p%40ss%2Fw%20rd/5.m3u8"_s);
    EXPECT_EQ(account.movie(u"9"_s, u"MKV"_s), u"http://p.example:8080/movie/u%20s/p%40ss%2Fw%20rd/9.mkv"_s);
    // Each address, including a hand-written timeshift address whose password is "secret", must
    // come back from withoutPasswords with the password replaced by ***.
    for (const QString& address :
         {account.live(u"5"_s, false), account.movie(u"9"_s, u"../x"_s), account.guide(),
          account.api(u"get_live_streams"_s).toString(QUrl::FullyEncoded),
          u"http://p/timeshift/u/secret/60/2026-12-14:20-00/5.ts"_s}) {
        const QString shown = withoutPasswords(u"Ошибка: "_s + address);
        EXPECT_FALSE(shown.contains(u"p%40ss"_s) || shown.contains(u"secret"_s)) << shown.toStdString();
        EXPECT_TRUE(shown.contains(u"***"_s)) << shown.toStdString();
    }
}

TEST_F(PanelCase, LogsInAsThePanelSays) {
    const qint64 now = QDateTime::currentSecsSinceEpoch();
    // The fake panel's default login gives the 2030 expiry date and two connections checked here.
    EXPECT_EQ(connection().login(now).line(), u"Активен до 01.01.2030, подключений: 2"_s);
    // Edits one user_info field of the fake login while holding the panel's lock, as every edit of
    // the panel's data in this file does.
    const auto with = [&](const char* field, const QJsonValue& value) {
        const QMutexLocker lock(&panel.lock);
        QJsonObject user = panel.login.value(u"user_info"_s).toObject();
        user.insert(QString::fromLatin1(field), value);
        panel.login.insert(u"user_info"_s, user);
    };
    with("exp_date", QJsonValue::Null);
    EXPECT_EQ(connection().login(now).line(), u"Без срока, подключений: 2"_s);
    with("status", u"Expired"_s);
    EXPECT_EQ(connection().login(now).line(), u"Срок истёк"_s);
    with("status", u"Active"_s);
    // Active status with an expiry a minute before the given now still reads as expired, so expiry
    // is judged against the passed time.
    with("exp_date", QString::number(now - 60));
    EXPECT_EQ(connection().login(now).line(), u"Срок истёк"_s);
    account.password = u"wrong"_s;
    EXPECT_EQ(connection().login(now).line(), u"Неверный пользователь или пароль"_s);

    // A browser's User-Agent is refused; a server that is gone does not answer. Neither failure
    // shows the password or the address, only the host.
    account.password = u"p@ss/w rd"_s;
    // The browser User-Agent makes the fake panel answer HTTP 403, which surfaces as a Failure
    // rather than a login line.
    const QString refused = failureOf([&] { (void)connection(u"Mozilla/5.0"_s).login(now); });
    EXPECT_TRUE(refused.startsWith(u"Сервер не отвечает: сервер ответил ошибкой: HTTP 403"_s))
        << refused.toStdString();
    // Port 9 on loopback is expected to refuse the connection, giving the "server does not answer"
    // failure.
    account.server = u"http://127.0.0.1:9"_s;
    const QString gone = failureOf([&] { (void)connection().login(now); });
    EXPECT_TRUE(gone.startsWith(u"Сервер не отвечает: "_s)) << gone.toStdString();
    for (const QString& text : {refused, gone})
        EXPECT_FALSE(text.contains(u"p@ss"_s) || text.contains(u"p%40ss"_s) || text.contains(u"player_api"_s))
            << text.toStdString();
}

TEST_F(PanelCase, AnAccountBringsItsChannelsStationsFilmsGuideAndArchive) {
    XtreamPanel panel1 = connection();
    // False here and true on the later store are the only difference between the first store and
    // the refresh.
    const ProviderAccounts::Counts counts = ProviderAccounts(db.path()).store(panel1, false);
    EXPECT_EQ(counts.channels, 2);
    EXPECT_EQ(counts.stations, 1);
    EXPECT_EQ(counts.films, 1);
    const QString base = server.url(u"/panel"_s);
    const QString first = base + u"/live/user/p%40ss%2Fw%20rd/101.m3u8"_s;
    // TV rows keep the address inside a video fragment, while radio and film rows keep the bare
    // address.
    EXPECT_EQ(db.scalar(u"SELECT http FROM bdtv WHERE tv = 'Первый'"_s),
              u"<video controls autoplay src=\"%1\"></video>"_s.arg(first));
    EXPECT_EQ(db.scalar(u"SELECT radiolink FROM radiolist"_s),
              base + u"/live/user/p%40ss%2Fw%20rd/201.m3u8"_s);
    EXPECT_EQ(db.scalar(u"SELECT fhttp FROM bdf"_s), base + u"/movie/user/p%40ss%2Fw%20rd/301.mkv"_s);

    ItemFacts facts(db.path());
    // Channel facts are looked up by the stored address, so the address must match exactly,
    // encoding included.
    const ChannelAttributes channel = facts.channelOf(MediaKind::Tv, first);
    EXPECT_EQ(channel.group, u"Новости"_s);
    EXPECT_EQ(channel.guideId, u"ch101"_s);
    EXPECT_EQ(channel.logo, u"http://logo.example/101.png"_s);
    EXPECT_EQ(channel.catchup, u"xc"_s);
    EXPECT_EQ(channel.catchupDays, 3);
    EXPECT_EQ(facts.headersOf(MediaKind::Tv, first).userAgent, u"VLC/3.0.18 LibVLC/3.0.18"_s);
    EXPECT_TRUE(
        facts.channelOf(MediaKind::Tv, base + u"/live/user/p%40ss%2Fw%20rd/102.m3u8"_s).catchup.isEmpty());
    EXPECT_EQ(facts.guideSources(), QStringList{account.guide()});

    // The archive writes the panel's wall clock: 20:00 UTC is 15:00 in New York in December.
    const qint64 start = QDateTime(QDate(2026, 12, 14), QTime(20, 0), Qt::UTC).toSecsSinceEpoch();
    // 20:00 UTC is shown as 15:00 in the timeshift path; the 60 in it matches the hour between the
    // first two times passed.
    EXPECT_EQ(CatchupAddress::of(channel, first, {start, start + 3600, start + 7200, {}, {}}).address,
              base + u"/timeshift/user/p%40ss%2Fw%20rd/60/2026-12-14:15-00/101.m3u8"_s);

    // Without m3u8 among the formats, the streams are .ts; a zone name the machine does not know
    // gives way to the offset of the panel's own clock.
    {
        const QMutexLocker lock(&panel.lock);
        QJsonObject user = panel.login.value(u"user_info"_s).toObject();
        user.insert(u"allowed_output_formats"_s, QJsonArray{u"ts"_s});
        panel.login.insert(u"user_info"_s, user);
        // timestamp_now is 22:00 UTC on that day while time_now reads 17:00, so with the unknown
        // zone name the expected offset is UTC-05:00.
        panel.login.insert(u"server_info"_s, QJsonObject{{u"timezone"_s, u"Mars/Olympus"_s},
                                                         {u"timestamp_now"_s, 1797285600},
                                                         {u"time_now"_s, u"2026-12-14 17:00:00"_s}});
    }
    XtreamPanel panel2 = connection();
    ProviderAccounts(db.path()).store(panel2, true);
    const QString ts = base + u"/live/user/p%40ss%2Fw%20rd/101.ts"_s;
    // Still two TV rows after the second store: the account's rows are replaced, not added again.
    EXPECT_EQ(db.scalar(u"SELECT count(*) FROM bdtv"_s), u"2"_s);
    const ChannelAttributes shifted = facts.channelOf(MediaKind::Tv, ts);
    EXPECT_EQ(shifted.catchupZone, u"UTC-05:00"_s);
    EXPECT_EQ(CatchupAddress::of(shifted, ts, {start, start + 3600, start + 7200, {}, {}}).address,
              base + u"/timeshift/user/p%40ss%2Fw%20rd/60/2026-12-14:15-00/101.ts"_s);
}

TEST_F(PanelCase, ARefreshReplacesTheAccountsRowsAndKeepsTheUsersOwnAndFavorites) {
    XtreamPanel first = connection();
    ProviderAccounts(db.path()).store(first, false);
    const QString base = server.url(u"/panel"_s) + u"/live/user/p%40ss%2Fw%20rd/"_s;
    const auto fragment = [&](int id) -> QString {
        return u"<video controls autoplay src=\""_s + base + QString::number(id) + u".m3u8\"></video>"_s;
    };
    // Adds a row of the user's own and favorites for both of the account's channels, written in
    // the same fragment form the store uses, so the refresh can match them.
    db.exec(u"INSERT INTO bdtv (tv, http) VALUES ('Свой', 'http://mine.example/a.m3u8');"
            u"INSERT INTO fbdtv (tv, http) VALUES ('Первый', '%1'), ('Второй', '%2');"_s.arg(fragment(101),
                                                                                             fragment(102)));
    // The panel now has channel 101 as .ts (the account lost HLS) and no channel 102.
    {
        const QMutexLocker lock(&panel.lock);
        panel.live = {stream(101, u"Первый HD"_s), stream(201, u"Радио Один"_s, u"radio_streams"_s)};
        QJsonObject user = panel.login.value(u"user_info"_s).toObject();
        user.insert(u"allowed_output_formats"_s, QJsonArray{u"ts"_s});
        panel.login.insert(u"user_info"_s, user);
    }
    const int before = panel.requests;
    XtreamPanel again = connection();
    const ProviderAccounts::Counts counts = ProviderAccounts(db.path()).store(again, true);
    // More than three new requests shows the refresh went to the panel rather than the cache.
    EXPECT_GT(panel.requests, before + 3); // asked afresh, not from the cache
    EXPECT_EQ(counts.channels, 1);
    EXPECT_EQ(db.scalar(u"SELECT group_concat(tv, '|') FROM (SELECT tv FROM bdtv ORDER BY tv)"_s),
              u"Первый HD|Свой"_s);
    // The favorite for 101 now points at the .ts address, and the one for 102, whose channel is
    // gone, is dropped.
    EXPECT_EQ(db.scalar(u"SELECT group_concat(http, '|') FROM fbdtv"_s),
              u"<video controls autoplay src=\""_s + base + u"101.ts\"></video>"_s);

    // An expired account changes nothing.
    {
        const QMutexLocker lock(&panel.lock);
        QJsonObject user = panel.login.value(u"user_info"_s).toObject();
        user.insert(u"status"_s, u"Expired"_s);
        panel.login.insert(u"user_info"_s, user);
        panel.live = {};
    }
    XtreamPanel expired = connection();
    // An expired login throws before anything is written, so the emptied live list does not wipe
    // the rows.
    EXPECT_EQ(failureOf([&] { ProviderAccounts(db.path()).store(expired, true); }), u"Срок истёк"_s);
    EXPECT_EQ(db.scalar(u"SELECT count(*) FROM bdtv"_s), u"2"_s);

    // Removed: its rows, their favorites and its guide go; the user's own row stays.
    EXPECT_TRUE(ProviderAccounts(db.path()).remove(u"Мой"_s));
    // A second remove of the same name returns false.
    EXPECT_FALSE(ProviderAccounts(db.path()).remove(u"Мой"_s));
    EXPECT_EQ(db.scalar(u"SELECT group_concat(tv) FROM bdtv"_s), u"Свой"_s);
    EXPECT_EQ(db.scalar(u"SELECT (SELECT count(*) FROM fbdtv) + (SELECT count(*) FROM radiolist)"_s), u"0"_s);
    EXPECT_TRUE(ItemFacts(db.path()).guideSources().isEmpty());
}

TEST_F(PanelCase, TheToolAddsListsRefreshesAndRemovesAccountsAndKeepsThePasswordToItsOwner) {
    const QString config = db.dir() + u"/Config.ini"_s;
    QFile settings(config);
    ASSERT_TRUE(settings.open(QIODevice::WriteOnly));
    // The settings file turns the keyring off, which sends the password to the separate passwords
    // file checked below.
    settings.write("[Provider]\r\nkeyring=0\r\n");
    settings.close();
    struct Run {
        int code;
        QString out;
        QString err;
    };
    // Runs the tool with an in-memory input holding the typed password and captures the exit code
    // and both outputs.
    const auto tool = [&](const QStringList& words, const QByteArray& input = {}) {
        QByteArray in = input;
        QBuffer inBuffer(&in);
        QBuffer out;
        QBuffer err;
        inBuffer.open(QIODevice::ReadOnly);
        out.open(QIODevice::WriteOnly);
        err.open(QIODevice::WriteOnly);
        const int code = AccountCommand::run(db.path(), words, config, inBuffer, out, err);
        return Run{code, QString::fromUtf8(out.data()), QString::fromUtf8(err.data())};
    };
    const QString server = this->server.url(u"/panel"_s);
    Run run = tool({u"add"_s, u"Мой"_s, server, u"user"_s}, "wrong\n");
    EXPECT_EQ(run.code, 1);
    EXPECT_EQ(run.err.trimmed(), u"Неверный пользователь или пароль"_s);
    EXPECT_EQ(db.scalar(u"SELECT count(*) FROM bdtv"_s), u"0"_s);

    // The link's own username and password are not the ones that work; success shows the given
    // user and the typed password are used, and the listed server is the link's base without
    // get.php.
    run = tool({u"add"_s, u"Мой"_s, server + u"/get.php?username=x&password=y"_s, u"user"_s}, "p@ss/w rd\n");
    EXPECT_EQ(run.code, 0) << run.err.toStdString();
    EXPECT_EQ(run.out.trimmed(), u"Добавлено: каналов 2, радиостанций 1, фильмов 1."_s);
    // Adding a name that already exists exits with 1.
    EXPECT_EQ(tool({u"add"_s, u"Мой"_s, server, u"user"_s}, "p@ss/w rd\n").code, 1);
    EXPECT_EQ(tool({u"list"_s}).out, u"Мой\t%1\tuser\n"_s.arg(server));
    const QString kept = db.dir() + u"/provider-passwords.json"_s;
    const QFileDevice::Permissions mode = QFileInfo(kept).permissions();
    // The passwords file must be readable and writable by its owner only, and the settings file
    // must not hold the password.
    EXPECT_TRUE(mode.testFlags(QFileDevice::ReadOwner | QFileDevice::WriteOwner));
    EXPECT_FALSE(mode & (QFileDevice::ReadGroup | QFileDevice::ReadOther | QFileDevice::WriteGroup |
                         QFileDevice::WriteOther));
    settings.open(QIODevice::ReadOnly);
    EXPECT_FALSE(settings.readAll().contains("p@ss"));
    settings.close();

    const int before = panel.requests;
    run = tool({u"refresh"_s, u"Мой"_s});
    EXPECT_EQ(run.code, 0) << run.err.toStdString();
    EXPECT_GT(panel.requests, before + 3);
    EXPECT_EQ(tool({u"remove"_s, u"Мой"_s}).code, 0);
    EXPECT_EQ(tool({u"remove"_s, u"Мой"_s}).code, 1);
    QFile keptFile(kept);
    ASSERT_TRUE(keptFile.open(QIODevice::ReadOnly));
    // After removal the passwords file is kept but no longer holds the password.
    EXPECT_FALSE(keptFile.readAll().contains("p@ss"));
    EXPECT_EQ(db.scalar(u"SELECT count(*) FROM bdtv"_s), u"0"_s);
    // No command, a missing argument, an extra argument and an unknown command all exit with 2.
    for (const QStringList& wrong : {QStringList{}, QStringList{u"add"_s, u"x"_s},
                                     QStringList{u"list"_s, u"x"_s}, QStringList{u"rename"_s, u"x"_s}})
        EXPECT_EQ(tool(wrong).code, 2);
}

TEST(XtreamPanel, ReadsAnArrayElementByElement) {
    // The input has leading whitespace, a string holding brackets and an escaped quote, a nested
    // array, a bare number and text after the closing bracket; only the three objects are passed
    // on and counted.
    QByteArray json = R"( [ {"a":"}{[\"","n":1}, {"b":[{"c":2}]}, 5, {"d":{}} ] trailing)";
    QBuffer buffer(&json);
    buffer.open(QIODevice::ReadOnly);
    QList<QJsonObject> objects;
    EXPECT_EQ(XtreamPanel::readArray(buffer, [&](const QJsonObject& o) { objects.append(o); }), 3);
    ASSERT_EQ(objects.size(), 3);
    EXPECT_EQ(objects[0].value(u"a"_s).toString(), u"}{[\""_s);
    EXPECT_EQ(objects[1].value(u"b"_s).toArray().size(), 1);
    EXPECT_TRUE(objects[2].contains(u"d"_s));
}

} // namespace
