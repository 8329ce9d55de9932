#pragma once

#include "base/MediaKind.h"
#include "catalog/CurrentItems.h"

#include <QWidget>
#include <functional>
#include <memory>

namespace Ui {
class FavoritesWindow;
}
struct KindLists;
class Dialogs;
class PlayCommand;
class Catalog;

// The favorites window: the three favorites lists, with play, delete, sort and
// close. Non-modal; closing only hides it, so its tab and lists stay as they were.
class FavoritesWindow : public QWidget {
    Q_OBJECT
public:
    // Playing a favorite makes it the main window's current item of its kind: the
    // window gets those holders and the play command, not the main window itself.
    FavoritesWindow(Catalog& catalog, CurrentItems& currentItems, PlayCommand& play, Dialogs& dialogs,
                    QWidget* parent = nullptr);
    ~FavoritesWindow() override;

    [[nodiscard]] MediaKind activeList() const;
    [[nodiscard]] FavoriteItems& favoriteItems() { return m_items; }

    void playCurrent();    // the play button (StartsBitBtn): plays the current favorite
    void deleteCurrent();  // the delete button (DelsBitBtn) and Escape, after a question
    void sortActiveList(); // the sort button (ABCsBitBtn): the active favorites list
    void hideWindow();     // the close button (ClosesBitBtn)
    // Shows the window in front: the first time centred over `over`, but not beyond the
    // desktop's left or top edge; later where the user left it.
    void showOver(const QWidget& over);

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    void play(MediaKind kind);
    void run(const std::function<void()>& command);
    [[nodiscard]] KindLists lists() const;

    std::unique_ptr<Ui::FavoritesWindow> m_ui;
    bool m_shownBefore = false;
    Catalog& m_catalog;
    CurrentItems& m_currentItems;
    PlayCommand& m_play;
    Dialogs& m_dialogs;
    FavoriteItems m_items;
};
