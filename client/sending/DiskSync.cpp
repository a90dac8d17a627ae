#include "DiskSync.h"

#include <QFile>

#include <fcntl.h>
#include <unistd.h>

bool SyncToDisk(int fd)
{
    return fd >= 0 && ::fdatasync(fd) == 0;
}

bool SyncToDisk(QFile &file)
{
    return file.flush() && SyncToDisk(file.handle());
}

bool SyncFolder(const QString &folder)
{
    const int fd = ::open(QFile::encodeName(folder).constData(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (fd < 0)
        return false;
    const bool synced = ::fsync(fd) == 0;
    ::close(fd);
    return synced;
}
