/*
 * Handles guide add, update and unmatched against an existing catalog. add records one guide
 * source, storing a file as its absolute path and a web address as given. update reads every
 * source that GuideUpdate gathers from the catalog and the settings, and reports a programme count
 * or a failure for each. unmatched prints the TV channels for which the stored guide has no
 * programmes. A Failure from any of them becomes one line naming the catalog and a failed exit.
 */
#include "tools/GuideCommand.h"

#include "base/Failure.h"
#include "catalog/ItemFacts.h"
#include "playlists/CatalogLists.h"
#include "tools/ToolOutput.h"
#include "tv/GuideUpdate.h"
#include "tv/ProgrammeGuide.h"
#include "tv/XtreamAccount.h"

#include <QDateTime>
#include <QFileInfo>
#include <QIODevice>

using namespace Qt::StringLiterals;
using namespace ToolOutput;

namespace {

// A relative file is stored as an absolute path, so it names the same file when the tool runs from
// another folder. Adding a source that is already there is reported on out and is not an error.
int addSource(const QString& catalogPath, const QStringList& words, QIODevice& out, QIODevice& err) {
    QString source = words.value(0);
    if (!CatalogLists::isWebAddress(source)) {
        const QFileInfo file(source);
        if (!file.isFile()) {
            say(err, u"%1: файла нет"_s.arg(source));
            return failed;
        }
        source = file.absoluteFilePath();
    }
    const bool added = ItemFacts(catalogPath).addGuideSource(source);
    say(out,
        (added ? u"Программа передач добавлена: %1"_s : u"Эта программа передач уже есть: %1"_s).arg(source));
    return done;
}

// With no sources the update is done, not failed. One unreadable source makes the whole update
// fail, while the other sources are still read and reported.
int update(const QString& catalogPath, const QString& configPath, QIODevice& out, QIODevice& err,
           PageSource* web) {
    const QStringList sources = GuideUpdate::sourcesOf(catalogPath, configPath);
    if (sources.isEmpty()) {
        say(out, u"Программ передач нет: их называют импортированные списки (url-tvg), Config.ini "
                 u"([Guide] sources=) и kvelto-catalog guide add"_s);
        return done;
    }
    bool allRead = true;
    for (const GuideUpdate::Outcome& outcome :
         GuideUpdate(catalogPath, web).run(sources, QDateTime::currentSecsSinceEpoch())) {
        if (outcome.failure.isEmpty()) {
            say(out, u"%1: передач %2"_s.arg(withoutPasswords(outcome.source)).arg(outcome.programmes));
        } else {
            // The whole line, failure text included, goes through withoutPasswords before it is
            // printed.
            say(err, withoutPasswords(u"%1: %2"_s.arg(outcome.source, outcome.failure)));
            allRead = false;
        }
    }
    return allRead ? done : failed;
}

// Each line is the channel's title, followed by a tab and its tvg-id when the channel has a guide
// id.
int unmatched(const QString& catalogPath, QIODevice& out) {
    const ProgrammeGuide guide(ProgrammeGuide::besideCatalog(catalogPath));
    for (const CatalogChannel& channel : ItemFacts(catalogPath).tvChannels()) {
        if (guide.hasProgrammes(channel))
            continue;
        QString line = channel.title;
        if (!channel.attributes.guideId.isEmpty())
            line += u"\ttvg-id=%1"_s.arg(channel.attributes.guideId);
        say(out, line);
    }
    return done;
}

} // namespace

QString GuideCommand::usage() {
    return u"  kvelto-catalog [--db ФАЙЛ] guide add АДРЕС|ФАЙЛ\n"
           u"  kvelto-catalog [--db ФАЙЛ] guide update\n"
           u"  kvelto-catalog [--db ФАЙЛ] guide unmatched\n"_s;
}

int GuideCommand::run(const QString& catalogPath, const QStringList& words, const QString& configPath,
                      QIODevice& out, QIODevice& err, PageSource* web) {
    const QString action = words.value(0);
    // add takes exactly one source after it, and the other actions take nothing. Example: "guide
    // add" alone is one word and is refused as wrong usage.
    const qsizetype wanted = action == u"add"_s ? 2 : 1;
    if ((action != u"add"_s && action != u"update"_s && action != u"unmatched"_s) || words.size() != wanted) {
        say(err, u"kvelto-catalog: guide add АДРЕС|ФАЙЛ, guide update или guide unmatched"_s);
        return wrongUsage;
    }
    // This runs after the usage check, so a bad action is reported as wrong usage even when the
    // catalog is missing.
    if (!QFileInfo(catalogPath).isFile()) {
        say(err, u"%1: каталога нет (создать пустой: kvelto-catalog --db %1 init)"_s.arg(catalogPath));
        return failed;
    }
    try {
        if (action == u"add"_s)
            return addSource(catalogPath, words.mid(1), out, err);
        if (action == u"update"_s)
            return update(catalogPath, configPath, out, err, web);
        return unmatched(catalogPath, out);
    } catch (const Failure& failure) {
        say(err, u"%1: %2"_s.arg(catalogPath, failure.message()));
        return failed;
    }
}
