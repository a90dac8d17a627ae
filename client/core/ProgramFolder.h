#pragma once

#include <QString>

// The folder of the running executable, ending in "/". Every file of the program is this folder plus a
// relative path written with "/" or "\".
QString ProgramFolder();

namespace nelvo {

// The folder that holds ini/, database/, sendlist/ and update/, ending in "/". A portable program folder
// keeps them beside bin/ ("<bin>/../"). An installation (a folder this user may not write, or one whose bin/
// holds the file "per-user-data", as the package's does) gives each user a folder of their own,
// $XDG_DATA_HOME/Nelvodesk/, made from the installation's ini/ and database/ on first use; no other user may
// enter it. This is the only place that knows where a user's data lives.
QString DataFolder();
// The same for another program folder (the updater works on the folder it was started for).
QString DataFolderOf(const QString &programFolder);
// The client's log files: bin/Log of a portable folder, Log/ in the user's data folder otherwise.
QString LogFolder();

// Points ProgramFolder() somewhere else for the rest of the run (an installation copy under test, a tool
// working on a program folder); an empty text returns to the executable's folder.
void setProgramFolder(const QString &folder);

// Turns a path of the system into one this file system opens: "\" becomes "/", and each component is
// matched without regard to case against what exists, so "..\Update\" and "../update/" name one folder.
// Components that do not exist yet are kept as written.
QString resolvePath(const QString &path);

} // namespace nelvo
