/*
 * Opens the radio-station directory window and connects it to the player and the catalog lists.
 * The first call to show builds the StationDirectory from the servers named in the settings file,
 * and builds the window over it. Every call then copies the fetcher's current proxy into the
 * directory and starts a search. Playing a station goes through the list window's run. Adding
 * writes to the catalog file and reloads the list window only when the radio list is in front.
 */
#include "radio/ui/StationDirectoryCommand.h"

#include "base/ui/ProgramFonts.h"
#include "net/PageFetcher.h"
#include "player/PlayCommand.h"
#include "playlists/CatalogLists.h"
#include "radio/StationDirectory.h"
#include "radio/ui/StationDirectoryWindow.h"
#include "settings/IniFile.h"

StationDirectoryCommand::StationDirectoryCommand(Window window, PlayCommand& play, Dialogs& dialogs,
                                                 const PageFetcher& fetcher, QString configPath,
                                                 QString catalogPath)
    : m_window(std::move(window)), m_play(play), m_dialogs(dialogs), m_fetcher(fetcher),
      m_configPath(std::move(configPath)), m_catalogPath(std::move(catalogPath)) {}

// Defined here rather than in the header because destroying the two unique_ptr members needs their
// complete types, which only this file includes.
StationDirectoryCommand::~StationDirectoryCommand() = default;

void StationDirectoryCommand::show() {
    if (!m_directoryWindow) {
        m_directory =
            std::make_unique<StationDirectory>(StationDirectory::configuredServers(IniFile(m_configPath)));
        m_directoryWindow = std::make_unique<StationDirectoryWindow>(
            *m_directory,
            StationDirectoryWindow::Actions{[this](const DirectoryStation& station) {
                                                // The station is captured by value, so the closure
                                                // handed to run holds its own copy of the address
                                                // and name rather than a reference into the window's
                                                // results.
                                                m_window.run([this, station] {
                                                    m_play.playRadio(station.address, station.name);
                                                });
                                            },
                                            [this](const DirectoryStation& station) { return add(station); }},
            m_dialogs, &m_window.widget);
        m_directoryWindow->setWindowFlag(Qt::Window);
        ProgramFonts::spreadWindowFont(*m_directoryWindow);
    }
    // Runs on every show, not only when the window is built, so a proxy changed in the settings
    // since the last opening is used by the search that follows.
    m_directory->setProxy(m_fetcher.proxyServer(), m_fetcher.proxyPort());
    m_directoryWindow->showAndSearch();
}

bool StationDirectoryCommand::add(const DirectoryStation& station) {
    // A fresh CatalogLists is opened over the catalog path for each add. Its false result is
    // passed through unchanged, and the window reports it as a station already in the list.
    if (!CatalogLists(m_catalogPath).addStation(station.name, station.address, station.logo))
        return false;
    // Other lists do not show radio stations, so only a radio list that is in front needs to be
    // read again to show the new entry.
    if (m_window.activeList() == MediaKind::Radio)
        m_window.reread();
    return true;
}
