#pragma once

#include <QString>

// Closing the main window while automatic receiving is on may leave the client receiving in the tray. The
// user is asked once; the answer is kept in config.ini ([Tray] KeepReceiving) and asked no more.
// Returns true when the window should hide instead of ending the program.
bool KeepReceivingInTray(bool autoReceiving, bool trayAvailable, const QString &configFile);

extern const QString KeepInTrayQuestion;
