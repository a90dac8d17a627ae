#pragma once

#include <QString>

// What the sending engine has to tell its user: why a send did not start, or what became of it. The front
// end shows it: a window as a warning or an information box, nelvosend on stderr or stdout.
struct SendNotice
{
    bool warning = false;
    QString text; // empty: nothing to tell
    bool isEmpty() const { return text.isEmpty(); }
};
