/*
 * Dispatches the catalog tool's command line. A check is handed to CheckCommand before any
 * parsing, because its options are not known to the parser here. Otherwise one QCommandLineParser
 * reads the options shared by all commands and refuses any option given to a command that does not
 * use it. init, guide, catchup and account then go to their own handlers. import, export and list
 * need a kind word; checkListArguments checks their remaining words, and they are bundled into a
 * ListCommand that runListCommand runs against an existing catalog file. A Failure thrown while
 * the catalog is used becomes one line on err naming the catalog file, and a failed exit.
 */
#include "tools/CatalogTool.h"

#include "base/Failure.h"
#include "base/FileReason.h"
#include "base/ProgramPlaces.h"
#include "playlists/CatalogLists.h"
#include "tools/AccountCommand.h"
#include "tools/CatchupCommand.h"
#include "tools/CheckCommand.h"
#include "tools/GuideCommand.h"
#include "tools/ToolOutput.h"
#include "tv/XtreamAccount.h"

#include <QCommandLineParser>
#include <QCoreApplication>
#include <QElapsedTimer>
#include <QFile>
#include <QFileInfo>
#include <QIODevice>
#include <QSaveFile>
#include <optional>

using namespace Qt::StringLiterals;
using namespace ToolOutput;

namespace {

// Maps the list word to a MediaKind by exact comparison, so another spelling such as "TV" gives
// nullopt, which run reports as wrong usage.
std::optional<MediaKind> kindNamed(const QString& name) {
    if (name == u"video"_s)
        return MediaKind::Video;
    if (name == u"tv"_s)
        return MediaKind::Tv;
    if (name == u"radio"_s)
        return MediaKind::Radio;
    return std::nullopt;
}

// The program's settings file, as the program beside this tool finds it.
QString settingsFile() {
    return ProgramPlaces::forExecutable(QCoreApplication::applicationDirPath()).settingsFile();
}

// Bundles importFiles' inputs so runListCommand can pass them as one braced list; web may be null,
// and then lists named by an address cannot be downloaded.
struct ImportRequest {
    MediaKind kind;
    QStringList files;
    ImportMode mode;
    PageSource* web;
};

// Runs one import and turns its ImportResult into messages: errors and then warnings on err, and a
// summary on out. It fails when strict mode met any error, or when nothing was added and there
// were errors. An import that added nothing and had no errors, such as one where every entry was a
// duplicate, still returns done.
int importFiles(CatalogLists& catalog, const ImportRequest& request, QIODevice& out, QIODevice& err,
                bool errIsTerminal) {
    QElapsedTimer clock;
    clock.start();
    bool shown = false;
    // Progress is only written when err is a terminal and the import has run for at least a
    // second, so short imports print none; the carriage return rewrites the same line on each
    // call.
    const auto progress = [&](qsizetype doneCount, qsizetype total) {
        if (!errIsTerminal || clock.elapsed() < 1000)
            return;
        err.write(u"\rИмпорт: %1 из %2"_s.arg(doneCount).arg(total).toUtf8());
        shown = true;
    };
    const ImportResult result =
        catalog.importFiles(request.kind, request.files, request.mode, progress, request.web);
    // A progress line is never ended with a newline, so one is written here before the first
    // message; otherwise the message would be written over the progress text.
    if (shown)
        err.write("\n");
    for (const CatalogProblem& problem : result.errors)
        say(err, problem.toString());
    // Each warning is taken by value so that the prefix is added to a copy, leaving result
    // unchanged.
    for (CatalogProblem problem : result.warnings) {
        problem.text = u"предупреждение: "_s + problem.text;
        say(err, problem.toString());
    }
    // With --strict, one bad entry among many sets refusedWhole and the whole import is reported
    // as refused; without --strict, the same input can add the other entries and report the bad
    // one as skipped.
    const bool refusedWhole = request.mode == ImportMode::AllOrNothing && !result.errors.isEmpty();
    if (refusedWhole || (result.added == 0 && !result.errors.isEmpty())) {
        say(err, refusedWhole ? u"Ничего не добавлено: в списках есть ошибки (--strict)"_s
                              : u"Ничего не добавлено"_s);
        return failed;
    }
    // Example: added 5, two errors and 3 duplicates give "Добавлено записей: 5. Пропущено: 2. (уже
    // были в списке и пропущены: 3)".
    QString summary = u"Добавлено записей: %1"_s.arg(result.added);
    if (!result.errors.isEmpty())
        summary += u". Пропущено: %1."_s.arg(result.errors.size());
    if (result.duplicates > 0)
        summary += u" (уже были в списке и пропущены: %1)"_s.arg(result.duplicates);
    say(out, summary);
    return done;
}

// The whole export is built in memory first, so its warnings are printed before any output and the
// text is written in one piece. An empty output name or "-" sends it to out.
int exportList(CatalogLists& catalog, MediaKind kind, CatalogLists::ListFormat format, const QString& output,
               QIODevice& out, QIODevice& err) {
    QList<CatalogProblem> warnings;
    const QByteArray text = catalog.exportList(kind, format, warnings);
    for (CatalogProblem problem : warnings) {
        problem.text = u"предупреждение: "_s + problem.text;
        say(err, problem.toString());
    }
    if (output.isEmpty() || output == u"-"_s) {
        out.write(text);
        return done;
    }
    // Written beside and renamed over: an old file is never left half replaced.
    QSaveFile file(output);
    // A short write or a failed commit also counts as failure; a QSaveFile that is not committed
    // discards its temporary file, so any old output stays as it was.
    if (!file.open(QIODevice::WriteOnly) || file.write(text) != text.size() || !file.commit()) {
        say(err, u"%1: файл не записывается: %2"_s.arg(output, fileReason(file, FileUse::write)));
        return failed;
    }
    return done;
}

// Any Failure from CatalogLists::create, whatever its cause, becomes one line naming the path and
// a failed exit.
int initCatalog(const QString& db, const QStringList& words, QIODevice& out, QIODevice& err) {
    if (!words.isEmpty())
        return usageError(err, u"у init нет аргументов"_s);
    try {
        CatalogLists::create(db);
    } catch (const Failure& failure) {
        say(err, u"%1: %2"_s.arg(db, failure.message()));
        return failed;
    }
    say(out, u"Создан каталог %1"_s.arg(db));
    return done;
}

// The arguments after a list command's kind: files to import, one output to export to, nothing
// to list; for export also the format's name. Returns wrongUsage after saying why, else done.
int checkListArguments(const QString& command, const QStringList& words, const QString& formatName,
                       std::optional<CatalogLists::ListFormat>& format, QIODevice& err) {
    if (command == u"import"_s && words.isEmpty())
        return usageError(err, u"не заданы файлы для импорта"_s);
    if (command == u"list"_s && !words.isEmpty())
        return usageError(err, u"у list нет других аргументов"_s);
    // format is only set for export; for import and list it stays nullopt, and runListCommand
    // dereferences it only for export.
    if (command == u"export"_s) {
        if (formatName == u"m3u"_s)
            format = CatalogLists::ListFormat::M3u;
        else if (formatName == u"csv"_s)
            format = CatalogLists::ListFormat::Csv;
        else
            return usageError(err, u"формат бывает m3u или csv"_s);
        // These words come after the kind, so none means standard output and one names the output
        // file.
        if (words.size() > 1)
            return usageError(err, u"у export один файл вывода"_s);
    }
    return done;
}

// An import, export or list command whose arguments were checked.
struct ListCommand {
    QString command;
    QString db;
    MediaKind kind;
    QStringList words;
    std::optional<CatalogLists::ListFormat> format;
    ImportMode mode;
    PageSource* web;
};

// The file must exist before CatalogLists opens it. The catalog is opened once and the command is
// chosen by name. Anything other than import or export falls through to list, which relies on run
// having already limited the command to these three.
int runListCommand(const ListCommand& c, QIODevice& out, QIODevice& err, bool errIsTerminal) {
    // Only init makes a catalog; a mistyped name must not leave an empty file behind.
    if (!QFileInfo(c.db).isFile()) {
        say(err, u"%1: каталога нет (создать пустой: kvelto-catalog --db %1 init)"_s.arg(c.db));
        return failed;
    }
    try {
        CatalogLists catalog(c.db);
        if (c.command == u"import"_s)
            return importFiles(catalog, {c.kind, c.words, c.mode, c.web}, out, err, errIsTerminal);
        if (c.command == u"export"_s)
            return exportList(catalog, c.kind, *c.format, c.words.value(0), out, err);
        // Each line is the title, a tab, and the address with its passwords taken out by
        // withoutPasswords, so credentials kept in stream addresses are not printed.
        for (const CatalogRow& row : catalog.rows(c.kind))
            say(out, row.title + u'\t' + withoutPasswords(row.address));
        return done;
    } catch (const Failure& failure) {
        say(err, u"%1: %2"_s.arg(c.db, failure.message()));
        return failed;
    }
}

} // namespace

// Joins this tool's own syntax lines with the syntax lines from guide, catchup and account,
// followed by the option notes and a paragraph for each command.
QString CatalogTool::usage() {
    return u"Использование:\n"
           u"  kvelto-catalog [--db ФАЙЛ] init\n"
           u"  kvelto-catalog [--db ФАЙЛ] import [--strict] video|tv|radio ФАЙЛ|АДРЕС...\n"
           u"  kvelto-catalog [--db ФАЙЛ] export video|tv|radio [--format m3u|csv] [ВЫВОД]\n"
           u"  kvelto-catalog [--db ФАЙЛ] list video|tv|radio\n"
           u"  kvelto-catalog [--db ФАЙЛ] check tv|radio [--jobs N] [--timeout С] [--remove-dead]\n"_s +
           GuideCommand::usage() + CatchupCommand::usage() + AccountCommand::usage() +
           u"\n"
           u"  --db ФАЙЛ      каталог (по умолчанию bdv.db в текущей папке)\n"
           u"  --format m3u|csv  формат выгрузки (по умолчанию m3u; без ВЫВОДа — в стандартный вывод)\n"
           u"  --strict       импорт всё или ничего: при любой неверной записи каталог не меняется\n"
           u"  --jobs N       проверка: сколько адресов спрашивать сразу (по умолчанию 4)\n"
           u"  --timeout С    проверка: сколько секунд ждать каждый адрес (по умолчанию 10)\n"
           u"  --remove-dead  проверка: удалить записи, чей адрес не существует, не принимает соединений\n"
           u"                 или удалён (NO HOST, REFUSED, HTTP 404, HTTP 410)\n"
           u"\n"
           u"Импорт читает списки M3U/M3U8, PLS и CSV (название,адрес) из файлов или по адресам http(s)\n"
           u"и добавляет их записи в список видео, ТВ или радио. Записи, которые нельзя сохранить,\n"
           u"пропускаются, каждая названа строкой ФАЙЛ:СТРОКА: причина. Код выхода 0, если что-то\n"
           u"добавлено; 1, если ничего добавить нельзя; 2 при неверном вызове.\n"
           u"\n"
           u"check спрашивает каждый адрес списка и печатает ответ: OK, TIMEOUT, HTTP КОД, NOT MEDIA,\n"
           u"NO HOST, REFUSED, TLS; результаты с временем проверки остаются в каталоге. Код выхода 0,\n"
           u"если проверка прошла, что бы она ни нашла; 1, если каталог не читается.\n"
           u"\n"
           u"guide: программы передач XMLTV (обычные, .gz или .xz) для списка ТВ. add запоминает\n"
           u"программу, update читает все (их называют также заголовки импортированных списков и\n"
           u"Config.ini [Guide] sources=), unmatched называет каналы без передач. update выходит с\n"
           u"кодом 1, если какую-то программу прочитать не удалось (её прежние передачи остаются).\n"
           u"\n"
           u"catchup печатает адрес архива канала ТВ с этим названием: от НАЧАЛА до КОНЦА (местное время\n"
           u"ГГГГ-ММ-ДДTЧЧ:ММ) или, без --end, передачи из телепрограммы, которая начинается в НАЧАЛО, с\n"
           u"запасом (Config.ini [Catchup] before=5 и after=15, минуты). Ничего не скачивает. Код выхода\n"
           u"0, если адрес напечатан; 1, если канала, архива или передачи нет или адрес отвергнут.\n"
           u"\n"
           u"account: аккаунты провайдеров (панели Xtream). add входит (пароль читается со стандартного\n"
           u"ввода и хранится в связке ключей рабочего стола или в файле provider-passwords.json рядом с\n"
           u"Config.ini, доступном только владельцу) и добавляет каналы, радио и фильмы аккаунта; refresh\n"
           u"заменяет их свежими, сохраняя свои записи и избранное; remove удаляет аккаунт и его записи.\n"_s;
}

// The order matters: check is detected before the parser runs, because --jobs, --timeout and
// --remove-dead are not added here and would make parse fail.
int CatalogTool::run(const QStringList& arguments, QIODevice& out, QIODevice& err, bool errIsTerminal,
                     PageSource* web) {
    if (CheckCommand::isAsked(arguments))
        return CheckCommand::run(arguments, out, err, errIsTerminal, web);
    QCommandLineParser parser;
    // Single-dash words are read as long options, so -db works like --db and is not split into -d
    // -b.
    parser.setSingleDashWordOptionMode(QCommandLineParser::ParseAsLongOptions);
    // The default bdv.db is a relative path, so it is resolved against the current directory.
    const QCommandLineOption dbOption(u"db"_s, QString(), u"FILE"_s, u"bdv.db"_s);
    const QCommandLineOption formatOption(u"format"_s, QString(), u"FORMAT"_s, u"m3u"_s);
    const QCommandLineOption strictOption(u"strict"_s);
    const QCommandLineOption endOption(u"end"_s, QString(), u"END"_s);
    const QCommandLineOption helpOption(QStringList{u"h"_s, u"help"_s});
    parser.addOptions({dbOption, formatOption, strictOption, endOption, helpOption});
    // The parser expects the program name first, so one is put back in front of the arguments.
    if (!parser.parse(QStringList{u"kvelto-catalog"_s} + arguments))
        return usageError(err, parser.errorText());
    if (parser.isSet(helpOption)) {
        out.write(usage().toUtf8());
        return done;
    }
    QStringList words = parser.positionalArguments();
    if (words.isEmpty())
        return usageError(err, u"не задана команда"_s);
    const QString command = words.takeFirst();
    const QString db = parser.value(dbOption);
    // The shared parser accepts every option for every command, so each option is refused here
    // unless the command is the one that uses it.
    if (command != u"export"_s && parser.isSet(formatOption))
        return usageError(err, u"--format бывает только у export"_s);
    if (command != u"import"_s && parser.isSet(strictOption))
        return usageError(err, u"--strict бывает только у import"_s);
    if (command != u"catchup"_s && parser.isSet(endOption))
        return usageError(err, u"--end бывает только у catchup"_s);

    if (command == u"init"_s)
        return initCatalog(db, words, out, err);
    if (command == u"guide"_s)
        return GuideCommand::run(db, words, settingsFile(), out, err, web);
    if (command == u"catchup"_s)
        return CatchupCommand::run(db, words, parser.value(endOption), settingsFile(), out, err);
    if (command == u"account"_s) {
        // Standard input is wrapped only for account, the one command here that is given an input
        // device.
        QFile in;
        (void)in.open(stdin, QIODevice::ReadOnly);
        return AccountCommand::run(db, words, settingsFile(), in, out, err);
    }
    // Commands with their own handler have already returned, so what is left must be one of the
    // three list commands.
    if (command != u"import"_s && command != u"export"_s && command != u"list"_s)
        return usageError(err, u"неизвестная команда «%1»"_s.arg(command));
    if (words.isEmpty())
        return usageError(err, u"не задан список: video, tv или radio"_s);
    // takeFirst removes the kind word, so words then holds only the files to import or the export
    // output.
    const std::optional<MediaKind> kind = kindNamed(words.takeFirst());
    if (!kind)
        return usageError(err, u"список бывает video, tv или radio"_s);

    std::optional<CatalogLists::ListFormat> format;
    if (const int checked = checkListArguments(command, words, parser.value(formatOption), format, err);
        checked != done)
        return checked;

    // --strict selects AllOrNothing, and otherwise TakeWhatFits is used; every list command is
    // given the mode, but only importFiles reads it.
    return runListCommand({command, db, *kind, words, format,
                           parser.isSet(strictOption) ? ImportMode::AllOrNothing : ImportMode::TakeWhatFits,
                           web},
                          out, err, errIsTerminal);
}
