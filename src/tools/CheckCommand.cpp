/*
 * Runs the check command. It reads its own options, takes the catalog's rows of one kind, and
 * checks every address through ChannelCheck inside a local event loop. It then prints a table and
 * a summary, stores the results, and removes the rows whose failure is final when asked to.
 * printTable and keep pair rows with results by index, which relies on the results coming back one
 * per row in row order. isAsked lets CatalogTool send the command line here before its own parser
 * sees these options.
 */
#include "tools/CheckCommand.h"

#include "base/Failure.h"
#include "catalog/CatalogFile.h"
#include "catalog/ItemFacts.h"
#include "net/PageFetcher.h"
#include "tools/CatalogTool.h"
#include "tools/ToolOutput.h"
#include "tv/ChannelCheck.h"
#include "tv/ItemChecks.h"

#include <QCommandLineParser>
#include <QDateTime>
#include <QEventLoop>
#include <QFileInfo>
#include <QIODevice>
#include <optional>

using namespace Qt::StringLiterals;
using namespace ToolOutput;

namespace {

// What reading the arguments gives when the help was asked for and shown.
constexpr int helpAsked = -1;

// These are the upper limits for --jobs and for --timeout in seconds, and the widest name column
// before a name is shortened.
constexpr int mostJobs = 64;
constexpr double longestTimeout = 600;
constexpr qsizetype widestName = 48;

// A check whose arguments were read.
struct CheckRequest {
    QString db;
    MediaKind kind = MediaKind::Tv;
    ChannelCheck::Options options;
    bool removeDead = false;
};

// Reads the command line into `request`; wrongUsage after saying why, helpAsked, else done.
int readArguments(const QStringList& arguments, CheckRequest& request, QIODevice& err) {
    QCommandLineParser parser;
    parser.setSingleDashWordOptionMode(QCommandLineParser::ParseAsLongOptions);
    const QCommandLineOption dbOption(u"db"_s, QString(), u"FILE"_s, u"bdv.db"_s);
    const QCommandLineOption jobsOption(u"jobs"_s, QString(), u"N"_s, u"4"_s);
    const QCommandLineOption timeoutOption(u"timeout"_s, QString(), u"S"_s, u"10"_s);
    const QCommandLineOption removeOption(u"remove-dead"_s);
    const QCommandLineOption helpOption(QStringList{u"h"_s, u"help"_s});
    parser.addOptions({dbOption, jobsOption, timeoutOption, removeOption, helpOption});
    if (!parser.parse(QStringList{u"kvelto-catalog"_s} + arguments))
        return usageError(err, parser.errorText());
    if (parser.isSet(helpOption))
        return helpAsked;
    // mid(1) drops the command word; isAsked has already found it to be check, so it is not tested
    // again.
    QStringList words = parser.positionalArguments().mid(1); // after "check"
    if (words.size() != 1)
        return usageError(err, u"у check один аргумент: tv или radio"_s);
    if (words[0] != u"tv"_s && words[0] != u"radio"_s)
        return usageError(err, u"проверяется список tv или radio"_s);
    request.kind = words[0] == u"tv"_s ? MediaKind::Tv : MediaKind::Radio;
    bool ok = false;
    request.options.jobs = parser.value(jobsOption).toInt(&ok);
    if (!ok || request.options.jobs < 1 || request.options.jobs > mostJobs)
        return usageError(err, u"--jobs: число от 1 до %1"_s.arg(mostJobs));
    const double seconds = parser.value(timeoutOption).toDouble(&ok);
    if (!ok || seconds <= 0 || seconds > longestTimeout)
        return usageError(err, u"--timeout: секунды, больше 0 и не больше %1"_s.arg(longestTimeout));
    // Example: --timeout 2.5 gives 2500 ms, and qRound64 rounds away fractions of a millisecond.
    request.options.timeout = std::chrono::milliseconds(qRound64(seconds * 1000));
    request.db = parser.value(dbOption);
    request.removeDead = parser.isSet(removeOption);
    return done;
}

// Runs the check to its end, its progress on `err` when that is a terminal.
QList<CheckResult> check(const CheckRequest& request, const QList<CatalogRow>& rows,
                         const ChannelCheck::Options& options, QIODevice& err, bool errIsTerminal) {
    QStringList texts;
    for (const CatalogRow& row : rows)
        texts << row.address;
    // Each stream is asked with the headers its list named, kept beside its row.
    QList<CheckTarget> targets;
    for (const QString& played : ItemFacts(request.db).playedRows(request.kind, texts))
        targets << CheckTarget::ofRow(played);
    ChannelCheck checking(options);
    // Both connections are made before start so that no signal is missed; exec then blocks until
    // finished quits the loop.
    QEventLoop loop;
    QObject::connect(&checking, &ChannelCheck::finished, &loop, &QEventLoop::quit);
    if (errIsTerminal)
        QObject::connect(&checking, &ChannelCheck::progress, &loop, [&err](int doneCount, int total) {
            err.write(u"\rПроверка: %1 из %2"_s.arg(doneCount).arg(total).toUtf8());
        });
    checking.start(targets);
    loop.exec();
    // The newline that closes the progress line is only written when a progress line could have
    // been shown.
    if (errIsTerminal && !targets.isEmpty())
        err.write("\n");
    return checking.results();
}

// Uses the address when the title is blank, and otherwise the title with runs of whitespace
// collapsed. A name longer than 48 characters keeps 47 and gets an ellipsis, so a 60-character
// title is shown as 48.
QString shownName(const CatalogRow& row, const CheckTarget& target) {
    const QString name = row.title.trimmed().isEmpty() ? target.address.toString() : row.title.simplified();
    return name.size() > widestName ? name.first(widestName - 1) + u'…' : name;
}

// Every name is padded to the longest shown name, so the results line up in one column; the target
// is rebuilt from the raw row address only to name untitled rows.
void printTable(const QList<CatalogRow>& rows, const QList<CheckResult>& results, QIODevice& out) {
    QStringList names;
    qsizetype width = 0;
    for (const CatalogRow& row : rows) {
        names << shownName(row, CheckTarget::ofRow(row.address));
        width = std::max(width, names.last().size());
    }
    for (qsizetype i = 0; i < rows.size(); ++i)
        say(out, names[i].leftJustified(width) + u"  "_s + results[i].text());
}

// Results that count as neither working nor failed are reported as unchecked. Example: 10 results,
// 6 working and 3 failed give 1 unchecked.
QString summary(const QList<CheckResult>& results) {
    int working = 0;
    int failing = 0;
    for (const CheckResult& result : results) {
        working += result.works() ? 1 : 0;
        failing += result.failed() ? 1 : 0;
    }
    QString text =
        u"Проверено: %1. Работают: %2. Не отвечают: %3."_s.arg(results.size()).arg(working).arg(failing);
    if (const qsizetype unchecked = results.size() - working - failing; unchecked > 0)
        text += u" Не проверены (не http и не https): %1."_s.arg(unchecked);
    return text;
}

// Keeps the results and removes the rows whose failure is final when asked to.
int keep(const CheckRequest& request, const QList<CatalogRow>& rows, const QList<CheckResult>& results,
         QIODevice& out) {
    // Every result is stored with the current UTC time before any row is removed. Rows whose
    // failure is final are only counted, unless --remove-dead is given; then they are removed and
    // the count that removeRows returns is printed.
    QList<ItemChecks::Checked> checked;
    QStringList dead;
    for (qsizetype i = 0; i < rows.size(); ++i) {
        checked.append({rows[i].address, results[i]});
        if (results[i].isFinal())
            dead << rows[i].address;
    }
    ItemChecks(request.db).store(request.kind, checked, QDateTime::currentDateTimeUtc());
    if (request.removeDead)
        say(out, u"Удалено записей: %1."_s.arg(CatalogFile(request.db).removeRows(request.kind, dead)));
    else if (!dead.isEmpty())
        say(out, u"Не работают насовсем: %1 (удалить их: --remove-dead)."_s.arg(dead.size()));
    return done;
}

} // namespace

// Skips options, and also the argument after any option that takes a value, so in "--db check list
// tv" the file name check is not taken for the command. The first other word decides. "--db=x"
// gives the name "db=x", which is not in withValue, so nothing more is skipped, and the attached
// value needs no skip.
bool CheckCommand::isAsked(const QStringList& arguments) {
    // The options of every command that take a value, which may look like a word.
    static const QStringList withValue{u"db"_s, u"format"_s, u"jobs"_s, u"timeout"_s, u"end"_s};
    for (qsizetype i = 0; i < arguments.size(); ++i) {
        const QString& argument = arguments[i];
        if (!argument.startsWith(u'-'))
            return argument == u"check"_s;
        const QString name = argument.sliced(argument.startsWith(u"--"_s) ? 2 : 1);
        if (withValue.contains(name))
            ++i;
    }
    return false;
}

// When help is asked for, the whole tool's usage is printed and the check succeeds; any other
// reading failure is returned as it came.
int CheckCommand::run(const QStringList& arguments, QIODevice& out, QIODevice& err, bool errIsTerminal,
                      PageSource* web) {
    CheckRequest request;
    if (const int read = readArguments(arguments, request, err); read != done) {
        if (read == helpAsked)
            out.write(CatalogTool::usage().toUtf8());
        return read == helpAsked ? done : read;
    }
    // The tool's downloader goes through the proxy Config.ini names; the check goes the same way.
    if (const auto* fetcher = dynamic_cast<const PageFetcher*>(web)) {
        request.options.proxyHost = fetcher->proxyServer();
        request.options.proxyPort = fetcher->proxyPort();
    }
    // Only init makes a catalog; a mistyped name must not leave an empty file behind.
    if (!QFileInfo(request.db).isFile()) {
        say(err, u"%1: каталога нет (создать пустой: kvelto-catalog --db %1 init)"_s.arg(request.db));
        return failed;
    }
    try {
        // The rows are read once, and that same list is checked, printed and kept, so all three
        // see one order.
        const QList<CatalogRow> rows = CatalogFile(request.db).rows(request.kind);
        const QList<CheckResult> results = check(request, rows, request.options, err, errIsTerminal);
        printTable(rows, results, out);
        say(out, summary(results));
        return keep(request, rows, results, out);
    } catch (const Failure& failure) {
        say(err, u"%1: %2"_s.arg(request.db, failure.message()));
        return failed;
    }
}
