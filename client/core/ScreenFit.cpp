/*
 * Moves and shrinks a remembered window rectangle so that it lies wholly on the screen that
 * overlaps it most.
 */
#include "ScreenFit.h"

namespace nelvo {

QRect FitOnScreens(const QRect &wanted, const QList<QRect> &screens)
{
    if (screens.isEmpty() || !wanted.isValid())
        return wanted;
    QRect screen = screens.first();
    qint64 shown = 0;
    for (const QRect &candidate : screens) {
        const QRect common = candidate.intersected(wanted);
        // The area is computed in 64 bits because width times height of a large rectangle can
        // exceed an int.
        const qint64 area = common.isValid() ? qint64(common.width()) * common.height() : 0;
        if (area > shown) {
            shown = area;
            screen = candidate;
        }
    }
    const QSize size = wanted.size().boundedTo(screen.size());
    // Example: a screen from x 0 with width 1920 and a window 1000 wide at x 1500 give an upper
    // bound of 920, so x becomes 920.
    const int x = qBound(screen.left(), wanted.left(), screen.left() + screen.width() - size.width());
    const int y = qBound(screen.top(), wanted.top(), screen.top() + screen.height() - size.height());
    return QRect(QPoint(x, y), size);
}

} // namespace nelvo
