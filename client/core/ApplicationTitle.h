#pragma once

#include <QString>

namespace nelvo {

// The application title: the softname of version.dat once the main window is shown, empty before. It is
// the caption of the main window and of error boxes that have no caption of their own, and the product
// name of the about box. It is kept here and not as the toolkit's display name, which the toolkit would
// append to the caption of every dialog ("警示 — ...").
QString applicationTitle();
void setApplicationTitle(const QString &title);

} // namespace nelvo
