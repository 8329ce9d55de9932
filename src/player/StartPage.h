#pragma once

#include "base/Site.h"

#include <QObject>
#include <QString>
#include <QTimer>

class BrowserView;

// Shows the start-up page in the player view and blanks the view at the second
// tick of a one-second timer; the timer then stays off for the rest of the run.
// The program arms the timer at start and asks for the page once its window has been painted
// (the engine's navigation would hold that paint back); a page still waiting at the first tick is
// shown then, so it always comes before the blanking.
class StartPage : public QObject {
    Q_OBJECT
public:
    StartPage(BrowserView& view, const Site& site, QObject* parent = nullptr);

    // Arms the timer; the start-up page waits for showWaitingPage() or the first tick.
    void start();
    // Navigates to the waiting start-up page, once. A refused navigation is reported through
    // failed() and stops the timer.
    void showWaitingPage();
    [[nodiscard]] bool pageWaiting() const { return m_pageWaiting; }
    // The timer's tick; a refused navigation is reported through failed().
    void tick();

    [[nodiscard]] qint32 counter() const { return m_counter; }
    [[nodiscard]] QTimer& timer() { return m_timer; }

signals:
    // A tick failed; the message is the failure's own, for the error box.
    void failed(const QString& message);

private:
    [[nodiscard]] QString pageAddress() const;
    // False when refused: the failure was reported and the timer stopped.
    bool navigateOrReport(const QString& target);
    void stopAfterFailure();

    BrowserView& m_view;
    Site m_site;
    qint32 m_counter = 0;
    bool m_pageWaiting = false;
    QTimer m_timer;
};
