#pragma once

#include "base/ui/FirstPaintWatch.h"

#include <memory>

class QWidget;
class StartPage;

// Starts the start page's timer and asks for the page once `window` has been painted, or before
// input that comes first: the engine's first navigation held the first paint back by some 20 ms.
// The watch lives as long as the returned object.
[[nodiscard]] std::unique_ptr<FirstPaintWatch> showStartPageOncePainted(QWidget& window,
                                                                        StartPage& startPage);
