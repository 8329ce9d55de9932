#pragma once

#include <QObject>
#include <functional>

class QWidget;

// Work that can wait until a window has first been painted, so that the window shows sooner.
// `painted` runs once that first paint has reached the screen; until the watch is ended,
// `beforeInput` runs whenever input comes (a key, a click, the wheel, a drop), before the input
// is delivered, so that the input acts on what the work brings.
class FirstPaintWatch : public QObject {
public:
    FirstPaintWatch(QWidget& window, std::function<void()> painted, std::function<void()> beforeInput);
    ~FirstPaintWatch() override;
    FirstPaintWatch(const FirstPaintWatch&) = delete;
    FirstPaintWatch& operator=(const FirstPaintWatch&) = delete;

    // Stops watching; may be called from either callback.
    void end();

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    QWidget& m_window;
    std::function<void()> m_painted;
    std::function<void()> m_beforeInput;
    bool m_ended = false;
    bool m_paintSeen = false;
};
