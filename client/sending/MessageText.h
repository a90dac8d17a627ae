#pragma once

#include <QString>

// Lengths of message text are UTF-16 code units with a line break counting 2, because the gateway and the
// phone see CR LF. The editors of this toolkit hand over bare LF, so every text is brought to CR LF before
// it is measured, cut or sent.
QString WithCrLf(const QString &text);

// Length of a text in the unit above (the user sees it as "个字").
int MessageLength(const QString &text);

// The messages the service bills for a text of `length` sent whole to a number whose one message holds
// `limit`: a longer text goes as a long message of one part per `limit` characters begun; an empty text
// still costs one. A limit of 0 or less counts as one message's 70.
int MessageParts(int length, int limit);

// Whether the text shows anything: not only blanks, control characters and the marks that take no room
// (zero-width space, the direction marks, the byte order mark). A message of those looks empty on the
// phone and is refused like an empty one.
bool HasVisibleText(const QString &text);
// A NUL ends the text for the gateway, which would send it cut there.
bool ContainsNul(const QString &text);
