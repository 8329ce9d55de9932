/*
 * Imports playlist files into the window's active catalog list, either chosen in a file dialog or
 * dropped on the window as local files. The constructor turns on drops and filters the window's
 * own events. A drop collects the paths and queues import. import writes through a CatalogFile
 * under a wait cursor, then reports the first error, or else the count added, and rereads the
 * window.
 */
#include "catalog/ui/PlaylistImport.h"

#include "base/Dialogs.h"
#include "base/ErrorText.h"
#include "catalog/CatalogFile.h"

#include <QApplication>
#include <QDragEnterEvent>
#include <QDropEvent>
#include <QMimeData>
#include <QScopeGuard>
#include <QWidget>
#include <algorithm>

using namespace Qt::StringLiterals;

PlaylistImport::PlaylistImport(Window window, Dialogs& dialogs, QString catalogPath)
    : QObject(&window.widget), m_window(std::move(window)), m_dialogs(dialogs),
      m_catalogPath(std::move(catalogPath)) {
    m_window.widget.setAcceptDrops(true);
    m_window.widget.installEventFilter(this);
}

void PlaylistImport::chooseAndImport() {
    const QStringList files = m_dialogs.chooseFiles(
        u"Импорт списка"_s, u"Списки воспроизведения (*.m3u *.m3u8 *.pls *.csv *.txt);;Все файлы (*)"_s);
    if (!files.isEmpty())
        import(files);
}

void PlaylistImport::import(const QStringList& files) {
    ImportResult result;
    {
        QApplication::setOverrideCursor(Qt::WaitCursor);
        // The scope guard restores the cursor when the block ends, also when importFiles throws.
        const auto restore = qScopeGuard([] { QApplication::restoreOverrideCursor(); });
        // The CatalogFile lives only inside this block, so it is destroyed before any message box
        // opens.
        CatalogFile catalog(m_catalogPath);
        result = catalog.importFiles(m_window.activeList(), files);
    }
    if (!result.errors.isEmpty()) {
        // Only the first error is shown, and the window is not reread in that case.
        m_dialogs.error(errorBoxText(result.errors.first().toString()));
        return;
    }
    m_dialogs.information(u"Добавлено записей: %1"_s.arg(result.added));
    m_window.reread();
}

bool PlaylistImport::eventFilter(QObject* watched, QEvent* event) {
    // Events of other objects pass through untouched.
    if (watched != &m_window.widget)
        return false;
    if (event->type() == QEvent::DragEnter) {
        auto* enter = static_cast<QDragEnterEvent*>(event);
        const QList<QUrl> urls = enter->mimeData()->urls();
        // A drag is accepted only when it carries at least one URL and every one is a local file;
        // the event is consumed either way.
        if (!urls.isEmpty() &&
            std::all_of(urls.cbegin(), urls.cend(), [](const QUrl& url) { return url.isLocalFile(); }))
            enter->acceptProposedAction();
        return true;
    }
    if (event->type() == QEvent::Drop) {
        auto* drop = static_cast<QDropEvent*>(event);
        QStringList files;
        for (const QUrl& url : drop->mimeData()->urls())
            files << url.toLocalFile();
        drop->acceptProposedAction();
        // After the drop has ended, so that the boxes do not run inside the drag's own loop.
        QMetaObject::invokeMethod(
            this, [this, files] { m_window.run([this, files] { import(files); }); }, Qt::QueuedConnection);
        return true;
    }
    return false;
}
