#include "SendLock.h"

#include <QCoreApplication>
#include <QFile>

#include <atomic>
#include <cerrno>
#include <cstring>

#include <fcntl.h>
#include <sys/file.h>
#include <unistd.h>

namespace {

std::atomic<int> g_heldHere{0};

QString programName()
{
    const QString name = QCoreApplication::applicationName();
    return name.isEmpty() ? QString::fromLocal8Bit(program_invocation_short_name) : name;
}

QString systemError(int code)
{
    return QString::fromLocal8Bit(std::strerror(code));
}

} // namespace

SendLock::SendLock(const QString &databaseFile) : m_file(LockFile(databaseFile)) {}

SendLock::~SendLock()
{
    unlock();
}

QString SendLock::LockFile(const QString &databaseFile)
{
    return databaseFile + QStringLiteral(".sendlock");
}

bool SendLock::HeldInThisProcess()
{
    return g_heldHere.load() > 0;
}

int SendLock::openFile()
{
    m_error.clear();
    m_holder.clear();
    m_holderIsThisProcess = false;
    const int fd = ::open(QFile::encodeName(m_file).constData(), O_RDWR | O_CREAT | O_CLOEXEC, 0666);
    if (fd < 0)
        m_error = QStringLiteral("无法打开发送锁文件 ") + m_file + QStringLiteral("：") + systemError(errno);
    return fd;
}

bool SendLock::tryLock()
{
    if (isLocked())
        return true;
    const int fd = openFile();
    if (fd < 0)
        return false;
    int result;
    do
        result = ::flock(fd, LOCK_EX | LOCK_NB);
    while (result != 0 && errno == EINTR);
    if (result != 0) {
        const int code = errno;
        if (code == EWOULDBLOCK)
            readHolder(fd);
        else
            m_error =
                QStringLiteral("无法锁定发送锁文件 ") + m_file + QStringLiteral("：") + systemError(code);
        ::close(fd);
        return false;
    }
    m_fd = fd;
    ++g_heldHere;
    writeHolder();
    return true;
}

bool SendLock::lock(const std::function<void(const QString &holder)> &waiting)
{
    if (tryLock())
        return true;
    if (!m_error.isEmpty())
        return false;
    if (waiting)
        waiting(m_holder);
    const int fd = openFile();
    if (fd < 0)
        return false;
    int result;
    do
        result = ::flock(fd, LOCK_EX);
    while (result != 0 && errno == EINTR);
    if (result != 0) {
        m_error = QStringLiteral("无法锁定发送锁文件 ") + m_file + QStringLiteral("：") + systemError(errno);
        ::close(fd);
        return false;
    }
    m_fd = fd;
    ++g_heldHere;
    writeHolder();
    return true;
}

void SendLock::unlock()
{
    if (m_fd < 0)
        return;
    // The file stays: removing it would let a waiter lock a file that a newcomer then creates anew.
    ::close(m_fd);
    m_fd = -1;
    --g_heldHere;
}

// The holder's note is only for the message; a half-written one just makes the message vaguer.
void SendLock::writeHolder()
{
    const QByteArray note = QByteArray::number(qint64(::getpid())) + ' ' + programName().toUtf8() + '\n';
    if (::ftruncate(m_fd, 0) != 0)
        return;
    const ssize_t written = ::pwrite(m_fd, note.constData(), size_t(note.size()), 0);
    Q_UNUSED(written);
}

void SendLock::readHolder(int fd)
{
    char buffer[256];
    const ssize_t read = ::pread(fd, buffer, sizeof buffer - 1, 0);
    if (read <= 0)
        return;
    const QString note = QString::fromUtf8(buffer, int(read)).trimmed();
    const qsizetype blank = note.indexOf(QLatin1Char(' '));
    bool ok = false;
    const qint64 pid = note.left(blank).toLongLong(&ok);
    if (!ok || blank < 0)
        return;
    m_holderIsThisProcess = pid == qint64(::getpid());
    m_holder = note.mid(blank + 1) + QStringLiteral("（进程 ") + QString::number(pid) + QStringLiteral("）");
}

SendNotice TakeSendLock(SendLock &lock, const std::function<void(const QString &holder)> &waiting)
{
    const bool taken = waiting ? lock.lock(waiting) : lock.tryLock();
    if (taken)
        return {};
    if (!lock.error().isEmpty())
        return {true, lock.error() + QStringLiteral("\r\n短信没有发送。")};
    if (lock.heldByThisProcess())
        return {false, QStringLiteral("正在发送短信，请等本次发送结束后再发送！")};
    if (lock.holder().isEmpty())
        return {false, QStringLiteral("另一个程序正在用同一个数据库发送短信，请等它发送结束后再发送！")};
    return {false, lock.holder() + QStringLiteral("正在用同一个数据库发送短信，请等它发送结束后再发送！")};
}
