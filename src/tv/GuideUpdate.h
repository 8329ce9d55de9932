#pragma once

#include <QList>
#include <QString>
#include <QStringList>

#include <functional>

class PageSource;

// Reads every programme guide the catalog knows into its guide file (see ProgrammeGuide): the
// guides the imported lists name, those added by hand, and those Config.ini's [Guide] sources=
// lists. Runs on any thread (the program runs it on a worker thread of its own).
class GuideUpdate {
public:
    // How one source fared.
    struct Outcome {
        QString source;
        QString failure; // empty when it was read
        int programmes = 0;
    };
    // An update is due when a source was not tried for this long.
    static constexpr qint64 refreshAge = 12 * 3600;

    // `web` downloads the guides named by address; without it they cannot be read.
    GuideUpdate(QString catalogPath, PageSource* web);

    // The catalog's guides, then those of the settings file at configPath (when it exists), each once.
    [[nodiscard]] static QStringList sourcesOf(const QString& catalogPath, const QString& configPath);
    // Reads each source and replaces its programmes; a source that fails keeps its earlier
    // ones. `keepGoing` is asked now and then; false ends the update (the source being read
    // keeps its earlier programmes). Throws Failure only when the guide file cannot be written.
    QList<Outcome> run(const QStringList& sources, qint64 now, const std::function<bool()>& keepGoing = {});

private:
    QString m_catalogPath;
    PageSource* m_web;
};
