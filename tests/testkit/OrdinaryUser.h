#pragma once

#include <QString>

#include <sys/types.h>

// Permissions bind an ordinary user, not root. Tests of a folder or file the program may not write run
// inside this scope: when the test runs as root, the folder tree is given to the user "nobody" and the
// process acts as that user until the scope ends; otherwise nothing changes.
class OrdinaryUser
{
public:
    explicit OrdinaryUser(const QString &folderTree);
    ~OrdinaryUser();
    OrdinaryUser(const OrdinaryUser &) = delete;
    OrdinaryUser &operator=(const OrdinaryUser &) = delete;

    // False when the switch was needed and failed; the test cannot show anything then.
    bool isValid() const { return m_valid; }

private:
    bool m_switched = false;
    bool m_valid = true;
};
