#include "player/ui/StartPageOnFirstPaint.h"

#include "player/StartPage.h"

std::unique_ptr<FirstPaintWatch> showStartPageOncePainted(QWidget& window, StartPage& startPage) {
    startPage.start();
    // The watch ends itself from its callbacks: they find it once it is made.
    auto watching = std::make_shared<FirstPaintWatch*>(nullptr);
    const auto show = [watching, &startPage] {
        (*watching)->end();
        startPage.showWaitingPage();
    };
    auto watch = std::make_unique<FirstPaintWatch>(window, show, show);
    *watching = watch.get();
    return watch;
}
