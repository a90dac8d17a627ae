#pragma once

#include <QString>

#include <functional>

namespace nelvo {

// The general error handler: shows the text of an error in a message box, and whoever raised it goes on.
void ShowGeneralError(const QString &text);

// Runs `step`; an error it raises is shown by the general error handler and the caller goes on. The start
// and the end of the program run outside the event loop, where nothing else would catch it. True when the
// step ran to its end.
bool RunShowingErrors(const std::function<void()> &step);

} // namespace nelvo
