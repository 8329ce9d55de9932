#pragma once

#include "base/MediaKind.h"
#include "base/ui/ListWindow.h"

#include <QString>
#include <functional>
#include <memory>

class Dialogs;
class PageFetcher;
class PlayCommand;
class QWidget;
class StationDirectory;
class StationDirectoryWindow;
struct DirectoryStation;

// Ctrl+R: the directory of radio stations. Its window is made at the first use, over the servers
// Config.ini names; it searches through the proxy of the settings tab, as the program's other
// downloads do. A station found is played without being added, or added to the radio list, which
// is read again when it is the list in front.
class StationDirectoryCommand {
public:
    using Window = ListWindow;
    StationDirectoryCommand(Window window, PlayCommand& play, Dialogs& dialogs, const PageFetcher& fetcher,
                            QString configPath, QString catalogPath);
    ~StationDirectoryCommand();
    StationDirectoryCommand(const StationDirectoryCommand&) = delete;
    StationDirectoryCommand& operator=(const StationDirectoryCommand&) = delete;

    void show();

private:
    // False when the list already has the station's address.
    bool add(const DirectoryStation& station);

    Window m_window;
    PlayCommand& m_play;
    Dialogs& m_dialogs;
    const PageFetcher& m_fetcher;
    QString m_configPath;
    QString m_catalogPath;
    std::unique_ptr<StationDirectory> m_directory;
    std::unique_ptr<StationDirectoryWindow> m_directoryWindow;
};
