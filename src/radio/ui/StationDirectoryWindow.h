#pragma once

#include "radio/StationDirectory.h"

#include <QDialog>
#include <QList>
#include <QTimer>
#include <functional>

class Dialogs;
class QLineEdit;
class QPushButton;
class QStatusBar;
class QTableWidget;

// "Каталог радиостанций": stations of the public directory, found by name and country, played
// in the player view without being added, or added to the radio list. The search runs 300 ms
// after the last key; Enter on a row plays it, Escape closes the window.
class StationDirectoryWindow : public QDialog {
    Q_OBJECT
public:
    struct Actions {
        std::function<void(const DirectoryStation&)> play;
        // True when the station was added, false when the list already has its address.
        std::function<bool(const DirectoryStation&)> add;
    };

    StationDirectoryWindow(StationDirectory& directory, Actions actions, Dialogs& dialogs,
                           QWidget* parent = nullptr);

    // Shows the window and searches with what its boxes hold.
    void showAndSearch();

private:
    void searchNow();
    void showStations(const QList<DirectoryStation>& stations);
    void showFailure(const QString& reason);
    [[nodiscard]] const DirectoryStation* selected() const;
    void playSelected();
    void addSelected();

    StationDirectory& m_directory;
    Actions m_actions;
    Dialogs& m_dialogs;
    QLineEdit* m_search;
    QLineEdit* m_country;
    QTableWidget* m_grid;
    QPushButton* m_play;
    QPushButton* m_add;
    QStatusBar* m_status;
    QTimer m_typing;
    QList<DirectoryStation> m_stations;
};
