/*
 * Tests the catalog command-line tool through runTool in this process and once as the installed
 * binary, checking exit codes, the start of what it prints to stdout and stderr, and what ends up
 * in the catalog database. In the tables, code 0 is success, 1 a failure over the catalog, its
 * files or its data, and 2 arguments that cannot be used. A web import goes through a
 * LoopbackHttpServer and a real PageFetcher; catch-up addresses are checked against times derived
 * from the current clock.
 */
#include "tools/CatalogTool.h"
#include "net/PageFetcher.h"
#include "playlists/CatalogLists.h"
#include "support/LoopbackHttpServer.h"
#include "support/TempCatalog.h"
#include "support/ToolRun.h"

#include <QDir>
#include <QFile>
#include <QProcess>
#include <gtest/gtest.h>

using namespace Qt::StringLiterals;

namespace {

// The path is returned even when the file could not be written; the failed open shows only through
// EXPECT_TRUE.
QString write(const QTemporaryDir& dir, const QString& name, const QByteArray& bytes) {
    QFile file(dir.filePath(name));
    EXPECT_TRUE(file.open(QIODevice::WriteOnly));
    file.write(bytes);
    return file.fileName();
}

TEST(CatalogTool, ExitCodesAndMessagesOfEachCommand) {
    QTemporaryDir dir;
    const QString db = dir.filePath(u"bdv.db"_s);
    const QString good = write(dir, u"ch.m3u"_s, "#EXTM3U\n#EXTINF:-1,Канал\nhttp://tv.example/1.m3u8\n");
    const QString bad = write(dir, u"bad.m3u"_s, "http://tv.example/2\n\nканал/3.m3u8\n");
    const QString page = write(dir, u"page.m3u"_s, "<!DOCTYPE html>\n<p>Not found</p>\n");
    const QString hls = write(dir, u"one.m3u8"_s, "#EXTM3U\n#EXT-X-MEDIA-SEQUENCE:7\nseg.ts\n");

    struct Step {
        QStringList arguments;
        int code;
        QString out; // the start of stdout
        QString err; // the start of stderr
    };
    // The steps share one database and run in order, so each sees what earlier ones left: list
    // before init fails, a second init refuses to overwrite, and the entry imported from good is
    // what list and export then show.
    const Step steps[] = {
        {{u"--db"_s, db, u"list"_s, u"tv"_s}, 1, {}, db + u": каталога нет"_s},
        {{u"--db"_s, db, u"init"_s}, 0, u"Создан каталог "_s, {}},
        {{u"--db"_s, db, u"init"_s}, 1, {}, db + u": файл уже есть, каталог не создан\n"_s},
        {{u"--db"_s, db, u"import"_s, u"--strict"_s, u"tv"_s, good, bad},
         1,
         {},
         bad + u":3: неверный адрес «канал/3.m3u8»"_s},
        {{u"--db"_s, db, u"import"_s, u"tv"_s, page}, 1, {}, page + u":1: это не список воспроизведения"_s},
        {{u"--db"_s, db, u"import"_s, u"tv"_s, hls}, 1, {}, hls + u":2: это HLS-плейлист одного потока"_s},
        {{u"--db"_s, db, u"import"_s, u"tv"_s, dir.filePath(u"missing.m3u"_s)},
         1,
         {},
         dir.filePath(u"missing.m3u"_s) + u": файл не читается: нет такого файла"_s},
        {{u"--db"_s, db, u"import"_s, u"tv"_s, good}, 0, u"Добавлено записей: 1\n"_s, {}},
        {{u"--db"_s, db, u"list"_s, u"tv"_s},
         0,
         u"Канал\t<video controls autoplay src=\"http://tv.example/1.m3u8\"></video>\n"_s,
         {}},
        {{u"--db"_s, db, u"export"_s, u"tv"_s, u"--format"_s, u"csv"_s},
         0,
         u"title,address\nКанал,http://tv.example/1.m3u8\n"_s,
         {}},
        {{u"--db"_s, db, u"export"_s, u"tv"_s, dir.filePath(u"out.m3u"_s)}, 0, {}, {}},
        // Without --strict what can be stored is, and the rest is named.
        {{u"--db"_s, db, u"import"_s, u"tv"_s, bad, dir.filePath(u"missing.m3u"_s)},
         0,
         u"Добавлено записей: 1. Пропущено: 2.\n"_s,
         dir.filePath(u"missing.m3u"_s) + u": файл не читается"_s},
        {{u"--db"_s, db, u"list"_s, u"--strict"_s, u"tv"_s}, 2, {}, u"kvelto-catalog: --strict"_s},
        {{}, 2, {}, u"kvelto-catalog: не задана команда\nИспользование:"_s},
        {{u"--db"_s, db, u"import"_s, u"films"_s, good}, 2, {}, u"kvelto-catalog: список бывает"_s},
        {{u"--db"_s, db, u"import"_s, u"tv"_s}, 2, {}, u"kvelto-catalog: не заданы файлы"_s},
        {{u"--db"_s, db, u"export"_s, u"tv"_s, u"--format"_s, u"xspf"_s}, 2, {}, u"kvelto-catalog: формат"_s},
        {{u"--db"_s, db, u"list"_s, u"tv"_s, u"--format"_s, u"csv"_s}, 2, {}, u"kvelto-catalog: --format"_s},
        {{u"--nope"_s, u"init"_s}, 2, {}, u"kvelto-catalog: Unknown option"_s},
        {{u"--help"_s}, 0, u"Использование:"_s, {}},
    };
    for (const Step& step : steps) {
        const ToolRun got = runTool(step.arguments);
        const std::string what = step.arguments.join(u' ').toStdString();
        // The joined arguments name the failing step, since all steps share one loop.
        EXPECT_EQ(got.code, step.code) << what << "\n" << got.err.toStdString();
        EXPECT_TRUE(got.out.startsWith(step.out)) << what << "\n" << got.out.toStdString();
        EXPECT_TRUE(got.err.startsWith(step.err)) << what << "\n" << got.err.toStdString();
        // An empty expected prefix matches anything, so stdout goes unchecked where out is empty,
        // while an empty err demands an empty stderr.
        if (step.err.isEmpty()) {
            EXPECT_TRUE(got.err.isEmpty()) << what << "\n" << got.err.toStdString();
        }
    }
    // The export step given a file name wrote the imported entry back as M3U.
    QFile out(dir.filePath(u"out.m3u"_s));
    ASSERT_TRUE(out.open(QIODevice::ReadOnly));
    EXPECT_EQ(out.readAll(), "#EXTM3U\n#EXTINF:-1,Канал\nhttp://tv.example/1.m3u8\n");
    EXPECT_FALSE(QFile::exists(dir.filePath(u"missing.db"_s)));
}

TEST(CatalogTool, ImportsAListFromTheWebWithItsRelativeEntriesResolved) {
    LoopbackHttpServer server;
    // The old address answers 301, so the fetcher follows to /lists/tv/all.m3u, against which
    // relative entries are resolved.
    server.routeRaw("/lists/old.m3u",
                    "HTTP/1.1 301 Moved\r\nLocation: /lists/tv/all.m3u\r\nContent-Length: 0\r\n\r\n");
    server.route("/lists/tv/all.m3u",
                 "#EXTM3U\n#EXTINF:-1,Рядом\nlive/1.m3u8\n#EXTINF:-1,С заголовком\n"
                 "/2.m3u8|Referer=http://site.example/\n=====\n",
                 "audio/x-mpegurl");
    TempCatalog db(TempCatalog::schemaSql());
    PageFetcher web;
    // /none.m3u has no route and gets the server's 404, so it is skipped while the other list is
    // imported.
    const ToolRun got = runTool({u"--db"_s, db.path(), u"import"_s, u"tv"_s, server.url(u"/lists/old.m3u"_s),
                                 server.url(u"/none.m3u"_s)},
                                &web);
    EXPECT_EQ(got.code, 0) << got.err.toStdString();
    EXPECT_EQ(got.out, u"Добавлено записей: 2. Пропущено: 1.\n"_s);
    EXPECT_TRUE(got.err.startsWith(server.url(u"/none.m3u"_s) + u": список не скачивается: HTTP/1.1 404"_s))
        << got.err.toStdString();
    // The warning about the "=====" line is reported under the address as given, not the
    // redirected one.
    EXPECT_TRUE(got.err.contains(server.url(u"/lists/old.m3u"_s) + u":6: предупреждение: строка «=====»"_s))
        << got.err.toStdString();
    // "live/1.m3u8" resolves under /lists/tv/ and "/2.m3u8" to the server root; the "|Referer=…"
    // suffix is not part of the stored address.
    EXPECT_EQ(db.scalar(u"SELECT group_concat(http, '\n') FROM bdtv"_s),
              u"<video controls autoplay src=\""_s + server.url(u"/lists/tv/live/1.m3u8"_s) +
                  u"\"></video>\n<video controls autoplay src=\""_s + server.url(u"/2.m3u8"_s) +
                  u"\"></video>"_s);
    // The Referer is kept beside its row.
    EXPECT_EQ(
        db.scalar(u"SELECT referer FROM itemfacts WHERE address = '%1'"_s.arg(server.url(u"/2.m3u8"_s))),
        u"http://site.example/"_s);
}

TEST(CatalogTool, TheInstalledCommandUsesTheCurrentFolderAndTheProgramsExitCodes) {
    QTemporaryDir dir;
    TempCatalog db;
    // With no --db the command takes bdv.db from its working folder, where the relative st.pls is
    // found too.
    QFile::copy(db.path(), dir.filePath(u"bdv.db"_s));
    write(dir, u"st.pls"_s, "[playlist]\nFile1=http://r.example/1\nTitle1=Станция\n");
    QProcess tool;
    tool.setWorkingDirectory(dir.path());
    tool.start(QStringLiteral(KVELTO_CATALOG_TOOL), {u"import"_s, u"radio"_s, u"st.pls"_s});
    ASSERT_TRUE(tool.waitForFinished(30000));
    EXPECT_EQ(tool.exitCode(), 0) << tool.readAllStandardError().toStdString();
    EXPECT_EQ(tool.readAllStandardOutput(), "Добавлено записей: 1\n");
    // ORDER BY key DESC picks the row with the highest key, expected to be the station just
    // imported.
    EXPECT_EQ(
        TempCatalog::scalarAt(dir.filePath(u"bdv.db"_s), u"SELECT radio FROM radiolist ORDER BY key DESC"_s),
        u"Станция"_s);

    tool.start(QStringLiteral(KVELTO_CATALOG_TOOL), {u"export"_s});
    ASSERT_TRUE(tool.waitForFinished(30000));
    // export without a list name is a usage error, code 2.
    EXPECT_EQ(tool.exitCode(), 2);
}

} // namespace

// Imports two channels straight through CatalogLists, one with a three-day shift archive and one
// without, then asks the tool for catch-up addresses.
TEST(CatalogTool, SaysWhereAChannelsArchivePlaysAStretchFrom) {
    TempCatalog db(TempCatalog::schemaSql());
    ASSERT_EQ(
        CatalogLists(db.path())
            .import(MediaKind::Tv, {{u"tv.m3u"_s, "#EXTM3U\n#EXTINF:-1 catchup=\"shift\" catchup-days=\"3\","
                                                  "Архив\nhttp://tv.example/ch.m3u8\n#EXTINF:-1,Без архива\n"
                                                  "http://tv.example/live.m3u8\n"}})
            .added,
        2);
    const QDateTime hourAgo = QDateTime::currentDateTime().addSecs(-3600);
    // Times go to the tool only to the minute, so start is an hour ago with its seconds dropped
    // and end half an hour after it.
    const QString start = hourAgo.toString(u"yyyy-MM-ddTHH:mm"_s);
    const QString end = hourAgo.addSecs(1800).toString(u"yyyy-MM-ddTHH:mm"_s);
    // The expected utc is start parsed back in local time as seconds since the epoch; a start of
    // 14:05 gives the epoch seconds of 14:05:00.
    const QString utc =
        QString::number(QDateTime::fromString(start, u"yyyy-MM-ddTHH:mm"_s).toSecsSinceEpoch());

    const ToolRun got = runTool({u"--db"_s, db.path(), u"catchup"_s, u"Архив"_s, start, u"--end"_s, end});
    EXPECT_EQ(got.code, 0) << got.err.toStdString();
    // Only the prefix is fixed; what follows lutc= is not checked.
    EXPECT_TRUE(got.out.startsWith(u"http://tv.example/ch.m3u8?utc="_s + utc + u"&lutc="_s))
        << got.out.toStdString();

    const QString weekAgo = QDateTime::currentDateTime().addDays(-7).toString(u"yyyy-MM-ddTHH:mm"_s);
    // Each failure must leave stdout empty and explain itself on stderr: code 1 for a channel,
    // archive or programme that isn't there, code 2 for arguments that cannot be used.
    const struct {
        QStringList arguments;
        int code;
    } cases[] = {
        {{u"catchup"_s, u"Нет такого"_s, start, u"--end"_s, end}, 1},
        {{u"catchup"_s, u"Без архива"_s, start, u"--end"_s, end}, 1},
        {{u"catchup"_s, u"Архив"_s, weekAgo, u"--end"_s, end}, 1}, // older than its three days
        {{u"catchup"_s, u"Архив"_s, start}, 1},                    // the guide has no such programme
        {{u"catchup"_s, u"Архив"_s}, 2},
        {{u"catchup"_s, u"Архив"_s, u"вчера"_s}, 2},
        {{u"catchup"_s, u"Архив"_s, start, u"--end"_s, start}, 2},
        {{u"list"_s, u"tv"_s, u"--end"_s, end}, 2},
    };
    for (const auto& c : cases) {
        const ToolRun run = runTool(QStringList{u"--db"_s, db.path()} + c.arguments);
        EXPECT_EQ(run.code, c.code) << c.arguments.join(u' ').toStdString() << ": " << run.err.toStdString();
        EXPECT_TRUE(run.out.isEmpty()) << run.out.toStdString();
        EXPECT_FALSE(run.err.isEmpty());
    }
}
