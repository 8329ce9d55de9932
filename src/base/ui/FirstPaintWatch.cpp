/*
 * Watches every event in the application through an application-wide event filter, from
 * construction until end() or destruction. While not ended, input events call beforeInput before
 * they reach their target. The first Paint of any widget in the watched window queues painted on a
 * zero timer. The filter never consumes an event.
 */
#include "base/ui/FirstPaintWatch.h"

#include <QCoreApplication>
#include <QEvent>
#include <QTimer>
#include <QWidget>

FirstPaintWatch::FirstPaintWatch(QWidget& window, std::function<void()> painted,
                                 std::function<void()> beforeInput)
    : m_window(window), m_painted(std::move(painted)), m_beforeInput(std::move(beforeInput)) {
    // An application-level filter sees events for all objects, before they are delivered.
    QCoreApplication::instance()->installEventFilter(this);
}

FirstPaintWatch::~FirstPaintWatch() {
    end();
}

void FirstPaintWatch::end() {
    if (m_ended)
        return;
    m_ended = true;
    // m_ended makes end() safe to repeat; the destructor relies on this.
    QCoreApplication::instance()->removeEventFilter(this);
}

bool FirstPaintWatch::eventFilter(QObject* watched, QEvent* event) {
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
        if (!m_ended)
            m_beforeInput();
        break;
    case QEvent::Paint:
        if (!m_paintSeen && !m_ended && watched->isWidgetType() &&
            static_cast<QWidget*>(watched)->window() == &m_window) {
            // Set before queuing, so later paints queue nothing more.
            m_paintSeen = true;
            // Run once this paint has been flushed to the screen.
            QTimer::singleShot(0, this, [this] {
                // Checked again because end() may run between the paint and this timer.
                if (!m_ended)
                    m_painted();
            });
        }
        break;
    default:
        break;
    }
    // The base filter returns false, so every event goes on to its target.
    return QObject::eventFilter(watched, event);
}
