#pragma once

#include <QString>

#include <future>

class QFile;

// Written through to the disk, not only to the system's cache: what a power cut must not take back.
bool SyncToDisk(QFile &file);
bool SyncToDisk(int fd);
// SyncToDisk(fd) on a thread that stays for the next one: a send writes its journal through once per
// request, and a thread started each time would cost more than the write.
std::future<bool> SyncToDiskInBackground(int fd);
// The folder's entries (a file just created or renamed there) on the disk.
bool SyncFolder(const QString &folder);
