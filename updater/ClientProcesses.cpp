#include "ClientProcesses.h"

#include <QDir>
#include <QElapsedTimer>
#include <QEventLoop>
#include <QFile>
#include <QFileInfo>
#include <QTimer>

#include <csignal>
#include <sys/stat.h>
#include <unistd.h>

namespace updater {

namespace {

constexpr int kPollMs = 50;
// SIGKILL cannot be refused, but the kernel still needs a moment to take the process down.
constexpr int kKilledWaitMs = 2000;

QString canonicalExecutable(const QString &executable)
{
    const QString canonical = QFileInfo(executable).canonicalFilePath();
    return canonical.isEmpty() ? QDir::cleanPath(QFileInfo(executable).absoluteFilePath()) : canonical;
}

// Whether `pid` still runs `executable` for this user. A process that has ended (a zombie included) has no
// readable exe link, so it no longer matches; neither does a new process that took over its number.
bool runs(pid_t pid, const QString &executable)
{
    const QByteArray proc = "/proc/" + QByteArray::number(pid);
    struct stat info
    {
    };
    if (::stat(proc.constData(), &info) != 0 || info.st_uid != ::geteuid())
        return false;
    char target[4096];
    const ssize_t length = ::readlink((proc + "/exe").constData(), target, sizeof target - 1);
    if (length <= 0)
        return false;
    QString path = QFile::decodeName(QByteArray(target, int(length)));
    // A program file replaced while it runs still names the process, marked as deleted.
    const QString deleted = QStringLiteral(" (deleted)");
    if (path.endsWith(deleted) && path != executable)
        path.chop(deleted.size());
    return path == executable;
}

QList<pid_t> stillRunning(const QList<pid_t> &pids, const QString &executable)
{
    QList<pid_t> left;
    for (pid_t pid : pids) {
        if (runs(pid, executable))
            left.append(pid);
    }
    return left;
}

// Waits while the event loop runs; the processes still there after `ms`.
QList<pid_t> waitUntilGone(QList<pid_t> pids, const QString &executable, int ms)
{
    pids = stillRunning(pids, executable);
    if (pids.isEmpty() || ms <= 0)
        return pids;
    QElapsedTimer waited;
    waited.start();
    QEventLoop loop;
    QTimer poll;
    QObject::connect(&poll, &QTimer::timeout, &loop, [&] {
        pids = stillRunning(pids, executable);
        if (pids.isEmpty() || waited.elapsed() >= ms)
            loop.quit();
    });
    poll.start(kPollMs);
    loop.exec();
    return pids;
}

} // namespace

QList<pid_t> FindProcessesOf(const QString &executable)
{
    const QString wanted = canonicalExecutable(executable);
    const pid_t self = ::getpid();
    QList<pid_t> found;
    const QStringList entries = QDir(QStringLiteral("/proc")).entryList(QDir::Dirs | QDir::NoDotAndDotDot);
    for (const QString &entry : entries) {
        bool ok = false;
        const pid_t pid = pid_t(entry.toInt(&ok));
        if (ok && pid > 0 && pid != self && runs(pid, wanted))
            found.append(pid);
    }
    return found;
}

StopReport StopProcessesOf(const QString &executable, int graceMs)
{
    const QString wanted = canonicalExecutable(executable);
    StopReport report;
    const QList<pid_t> pids = FindProcessesOf(wanted);
    for (pid_t pid : pids) {
        if (::kill(pid, SIGTERM) == 0)
            ++report.asked;
    }
    const QList<pid_t> stubborn = waitUntilGone(pids, wanted, graceMs);
    for (pid_t pid : stubborn) {
        if (::kill(pid, SIGKILL) == 0)
            ++report.killed;
    }
    waitUntilGone(stubborn, wanted, kKilledWaitMs);
    return report;
}

} // namespace updater
