#include "catalog/ui/ListCompletion.h"

#include "catalog/Catalog.h"

#include <QCoreApplication>
#include <QEvent>
#include <QTimer>
#include <QWidget>

ListCompletion::ListCompletion(QWidget& window, Catalog& catalog) : m_window(window), m_catalog(catalog) {
    if (m_catalog.listsComplete()) {
        m_done = true;
        return;
    }
    QCoreApplication::instance()->installEventFilter(this);
    connect(&m_catalog, &Catalog::restRead, this, &ListCompletion::complete);
}

ListCompletion::~ListCompletion() {
    if (!m_done)
        QCoreApplication::instance()->removeEventFilter(this);
}

bool ListCompletion::eventFilter(QObject* watched, QEvent* event) {
    switch (event->type()) {
    case QEvent::KeyPress:
    case QEvent::ShortcutOverride:
    case QEvent::MouseButtonPress:
    case QEvent::MouseButtonDblClick:
    case QEvent::Wheel:
    case QEvent::ContextMenu:
    case QEvent::DragEnter:
    case QEvent::Drop:
    case QEvent::TouchBegin:
    case QEvent::TabletPress:
    case QEvent::InputMethod:
        complete(); // before the event is delivered
        break;
    case QEvent::Paint:
        if (!m_scheduled && watched->isWidgetType() &&
            static_cast<QWidget*>(watched)->window() == &m_window) {
            // Read once this paint has reached the screen, brought when read.
            m_scheduled = true;
            QTimer::singleShot(0, this, [this] {
                if (!m_done && !m_catalog.readRest())
                    complete();
            });
        }
        break;
    default:
        break;
    }
    return QObject::eventFilter(watched, event);
}

void ListCompletion::complete() {
    if (m_done)
        return;
    m_done = true;
    QCoreApplication::instance()->removeEventFilter(this);
    m_catalog.completeLists();
}
