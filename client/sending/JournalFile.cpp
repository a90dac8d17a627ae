#include "JournalFile.h"

#include "NelvoError.h"

#include <QDateTime>
#include <QDir>
#include <QFile>
#include <QFileInfo>

#include <cerrno>
#include <cstring>
#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

namespace journalfile {

namespace {

bool sameFile(int fd, const QString &path)
{
    struct stat open = {};
    struct stat named = {};
    return ::fstat(fd, &open) == 0 && ::stat(QFile::encodeName(path).constData(), &named) == 0 &&
           open.st_dev == named.st_dev && open.st_ino == named.st_ino;
}

} // namespace

void Fail(const QString &what, const QString &path)
{
    throw nelvo::Error(what + QDir::toNativeSeparators(path) + QStringLiteral("（") +
                       QString::fromLocal8Bit(std::strerror(errno)) + QStringLiteral("）"));
}

QStringList Waiting(const QString &folder, const QString &suffix, const QString &unfinishedSuffix)
{
    QStringList waiting;
    const QDir dir(folder);
    for (const QFileInfo &info : dir.entryInfoList(
             {QLatin1Char('*') + suffix, QLatin1Char('*') + unfinishedSuffix}, QDir::Files, QDir::Name)) {
        const int fd = ::open(QFile::encodeName(info.filePath()).constData(), O_RDONLY | O_CLOEXEC);
        if (fd < 0)
            continue;
        const bool free = ::flock(fd, LOCK_SH | LOCK_NB) == 0;
        ::close(fd);
        if (!free)
            continue;
        if (info.fileName().endsWith(suffix))
            waiting.append(info.filePath());
        else if (info.lastModified().secsTo(QDateTime::currentDateTime()) > 60)
            QFile::remove(info.filePath());
    }
    return waiting;
}

int OpenClaimed(const QString &path, int flags)
{
    const int fd = ::open(QFile::encodeName(path).constData(), flags | O_CLOEXEC);
    if (fd < 0) {
        if (errno == ENOENT)
            return -1;
        Fail(QStringLiteral("无法打开发送日志 "), path);
    }
    if (::flock(fd, LOCK_EX | LOCK_NB) != 0) {
        const int saved = errno;
        ::close(fd);
        errno = saved;
        if (saved == EWOULDBLOCK)
            return -1;
        Fail(QStringLiteral("无法锁定发送日志 "), path);
    }
    // Whoever held it before may have finished and removed it while we waited for the lock.
    if (!sameFile(fd, path)) {
        ::close(fd);
        return -1;
    }
    return fd;
}

} // namespace journalfile
