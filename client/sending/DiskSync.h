#pragma once

#include <QString>

class QFile;

// Written through to the disk, not only to the system's cache: what a power cut must not take back.
bool SyncToDisk(QFile &file);
bool SyncToDisk(int fd);
// The folder's entries (a file just created or renamed there) on the disk.
bool SyncFolder(const QString &folder);
