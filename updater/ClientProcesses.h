#pragma once

#include <QList>
#include <QString>

#include <sys/types.h>

namespace updater {

// The running processes of this user whose executable is `executable` (matched by /proc/<pid>/exe against
// its canonical path, also when the file was replaced since it started), this process excepted.
QList<pid_t> FindProcessesOf(const QString &executable);

struct StopReport
{
    int asked = 0;  // processes asked to end
    int killed = 0; // of those, ended by force after the grace time
};

// Asks every such process to end (SIGTERM), waits up to `graceMs` for them to be gone while the event
// loop runs, then ends those left by force (SIGKILL). Other users' processes are never touched.
StopReport StopProcessesOf(const QString &executable, int graceMs);

} // namespace updater
