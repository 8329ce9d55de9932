/*
 * Imports playlists into the active list of the catalog at m_catalogPath. The file dialog, a typed
 * address and a drop onto the window all end in import(), which runs CatalogLists::importFiles
 * under a wait cursor. The resulting ImportResult goes to report(), which shows a box and has the
 * window read its list again. The object is a child of the window's widget and filters that
 * widget's drag and drop events.
 */
#include "playlists/ui/PlaylistImport.h"

#include "base/Dialogs.h"
#include "base/ErrorText.h"
#include "playlists/CatalogLists.h"

#include <QApplication>
#include <QDragEnterEvent>
#include <QDropEvent>
#include <QMimeData>
#include <QScopeGuard>
#include <QWidget>
#include <algorithm>

using namespace Qt::StringLiterals;

// As the widget's child the object is deleted with it. Accepting drops and installing the filter
// are both needed before drags reach eventFilter.
PlaylistImport::PlaylistImport(Window window, Dialogs& dialogs, PageSource& web, QString catalogPath)
    : QObject(&window.widget), m_window(std::move(window)), m_dialogs(dialogs), m_web(web),
      m_catalogPath(std::move(catalogPath)) {
    m_window.widget.setAcceptDrops(true);
    m_window.widget.installEventFilter(this);
}

void PlaylistImport::chooseAndImport() {
    const QStringList files = m_dialogs.chooseFiles(
        u"Импорт списка"_s, u"Списки воспроизведения (*.m3u *.m3u8 *.pls *.csv *.txt);;Все файлы (*)"_s);
    // A cancelled dialog gives no files and nothing happens.
    if (!files.isEmpty())
        import(files);
}

void PlaylistImport::askAndImportAddress() {
    const QString address = m_dialogs.askText(u"Импорт списка по адресу…"_s, u"Адрес списка:"_s);
    // An empty answer, from cancelling or from a blank field, does nothing. An address that is not
    // http(s) is refused before any download.
    if (address.isEmpty())
        return;
    if (!CatalogLists::isWebAddress(address)) {
        m_dialogs.error(errorBoxText(u"Адрес списка начинается с http:// или https://: «%1»"_s.arg(address)));
        return;
    }
    import({address});
}

void PlaylistImport::import(const QStringList& files) {
    ImportResult result;
    {
        // The inner block ends before report(), so the guard restores the cursor and the catalog
        // object is gone before any box opens; the guard also restores it if importFiles throws.
        QApplication::setOverrideCursor(Qt::WaitCursor);
        const auto restore = qScopeGuard([] { QApplication::restoreOverrideCursor(); });
        CatalogLists catalog(m_catalogPath);
        // TakeWhatFits is passed with m_web, which downloads the lists named by address.
        result = catalog.importFiles(m_window.activeList(), files, ImportMode::TakeWhatFits, {}, &m_web);
    }
    report(result);
}

void PlaylistImport::report(const ImportResult& result) {
    // When nothing was added, only the first problem is shown, as an error box, and the list is
    // not read again.
    if (result.added == 0 && !result.errors.isEmpty()) {
        m_dialogs.error(errorBoxText(result.errors.first().toString()));
        return;
    }
    const QString added = u"Добавлено записей: %1"_s.arg(result.added);
    // With no problems the box gives only the count, which may be 0 when the files held no
    // entries.
    if (result.errors.isEmpty()) {
        m_dialogs.information(added);
    } else {
        QStringList leftOut;
        for (const CatalogProblem& problem : result.errors)
            leftOut << problem.toString();
        // The count of left-out entries goes in the text and each problem, one per line, in the
        // details.
        m_dialogs.information(u"%1. Пропущено: %2."_s.arg(added).arg(result.errors.size()),
                              leftOut.join(u'\n'));
    }
    m_window.reread();
}

bool PlaylistImport::eventFilter(QObject* watched, QEvent* event) {
    if (watched != &m_window.widget)
        return false;
    if (event->type() == QEvent::DragEnter) {
        auto* enter = static_cast<QDragEnterEvent*>(event);
        const QList<QUrl> urls = enter->mimeData()->urls();
        // The drag is accepted only when every dragged item is a local file. True is returned
        // either way, so the widget never handles DragEnter itself.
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
