/*
 * Refreshes the programme guide stored beside a catalog from XMLTV sources, each of which is
 * either a web address or a file path. sourcesOf merges the catalog's own sources with those
 * listed in an ini file. run feeds each source through XmltvReader into
 * ProgrammeGuide::replaceSource and collects one Outcome per source. A Failure in one source is
 * recorded, and the loop moves on to the next.
 */
#include "guide/GuideUpdate.h"

#include "base/Failure.h"
#include "base/PageSource.h"
#include "catalog/CatalogFile.h"
#include "catalog/ItemFacts.h"
#include "guide/ProgrammeGuide.h"
#include "guide/XmltvReader.h"
#include "settings/IniFile.h"

#include <QBuffer>
#include <QFile>

using namespace Qt::StringLiterals;

GuideUpdate::GuideUpdate(QString catalogPath, PageSource* web)
    : m_catalogPath(std::move(catalogPath)), m_web(web) {}

// The catalog's sources come first. The comma list from the ini file is trimmed, and blanks and
// duplicates are skipped: with the catalog holding a.xml and the ini holding "a.xml, b.xml,,", the
// result is a.xml, b.xml. An empty or missing config path leaves only the catalog's list.
QStringList GuideUpdate::sourcesOf(const QString& catalogPath, const QString& configPath) {
    QStringList sources = ItemFacts(catalogPath).guideSources();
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
        // A null keepGoing means never stop. A stop here drops the remaining sources without
        // adding outcomes for them.
        if (keepGoing && !keepGoing())
            break;
        Outcome outcome{source, {}, 0};
        const auto read = [&](const XmltvReader::Handler& handler) {
            int seen = 0;
            // Asks now and then whether to go on, without a call per programme.
            const XmltvReader::Handler watched{handler.channel, [&](GuideProgramme&& programme) {
                                                   // Asks at the 2048th, 4096th and later programmes.
                                                   // The Failure thrown ends replaceSource partway
                                                   // through, and the catch below records it as this
                                                   // source's failure.
                                                   if (keepGoing && ++seen % 2048 == 0 && !keepGoing())
                                                       throw Failure(u"обновление прервано"_s);
                                                   handler.programme(std::move(programme));
                                               }};
            if (CatalogFile::isWebAddress(source)) {
                // Without a PageSource, web sources fail one by one while files are still read.
                if (!m_web)
                    throw Failure(u"программы передач из сети здесь не скачиваются"_s);
                // The whole download is held in memory and then parsed from a buffer.
                QByteArray bytes = m_web->fetchFile(source).bytes;
                QBuffer buffer(&bytes);
                buffer.open(QIODevice::ReadOnly);
                XmltvReader::read(buffer, watched);
            } else {
                QFile file(source);
                if (!file.open(QIODevice::ReadOnly))
                    throw Failure(u"файл не читается: %1"_s.arg(file.errorString()));
                XmltvReader::read(file, watched);
            }
        };
        // Only Failure is caught; any other exception leaves run and discards the outcomes
        // gathered so far.
        try {
            outcome.programmes = guide.replaceSource(source, read, now);
        } catch (const Failure& failure) {
            outcome.failure = failure.message();
        }
        outcomes.append(outcome);
    }
    return outcomes;
}
