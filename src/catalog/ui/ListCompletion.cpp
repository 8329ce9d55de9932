/*
 * Makes completeLists run at most once: an already complete catalog is marked done at once;
 * otherwise a paint watch and the catalog's restRead signal both lead to complete, guarded by
 * m_done.
 */
#include "catalog/ui/ListCompletion.h"

#include "base/ui/FirstPaintWatch.h"
#include "catalog/Catalog.h"

ListCompletion::ListCompletion(QWidget& window, Catalog& catalog) : m_catalog(catalog) {
    if (m_catalog.listsComplete()) {
        m_done = true;
        return;
    }
    m_watch = std::make_unique<FirstPaintWatch>(
        window,
        [this] {
            // Read now, brought when read.
            if (!m_done && !m_catalog.readRest())
                complete();
        },
        [this] { complete(); });
    connect(&m_catalog, &Catalog::restRead, this, &ListCompletion::complete);
}

ListCompletion::~ListCompletion() = default;

void ListCompletion::complete() {
    if (m_done)
        return;
    m_done = true;
    m_watch->end();
    m_catalog.completeLists();
}
