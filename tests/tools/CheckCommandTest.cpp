// kvelto-catalog check: the command line, what it prints, what it keeps and what it removes.
#include "catalog/CatalogFile.h"
#include "support/ChannelServer.h"
#include "support/TempCatalog.h"
#include "support/ToolRun.h"
#include "tools/CatalogTool.h"
#include "tv/ItemChecks.h"

#include <gtest/gtest.h>

using namespace Qt::StringLiterals;

namespace {

// Each step runs the tool with one argument list. Usage errors must exit with 2 and a missing
// catalog with 1, and stderr must begin with the expected text.
TEST(CheckCommand, ReadsItsArgumentsAsTheOtherCommandsDo) {
    TempCatalog db(TempCatalog::schemaSql());
    struct Step {
        QStringList arguments;
        int code;
        // Compared with `startsWith`, so an empty value accepts any stderr.
        QString err; // the start of stderr
    };
    // A path inside the temporary directory that is never created, so the tool must report the
    // catalog as absent and exit with 1.
    const QString missing = db.dir() + u"/none.db"_s;
    const Step steps[] = {
        {{u"check"_s}, 2, u"kvelto-catalog: у check один аргумент: tv или radio\n"_s},
        {{u"check"_s, u"video"_s}, 2, u"kvelto-catalog: проверяется список tv или radio\n"_s},
        {{u"check"_s, u"tv"_s, u"radio"_s}, 2, u"kvelto-catalog: у check один аргумент"_s},
        {{u"--db"_s, db.path(), u"check"_s, u"tv"_s, u"--jobs"_s, u"0"_s}, 2, u"kvelto-catalog: --jobs"_s},
        {{u"--jobs"_s, u"65"_s, u"check"_s, u"tv"_s}, 2, u"kvelto-catalog: --jobs"_s},
        {{u"check"_s, u"tv"_s, u"--timeout"_s, u"soon"_s}, 2, u"kvelto-catalog: --timeout"_s},
        {{u"check"_s, u"tv"_s, u"--strict"_s}, 2, u"kvelto-catalog: Unknown option 'strict'."_s},
        {{u"--db"_s, missing, u"check"_s, u"radio"_s}, 1, missing + u": каталога нет"_s},
        {{u"--db"_s, db.path(), u"check"_s, u"radio"_s}, 0, {}}, // an empty list is checked at once
        // "check" as a file to import or a catalog's name is no check.
        {{u"--db"_s, u"check"_s, u"list"_s, u"tv"_s}, 1, u"check: каталога нет"_s},
    };
    for (const Step& step : steps) {
        // Labels any failed expectation with the argument list that produced it.
        SCOPED_TRACE(step.arguments.join(u' ').toStdString());
        const ToolRun run = runTool(step.arguments);
        EXPECT_EQ(run.code, step.code);
        EXPECT_TRUE(run.err.startsWith(step.err)) << run.err.toStdString();
    }
}

// Four rows give an answer, a 404, a 500 and a refused connection. The first run only prints and
// records the results; the second adds `--remove-dead` and must delete just the 404 and the
// refused row, keeping the 500.
TEST(CheckCommand, PrintsEachRowsResultKeepsThemAndRemovesTheDeadOnlyWhenAsked) {
    ChannelServer server;
    // A port with no listener, so connecting to it is refused.
    const quint16 refusing = closedPort();
    TempCatalog db(TempCatalog::schemaSql());
    const QStringList addresses = {server.url(u"media.mp3"_s), server.url(u"gone"_s), server.url(u"broken"_s),
                                   u"http://127.0.0.1:%1/"_s.arg(refusing)};
    // The last row has a NULL title, so the printout must name it by its address.
    db.exec(
        u"INSERT INTO radiolist (radio, radiolink) VALUES ('Джаз', '%1'), ('Старое радио', '%2'), "
        u"('Сломанное', '%3'), (NULL, '%4')"_s.arg(addresses[0], addresses[1], addresses[2], addresses[3]));
    // Two rows are checked at once, yet the printed lines below still follow the rows' order.
    const QStringList check = {u"--db"_s, db.path(), u"check"_s, u"radio"_s, u"--jobs"_s, u"2"_s};

    const ToolRun first = runTool(check);
    // Failed rows are reported in the output, not turned into an exit code.
    EXPECT_EQ(first.code, 0); // whatever it found
    const QStringList lines = first.out.split(u'\n');
    ASSERT_GE(lines.size(), 5);
    // Names in a column as wide as the widest, here the address of the row without a title.
    const auto row = [width = addresses[3].size()](const QString& name, const QString& result) {
        return QString(name.leftJustified(width) + u"  "_s + result);
    };
    EXPECT_EQ(lines[0], row(u"Джаз"_s, u"OK"_s));
    EXPECT_EQ(lines[1], row(u"Старое радио"_s, u"HTTP 404"_s));
    EXPECT_EQ(lines[2], row(u"Сломанное"_s, u"HTTP 500"_s));
    EXPECT_EQ(lines[3], row(addresses[3], u"REFUSED"_s));
    EXPECT_EQ(lines[4], u"Проверено: 4. Работают: 1. Не отвечают: 3."_s);
    EXPECT_EQ(db.scalar(u"SELECT count(*) FROM radiolist"_s), u"4"_s); // nothing removed unasked
    // The result is stored per address even though nothing is removed.
    EXPECT_EQ(ItemChecks(db.path()).lastCheck(MediaKind::Radio, addresses[1])->result, u"HTTP 404"_s);

    const ToolRun second = runTool(check + QStringList{u"--remove-dead"_s});
    EXPECT_EQ(second.code, 0);
    EXPECT_TRUE(second.out.endsWith(u"Удалено записей: 2.\n"_s)) << second.out.toStdString();
    // `group_concat` skips NULL, so the untitled row would not show here either way; the count of
    // 2 removed out of 4 proves that it went along with the 404 row.
    EXPECT_EQ(db.scalar(u"SELECT group_concat(radio, '|') FROM radiolist"_s), u"Джаз|Сломанное"_s);
}

} // namespace
