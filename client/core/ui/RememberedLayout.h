#pragma once

#include <QString>

class QWidget;

namespace nelvo {

// Keeps what the user made of a window for the signed-in account from one run to the next: the size and
// place of a top-level window (maximised or not), the positions of its splitters, and the column widths
// and sort column of its grids (table and tree views with an object name). All of it is written to
// layout.ini beside config.ini, in the data folder, when the window hides, and restored when it is shown
// the first time. A grid with nothing stored yet fits its columns to their content; a remembered window
// that would lie off the screens there are now (a smaller screen since) is brought back onto one.
//
// `name` tells the window apart in the file; one call per window, usually in its constructor.
void RememberLayout(QWidget *window, const QString &name);

// Whether a geometry of `name` is stored for the signed-in account (a picker then stays where the user
// left it instead of centring itself).
bool HasRememberedGeometry(const QString &name);

// The file of the remembered layouts.
QString RememberedLayoutFile();

} // namespace nelvo
