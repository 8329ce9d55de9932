#pragma once

#include "base/MediaKind.h"
#include "base/ui/ListWindow.h"

#include <QObject>
#include <QString>
#include <QStringList>
#include <functional>

class Dialogs;
class PageSource;
class QWidget;
struct ImportResult;

// Playlists brought into the catalog's active list: files chosen in the open-file dialog or
// dropped onto the window, or a list downloaded from an address the user types. The wait
// cursor shows while importing; a box tells how many rows were added and how many entries were
// left out (named in its details), or the first problem when nothing was added; then the list
// is read again.
class PlaylistImport : public QObject {
    Q_OBJECT
public:
    using Window = ListWindow;
    // `web` downloads the lists named by address.
    PlaylistImport(Window window, Dialogs& dialogs, PageSource& web, QString catalogPath);

    // The open-file dialog, then the import of the files chosen.
    void chooseAndImport();
    // A box asking for a list's address, then the import of the list there.
    void askAndImportAddress();
    // Files, or http(s) addresses of lists.
    void import(const QStringList& files);

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    void report(const ImportResult& result);

    Window m_window;
    Dialogs& m_dialogs;
    PageSource& m_web;
    QString m_catalogPath;
};
