#pragma once

#include <QString>
#include <QStringList>

// The rules both kinds of send journal keep in their folder: a journal is made under an unfinished name
// and renamed once whole, its owner holds an exclusive lock on it, and a journal nobody holds is waiting to
// be taken up.
namespace journalfile {

// Raises nelvo::Error with `what`, the path and the system's reason.
[[noreturn]] void Fail(const QString &what, const QString &path);

// The journals of `folder` ending in `suffix` that no running send holds. Unfinished ones older than a
// minute were cut short by a crash before anything depended on them, and are removed.
QStringList Waiting(const QString &folder, const QString &suffix, const QString &unfinishedSuffix);

// Opens `path` with `flags` and locks it for a new owner. -1 when it is gone, held by a running send, or
// was replaced while the lock was awaited; raises nelvo::Error on any other failure.
int OpenClaimed(const QString &path, int flags);

} // namespace journalfile
