/*
 * Checks which rows of a TV or radio list still answer, in the background, and acts on the
 * outcome. start copies the list's addresses into m_addresses, builds the check targets through
 * ItemFacts, creates a fresh ChannelCheck and installs an application-wide event filter so that
 * Escape can cancel. When the check ends, finished removes the filter, restores the status line,
 * stores every result through keepResults, and then offers removal unless the user cancelled.
 * keepResults pairs results[i] with m_addresses[i], so the two must stay in the same order.
 */
#include "tv/ui/ListCheck.h"

#include "base/Dialogs.h"
#include "catalog/CatalogFile.h"
#include "catalog/ItemFacts.h"
#include "catalog/Query.h"
#include "tv/ChannelCheck.h"
#include "tv/ItemChecks.h"

#include <QApplication>
#include <QDateTime>
#include <QKeyEvent>

using namespace Qt::StringLiterals;

ListCheck::ListCheck(Window window, Dialogs& dialogs, QString catalogPath, QObject* parent)
    : QObject(parent), m_window(std::move(window)), m_dialogs(dialogs),
      m_catalogPath(std::move(catalogPath)) {}

// The filter is removed here as well, so the application never calls eventFilter on a destroyed
// object if it is destroyed while a check runs.
ListCheck::~ListCheck() {
    qApp->removeEventFilter(this);
}

// This is false before the first start, while m_check is still null.
bool ListCheck::isRunning() const {
    return m_check && m_check->isRunning();
}

void ListCheck::start(MediaKind kind, const Query& list, const QString& proxyHost, int proxyPort) {
    if (isRunning())
        return;
    if (kind == MediaKind::Video) {
        m_dialogs.message(u"Проверить можно списки «Онлайн ТВ» и «Радио»."_s);
        return;
    }
    m_kind = kind;
    m_cancelled = false;
    // The addresses are rebuilt on each start and read again in keepResults, after the check ends.
    m_addresses.clear();
    for (int row = 0, rows = list.recordCount(); row < rows; ++row)
        m_addresses << list.address(row);
    // Each stream is asked with the headers its list named, kept beside its row.
    QList<CheckTarget> targets;
    for (const QString& played : ItemFacts(m_catalogPath).playedRows(kind, m_addresses))
        targets << CheckTarget::ofRow(played);
    ChannelCheck::Options options;
    options.proxyHost = proxyHost;
    options.proxyPort = proxyPort;
    // A new checker replaces the previous one and drops its results; the isRunning guard above
    // means the old one has already finished.
    m_check = std::make_unique<ChannelCheck>(options);
    connect(m_check.get(), &ChannelCheck::progress, this, &ListCheck::progress);
    connect(m_check.get(), &ChannelCheck::finished, this, [this] { m_window.run([this] { finished(); }); });
    // The filter is installed before the check starts, so Escape works from the first moment;
    // finished removes it.
    qApp->installEventFilter(this);
    // The status shows "Проверка: 0 из N" at once, before the checker reports any progress.
    progress(0, static_cast<int>(targets.size()));
    m_check->start(targets);
}

void ListCheck::cancel() {
    if (!isRunning())
        return;
    // The flag is set before the checker is told to cancel, so finished still stores the partial
    // results but skips the removal question.
    m_cancelled = true;
    m_check->cancel();
}

bool ListCheck::eventFilter(QObject* watched, QEvent* event) {
    // Escape anywhere in the program's windows cancels, unless a box of its own is up.
    if (event->type() == QEvent::KeyPress && !QApplication::activeModalWidget()) {
        const auto* key = static_cast<QKeyEvent*>(event);
        // Only a bare Escape counts. Returning true swallows the key, so the focused widget never
        // sees it.
        if (key->key() == Qt::Key_Escape && key->modifiers() == Qt::NoModifier && isRunning()) {
            cancel();
            return true;
        }
    }
    return QObject::eventFilter(watched, event);
}

void ListCheck::progress(int done, int total) {
    m_window.showStatus(u"Проверка: %1 из %2"_s.arg(done).arg(total));
}

void ListCheck::finished() {
    qApp->removeEventFilter(this);
    m_window.restoreStatus();
    // Results are stored even after a cancel; only the removal offer depends on m_cancelled.
    const QStringList dead = keepResults();
    if (!m_cancelled)
        offerRemoval(dead);
}

QStringList ListCheck::keepResults() {
    const QList<CheckResult>& results = m_check->results();
    QList<ItemChecks::Checked> checked;
    QStringList dead;
    for (qsizetype i = 0; i < results.size(); ++i) {
        checked.append({m_addresses[i], results[i]});
        if (results[i].isFinal())
            dead << m_addresses[i];
    }
    // All rows of one check get the same UTC timestamp.
    ItemChecks(m_catalogPath).store(m_kind, checked, QDateTime::currentDateTimeUtc());
    return dead;
}

void ListCheck::offerRemoval(const QStringList& dead) {
    int working = 0;
    int failing = 0;
    // Working and failing rows are counted on their own, so the two totals need not add up to the
    // number of rows.
    for (const CheckResult& result : m_check->results()) {
        working += result.works() ? 1 : 0;
        failing += result.failed() ? 1 : 0;
    }
    const QString told = u"Работают: %1. Не отвечают: %2."_s.arg(working).arg(failing);
    if (dead.isEmpty()) {
        m_dialogs.message(told);
        return;
    }
    // Only the rows that fail for good go; say how many when others fail too.
    const QString which =
        dead.size() < failing ? u"\nИз них не работают насовсем: %1."_s.arg(dead.size()) : QString();
    // For example, 7 working, 3 failing and 2 final: the box reads "Работают: 7. Не отвечают: 3."
    // and then "Из них не работают насовсем: 2." before the question. With 3 final, the middle
    // line is left out.
    if (!m_dialogs.questionDefaultNo(told + which + u"\nУдалить неработающие записи?"_s))
        return;
    // Only the final failures go. The window then rereads its lists so the grids match the
    // catalog.
    CatalogFile(m_catalogPath).removeRows(m_kind, dead);
    m_window.reread();
}
