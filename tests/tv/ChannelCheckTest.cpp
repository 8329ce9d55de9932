// Which channels still work: the rows of a list, each a kind of answer of a loopback server
// (or no server at all), checked a few at a time.
#include "tv/ChannelCheck.h"
#include "catalog/CatalogFile.h"
#include "support/ChannelServer.h"
#include "support/TempCatalog.h"
#include "tv/ItemChecks.h"

#include <QSignalSpy>
#include <QTest>
#include <gtest/gtest.h>

using namespace Qt::StringLiterals;

namespace {

struct ChannelAnswerCase {
    QString row; // as the catalog stores it
    QString expected;
};

QList<ChannelAnswerCase> everyKindOfAnswer(const ChannelServer& server) {
    const QString https = u"https://127.0.0.1:%1/secure"_s.arg(server.port());
    return {
        {server.url(u"media.mp3"_s), u"OK"_s},       // a live stream that never ends
        {server.url(u"ogg"_s), u"OK"_s},             // media by its first bytes, an octet-stream by its type
        {server.url(u"icy"_s), u"OK"_s},             // an old station's "ICY 200 OK"
        {server.url(u"bare-lf"_s), u"OK"_s},         // its head's lines ended by line feeds alone
        {server.url(u"master.m3u8"_s), u"OK"_s},     // HLS: first variant, then its first segment
        {server.url(u"station.pls"_s), u"OK"_s},     // PLS: its first entry
        {server.url(u"redirect"_s), u"OK"_s},        // to the master playlist
        {server.url(u"dead.m3u8"_s), u"HTTP 404"_s}, // the playlist answers, its segment is gone
        {server.url(u"silent"_s), u"TIMEOUT"_s},
        {server.url(u"gone"_s), u"HTTP 404"_s},
        {server.url(u"removed"_s), u"HTTP 410"_s},
        {server.url(u"broken"_s), u"HTTP 500"_s},
        {server.url(u"page"_s), u"NOT MEDIA"_s},
        {server.url(u"data.json"_s), u"NOT MEDIA"_s},
        {server.url(u"endless"_s), u"NOT MEDIA"_s}, // a playlist read no further than its first 64 KiB
        {u"http://channel.kvelto-check.invalid/live.m3u8"_s, u"NO HOST"_s},
        {u"http://127.0.0.1:%1/live.m3u8"_s.arg(closedPort()), u"REFUSED"_s},
        {https, u"TLS"_s}, // a plain-text server spoken to in TLS
        {server.url(u"radio.aac"_s) + u"|Referer=https%3A%2F%2Fsite.example%2F"_s, u"OK"_s},
        {server.url(u"radio.aac"_s), u"HTTP 403"_s}, // the same stream without the Referer it wants
        {CatalogFile::tvFragment(server.url(u"radio.aac"_s), {u"https://site.example/"_s, u"KveltoTest/1"_s}),
         u"OK"_s},
        {server.url(u"loop"_s), u"NO ANSWER"_s}, // redirects without end
        {u"rtmp://live.example/app/stream"_s, u"NOT CHECKED"_s},
    };
}

QList<CheckTarget> targetsOf(const QList<ChannelAnswerCase>& cases) {
    QList<CheckTarget> targets;
    for (const ChannelAnswerCase& one : cases)
        targets << CheckTarget::ofRow(one.row);
    return targets;
}

ChannelCheck::Options options(int jobs) {
    ChannelCheck::Options options;
    options.jobs = jobs;
    options.timeout = std::chrono::seconds(3);
    return options;
}

void runToEnd(ChannelCheck& check, const QList<CheckTarget>& targets) {
    QSignalSpy finished(&check, &ChannelCheck::finished);
    check.start(targets);
    ASSERT_TRUE(finished.wait(120000));
    EXPECT_EQ(finished.size(), 1);
}

TEST(ChannelCheck, TellsEveryKindOfAnswerWithNoMoreConnectionsAtOnceThanJobs) {
    ChannelServer server;
    const QList<ChannelAnswerCase> cases = everyKindOfAnswer(server);
    ChannelCheck check(options(3));
    QSignalSpy progress(&check, &ChannelCheck::progress);
    QSignalSpy checked(&check, &ChannelCheck::checked);
    runToEnd(check, targetsOf(cases));

    ASSERT_EQ(check.results().size(), cases.size());
    for (qsizetype i = 0; i < cases.size(); ++i) {
        SCOPED_TRACE(cases[i].row.toStdString());
        EXPECT_EQ(check.results()[i].text(), cases[i].expected);
    }
    EXPECT_EQ(checked.size(), cases.size());
    ASSERT_FALSE(progress.isEmpty());
    EXPECT_EQ(progress.last(), (QList<QVariant>{int(cases.size()), int(cases.size())}));

    // Three at most, and more than one: the silent server holds a connection meanwhile.
    EXPECT_LE(server.mostOpenAtOnce(), 3);
    EXPECT_GE(server.mostOpenAtOnce(), 2);
    EXPECT_TRUE(QTest::qWaitFor([&] { return server.openNow() == 0; }, 10000)); // every one let go

    // The row's headers went with its stream; only the first variant and segment were asked for.
    int withAgent = 0;
    for (const QByteArray& request : server.requests())
        if (request.contains("\r\nUser-Agent: KveltoTest/1\r\n"))
            withAgent += request.startsWith("GET /radio.aac ") ? 1 : 100;
    EXPECT_EQ(withAgent, 1);
    EXPECT_TRUE(server.requestFor("/high/live.m3u8").isEmpty());
    EXPECT_TRUE(server.requestFor("/seg/next.ts").isEmpty());
    EXPECT_FALSE(server.requestFor("/seg/first.ts").isEmpty());
}

TEST(ChannelCheck, CancelEndsEveryRequestAndLeavesTheRestUnchecked) {
    ChannelServer server;
    QList<CheckTarget> silent;
    for (int i = 0; i < 6; ++i)
        silent << CheckTarget::ofRow(server.url(u"silent"_s));
    ChannelCheck check(options(2));
    QSignalSpy finished(&check, &ChannelCheck::finished);
    check.start(silent);
    ASSERT_TRUE(QTest::qWaitFor([&] { return server.requests().size() == 2; }, 10000));
    check.cancel();
    EXPECT_EQ(finished.size(), 1);
    EXPECT_FALSE(check.isRunning());
    for (const CheckResult& result : check.results())
        EXPECT_EQ(result.kind, CheckResult::Kind::NotChecked);
    EXPECT_TRUE(QTest::qWaitFor([&] { return server.openNow() == 0; }, 10000));
    EXPECT_EQ(server.requests().size(), 2);
}

TEST(ChannelCheck, AsksThroughTheProgramsProxy) {
    ChannelServer proxy;
    ChannelCheck::Options through = options(1);
    through.proxyHost = u"127.0.0.1"_s;
    through.proxyPort = proxy.port();
    ChannelCheck check(through);
    // A name that resolves nowhere: only the proxy is asked for it.
    runToEnd(check, {CheckTarget::ofRow(u"http://channel.example/media.mp3"_s)});
    EXPECT_EQ(check.results().value(0).text(), u"OK"_s);
    ASSERT_EQ(proxy.requests().size(), 2);
    EXPECT_TRUE(proxy.requests()[0].startsWith("CONNECT channel.example:80 HTTP/1.1\r\n"));
    EXPECT_TRUE(proxy.requests()[1].startsWith("GET /media.mp3 HTTP/1.0\r\nHost: channel.example\r\n"));
}

TEST(ChannelCheck, KeepsEachRowsLastResultAndRemovesRowsWhoseFailureIsFinal) {
    ChannelServer server;
    TempCatalog db(TempCatalog::schemaSql());
    const QString tables = u"SELECT group_concat(name) FROM sqlite_master WHERE type = 'table'"_s;
    const QString before = db.scalar(tables);
    const QList<ChannelAnswerCase> rows = {
        {CatalogFile::tvFragment(server.url(u"master.m3u8"_s)), u"OK"_s},
        {CatalogFile::tvFragment(server.url(u"gone"_s)), u"HTTP 404"_s},
        {CatalogFile::tvFragment(server.url(u"removed"_s)), u"HTTP 410"_s},
        {CatalogFile::tvFragment(u"http://127.0.0.1:%1/"_s.arg(closedPort())), u"REFUSED"_s},
        {CatalogFile::tvFragment(server.url(u"broken"_s)), u"HTTP 500"_s},
        {CatalogFile::tvFragment(server.url(u"page"_s)), u"NOT MEDIA"_s},
        {CatalogFile::tvFragment(u"udp://239.0.0.1:1234"_s), u"NOT CHECKED"_s},
        {CatalogFile::tvFragment(server.url(u"dead.m3u8"_s)), u"HTTP 404"_s}, // its segment is gone
    };
    for (int i = 0; i < rows.size(); ++i)
        db.exec(u"INSERT INTO bdtv (tv, http) VALUES ('Канал %1', '%2')"_s.arg(i).arg(rows[i].row));

    ItemChecks checks(db.path());
    EXPECT_FALSE(checks.lastCheck(MediaKind::Tv, rows[0].row)); // an old file knows of no checks
    const QDateTime earlier = QDateTime::fromSecsSinceEpoch(1'700'000'000, Qt::UTC);
    checks.store(MediaKind::Tv, {{rows[6].row, {CheckResult::Kind::Ok, 0}}}, earlier);

    CatalogFile catalog(db.path());
    const QList<CatalogRow> stored = catalog.rows(MediaKind::Tv);
    QList<CheckTarget> targets;
    for (const CatalogRow& row : stored)
        targets << CheckTarget::ofRow(row.address);
    ChannelCheck check(options(4));
    runToEnd(check, targets);
    const QDateTime now = QDateTime::fromSecsSinceEpoch(1'800'000'000, Qt::UTC);
    QList<ItemChecks::Checked> checked;
    QStringList dead;
    for (qsizetype i = 0; i < stored.size(); ++i) {
        const CheckResult& result = check.results()[i];
        EXPECT_EQ(result.text(), rows[i].expected);
        checked.append({stored[i].address, result});
        if (result.isFinal())
            dead << stored[i].address;
    }
    checks.store(MediaKind::Tv, checked, now);

    EXPECT_EQ(db.scalar(tables), before + u",itemchecks"_s); // the lists' tables stay as they were
    const auto last = checks.lastCheck(MediaKind::Tv, rows[1].row);
    ASSERT_TRUE(last);
    EXPECT_EQ(last->result, u"HTTP 404"_s);
    EXPECT_EQ(last->checkedAt, now);
    EXPECT_EQ(checks.lastCheck(MediaKind::Tv, rows[0].row)->result, u"OK"_s);
    EXPECT_FALSE(checks.lastCheck(MediaKind::Radio, rows[0].row));
    // A row that could not be checked keeps what an earlier check found.
    EXPECT_EQ(checks.lastCheck(MediaKind::Tv, rows[6].row)->checkedAt, earlier);

    // 404, 410 and a refused connection are final; a server's error, a web page and a live
    // playlist's segment that is gone may pass.
    EXPECT_EQ(catalog.removeRows(MediaKind::Tv, dead), 3);
    EXPECT_EQ(db.scalar(u"SELECT group_concat(tv, '|') FROM bdtv ORDER BY key"_s),
              u"Канал 0|Канал 4|Канал 5|Канал 6|Канал 7"_s);
}

} // namespace
