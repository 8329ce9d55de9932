/*
 * Reads programme guides into the catalog's guide file, one source at a time, and reports how each
 * fared. sourcesOf() builds the list from the catalog's guide sources, then adds those from the
 * settings file. run() opens the ProgrammeGuide beside the catalog. For each source it downloads
 * web guides first, then hands replaceSource() a reader closure, which that method calls inside
 * its own transaction. keepGoing is asked before each source and, through watchedBy(), every 2048
 * programmes. Any Failure ends up in that source's Outcome instead of stopping the loop.
 */
#include "tv/GuideUpdate.h"

#include "base/Failure.h"
#include "base/FileReason.h"
#include "base/PageSource.h"
#include "catalog/ItemFacts.h"
#include "playlists/CatalogLists.h"
#include "settings/IniFile.h"
#include "tv/ProgrammeGuide.h"
#include "tv/XmltvReader.h"

#include <QBuffer>
#include <QFile>

#include <memory>

using namespace Qt::StringLiterals;

namespace {

// The handler with a look now and then at whether to go on, without a call per programme.
XmltvReader::Handler watchedBy(const XmltvReader::Handler& handler, const std::function<bool()>& keepGoing) {
    // Without a keepGoing function there is nothing to ask, so the handler is used as it is and no
    // count is kept.
    if (!keepGoing)
        return handler;
    // The lambda below is not mutable, so it cannot change a captured int. A counter held through
    // a shared pointer can be incremented, and every copy of the std::function counts on the same
    // value.
    auto seen = std::make_shared<int>(0);
    return {handler.channel, [handler, keepGoing, seen](GuideProgramme&& programme) {
                // Only programmes are counted, so the question comes at the 2048th, 4096th, …
                // programme. Throwing Failure aborts the read, and replaceSource() rolls back to
                // the source's earlier programmes.
                if (++*seen % 2048 == 0 && !keepGoing())
                    throw Failure(u"обновление прервано"_s);
                handler.programme(std::move(programme));
            }};
}

// Reads a guide from its downloaded bytes, or from its file when there are none.
void readGuide(const QString& source, QByteArray* downloaded, const XmltvReader::Handler& handler) {
    // A non-null buffer means the source was a web address whose bytes are already in memory.
    if (downloaded) {
        // The QBuffer reads the downloaded array in place; the array outlives the buffer because
        // it belongs to the caller.
        QBuffer buffer(downloaded);
        buffer.open(QIODevice::ReadOnly);
        XmltvReader::read(buffer, handler);
        return;
    }
    // Otherwise the source is taken as a local file path.
    QFile file(source);
    if (!file.open(QIODevice::ReadOnly))
        throw Failure(u"файл не читается: %1"_s.arg(fileReason(file, FileUse::read)));
    XmltvReader::read(file, handler);
}

} // namespace

GuideUpdate::GuideUpdate(QString catalogPath, PageSource* web)
    : m_catalogPath(std::move(catalogPath)), m_web(web) {}

// Catalog sources come first, in their order. Config entries are trimmed, empty ones are skipped
// and already listed ones are dropped: " a.xml, ,b.xml" adds "a.xml" and "b.xml".
QStringList GuideUpdate::sourcesOf(const QString& catalogPath, const QString& configPath) {
    QStringList sources = ItemFacts(catalogPath).guideSources();
    // An empty or missing configPath leaves just the catalog's list.
    if (!configPath.isEmpty() && QFile::exists(configPath)) {
        const QString listed = IniFile(configPath).ReadString(u"Guide"_s, u"sources"_s, {});
        for (const QString& source : listed.split(u',', Qt::SkipEmptyParts))
            if (const QString trimmed = source.trimmed(); !trimmed.isEmpty() && !sources.contains(trimmed))
                sources.append(trimmed);
    }
    return sources;
}

QList<GuideUpdate::Outcome> GuideUpdate::run(const QStringList& sources, qint64 now,
                                             const std::function<bool()>& keepGoing) {
    ProgrammeGuide guide(ProgrammeGuide::besideCatalog(m_catalogPath));
    QList<Outcome> outcomes;
    for (const QString& source : sources) {
        // A stop here leaves the remaining sources without an Outcome; the result lists only the
        // sources that were tried.
        if (keepGoing && !keepGoing())
            break;
        Outcome outcome{source, {}, 0};
        // A guide on the web is downloaded before its programmes are replaced: the guide's
        // write lock is held only while it is read.
        QByteArray downloaded;
        QString downloadFailure;
        const bool onWeb = CatalogLists::isWebAddress(source);
        if (onWeb) {
            try {
                // A download failure is kept rather than thrown. It is raised again inside `read`,
                // so replaceSource() records the attempt and its message like any other read
                // failure.
                if (!m_web)
                    throw Failure(u"программы передач из сети здесь не скачиваются"_s);
                downloaded = m_web->fetchFile(source).bytes;
            } catch (const Failure& failure) {
                downloadFailure = failure.message();
            }
        }
        // replaceSource() calls this closure within its transaction, after it has cleared the
        // source's old rows. Throwing here rolls those deletions back.
        const auto read = [&](const XmltvReader::Handler& handler) {
            if (!downloadFailure.isEmpty())
                throw Failure(downloadFailure);
            readGuide(source, onWeb ? &downloaded : nullptr, watchedBy(handler, keepGoing));
        };
        try {
            // When keepGoing turns false mid-read, the interruption arrives here as a Failure and
            // becomes this source's failure. The check at the top of the loop then ends the run.
            outcome.programmes = guide.replaceSource(source, read, now);
        } catch (const Failure& failure) {
            outcome.failure = failure.message();
        }
        outcomes.append(outcome);
    }
    return outcomes;
}
