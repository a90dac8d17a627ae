#pragma once

#include <QString>

// Lengths of message text are UTF-16 code units with a line break counting 2, because the gateway and the
// phone see CR LF. The editors of this toolkit hand over bare LF, so every text is brought to CR LF before
// it is measured, cut or sent.
QString WithCrLf(const QString &text);

// Length of a text in the unit above (the user sees it as "个字").
int MessageLength(const QString &text);

// Whether the text shows anything: not only blanks, control characters and the marks that take no room
// (zero-width space, the direction marks, the byte order mark). A message of those looks empty on the
// phone and is refused like an empty one.
bool HasVisibleText(const QString &text);
// A NUL ends the text for the gateway, which would send it cut there.
bool ContainsNul(const QString &text);
