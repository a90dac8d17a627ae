#pragma once

#include <QList>
#include <QRect>

namespace nelvo {

// Where a window remembered from an earlier run goes now: on the screen that shows most of it (the first
// screen when none shows any), shrunk to that screen's size where it is larger and moved until it lies
// wholly on it. A screen that is smaller or gone since must not leave a window out of reach.
QRect FitOnScreens(const QRect &wanted, const QList<QRect> &screens);

} // namespace nelvo
