#pragma once

#include "base/MediaKind.h"
#include "base/ui/ListWindow.h"

#include <QObject>
#include <QString>
#include <QStringList>
#include <functional>
#include <memory>

class ChannelCheck;
class Dialogs;
class Query;

// Which rows of the current list still work (Ctrl+K): the list's addresses are checked in the
// background (ChannelCheck) with the progress on the window's status line ("Проверка: 37 из
// 420"), the window usable meanwhile; Escape cancels. The results are kept in the catalog with the
// time of the check. At the end a box says how many rows work and how many do not, and asks
// whether to remove the rows whose failure is final (No is its default); then the lists are read
// again.
class ListCheck : public QObject {
    Q_OBJECT
public:
    using Window = ListWindow;
    ListCheck(Window window, Dialogs& dialogs, QString catalogPath, QObject* parent = nullptr);
    ~ListCheck() override;
    ListCheck(const ListCheck&) = delete;
    ListCheck& operator=(const ListCheck&) = delete;

    // Checks the rows `list` shows now, through the proxy at proxyHost:proxyPort (none when the
    // host is empty). While a check runs, another one does not start.
    void start(MediaKind kind, const Query& list, const QString& proxyHost, int proxyPort);
    void cancel();
    [[nodiscard]] bool isRunning() const;

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    void progress(int done, int total);
    void finished();
    // Keeps the results; the addresses of the rows whose failure is final.
    QStringList keepResults();
    void offerRemoval(const QStringList& dead);

    Window m_window;
    Dialogs& m_dialogs;
    QString m_catalogPath;
    MediaKind m_kind = MediaKind::Tv;
    QStringList m_addresses; // the rows checked, as stored
    bool m_cancelled = false;
    std::unique_ptr<ChannelCheck> m_check;
};
