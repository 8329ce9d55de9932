#include "player/StartPage.h"

#include "base/BrowserView.h"
#include "base/Failure.h"

#include <exception>
#include <utility>

using namespace Qt::StringLiterals;

StartPage::StartPage(BrowserView& view, const Site& site, QObject* parent)
    : QObject(parent), m_view(view), m_site(site) {
    m_timer.setObjectName(u"Timer1"_s);
    m_timer.setInterval(1000);
    connect(&m_timer, &QTimer::timeout, this, &StartPage::tick);
}

QString StartPage::pageAddress() const {
    // Without a start-up page the view starts blank; the timer runs all the same.
    return m_site.startPage.isEmpty() ? u"about:blank"_s : m_site.startPage;
}

void StartPage::start() {
    m_pageWaiting = true;
    m_counter = 2;
    m_timer.start();
}

void StartPage::showWaitingPage() {
    if (std::exchange(m_pageWaiting, false))
        navigateOrReport(pageAddress());
}

void StartPage::tick() {
    // A page still waiting comes before the blanking; refused, it ends the timer.
    if (std::exchange(m_pageWaiting, false) && !navigateOrReport(pageAddress()))
        return;
    --m_counter;
    if (m_counter != 0)
        return;
    // Stopped before navigating, so a failure is reported once only.
    m_timer.stop();
    navigateOrReport(u"about:blank"_s);
}

bool StartPage::navigateOrReport(const QString& target) {
    try {
        m_view.navigate(target);
        return true;
    } catch (const Failure& failure) {
        stopAfterFailure();
        emit failed(failure.message());
    } catch (const std::exception& error) {
        stopAfterFailure();
        emit failed(QString::fromUtf8(error.what()));
    }
    return false;
}

void StartPage::stopAfterFailure() {
    m_timer.stop();
    m_counter = 0;
}
