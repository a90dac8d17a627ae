/*
 * Implements the send lock with two back ends: an exclusive flock() on a file beside a local
 * database, or a PostgreSQL advisory lock held on a connection the lock opens itself. Both paths
 * count successful takes in one process-wide counter. The server path also keeps a
 * per-database-and-account tally under a mutex, so a refusal can tell when the holder is this
 * process. On the file path the holder writes its pid and program name into the file, and a
 * refused taker reads them back for its message. TakeSendLock turns the outcome into a notice for
 * the user.
 */
#include "SendLock.h"

#include "DataModule.h"
#include "NelvoError.h"

#include <QCoreApplication>
#include <QFile>
#include <QHash>
#include <QSqlError>
#include <QSqlQuery>

#include <atomic>
#include <cerrno>
#include <cstring>
#include <mutex>

#include <fcntl.h>
#include <sys/file.h>
#include <unistd.h>

namespace {

// Number of locks of either kind this process holds now. It is raised on each successful take and
// lowered in unlock().
std::atomic<int> g_heldHere{0};

QString programName()
{
    const QString name = QCoreApplication::applicationName();
    // Falls back to the executable's short name, a glibc variable, when the application has set no
    // name.
    return name.isEmpty() ? QString::fromLocal8Bit(program_invocation_short_name) : name;
}

QString systemError(int code)
{
    return QString::fromLocal8Bit(std::strerror(code));
}

// The advisory locks of sends, apart from any other use of advisory locks on the server: the first key
// says "a send", the second which account (case-blind, as account names compare).
constexpr int kSendLockClass = 0x4e4c5653; // "NLVS"

int accountKey(const QString &account)
{
    // The account is lowercased before hashing, so "Zhang" and "zhang" give the same key.
    quint32 hash = 2166136261u; // FNV-1a: the same number on every desktop and every run
    for (const char byte : account.toLower().toUtf8()) {
        hash ^= quint8(byte);
        hash *= 16777619u;
    }
    // Clearing the top bit keeps the key a non-negative int for the advisory lock's second
    // argument.
    return int(hash & 0x7fffffff);
}

// The server locks this process holds, so that a second page of a window is told it is this program.
std::mutex g_serverMutex;
// Keyed by serverLockName (server location and lowercased account); the value is how many locks of
// that key this process holds.
QHash<QString, int> g_serverLocksHere;

QString serverLockName(const DatabaseSettings &database, const QString &account)
{
    return database.where() + QLatin1Char('|') + account.toLower();
}

// "Nelvodesk zhang@pc-01（192.168.1.20）" for a lock held by the server session `holder` selects.
QString holderFromServer(QSqlQuery &query)
{
    // No row means no granted send lock matched. The empty result then leaves the caller's generic
    // wording.
    if (!query.next())
        return {};
    QString name = query.value(0).toString().trimmed();
    const QString address = query.value(1).toString().trimmed();
    // A connection that set no application name is shown by its database user instead.
    if (name.isEmpty())
        name = QStringLiteral("数据库用户 ") + query.value(2).toString();
    return address.isEmpty() ? name : name + QStringLiteral("（") + address + QStringLiteral("）");
}

// %1 takes the lock class and %2 extra filters. The two-int form of the advisory lock appears in
// pg_locks with classid and objid as its keys and objsubid 2. Limit 1 picks just one holder.
const char *const kHolderQuery =
    "select a.application_name, host(a.client_addr), a.usename from pg_locks l "
    "join pg_stat_activity a on a.pid = l.pid "
    "where l.locktype = 'advisory' and l.granted and l.classid = %1 %2 "
    "and l.database = (select oid from pg_database where datname = current_database()) limit 1";

} // namespace

SendLock::SendLock(const QString &databaseFile) : m_file(LockFile(databaseFile)) {}

SendLock::SendLock(const TdmData &data, const QString &account)
{
    // Only one back end is set up: a server store keeps the settings and account and leaves m_file
    // empty.
    if (data.IsServer()) {
        m_database = data.Settings();
        m_account = account;
    } else {
        m_file = LockFile(data.DatabaseFile());
    }
}

QString SendLock::ServerSendHolder(TdmData &data)
{
    if (!data.IsServer())
        return {};
    QSqlQuery query = data.ExecuteText(
        QString::fromLatin1(kHolderQuery).arg(kSendLockClass).arg(QStringLiteral("and l.objsubid = 2")));
    return holderFromServer(query);
}

bool SendLock::connectServer()
{
    m_error.clear();
    m_holder.clear();
    m_holderIsThisProcess = false;
    // The connection is made once and reused by later attempts until unlock() resets it.
    if (!m_connection)
        m_connection = std::make_unique<TdmData>(m_database);
    if (!m_connection->Open()) {
        m_error = QStringLiteral("无法取得发送锁：") + m_connection->OpenError();
        return false;
    }
    return true;
}

bool SendLock::tryLockServer()
{
    if (!connectServer())
        return false;
    try {
        QSqlQuery query = m_connection->Query(QStringLiteral("select pg_try_advisory_lock(:class, :account)"),
                                              {{QStringLiteral(":class"), kSendLockClass},
                                               {QStringLiteral(":account"), accountKey(m_account)}});
        // A false answer means another session holds the key. The holder is looked up while this
        // connection is still open.
        if (query.next() && query.value(0).toBool()) {
            m_serverLocked = true;
        } else {
            readServerHolder();
            return false;
        }
    } catch (const nelvo::Error &error) {
        m_error = QStringLiteral("无法取得发送锁：") + error.text();
        return false;
    }
    // The counts are raised only after the server grants the lock, so a failed attempt leaves them
    // unchanged.
    ++g_heldHere;
    std::lock_guard<std::mutex> guard(g_serverMutex);
    ++g_serverLocksHere[serverLockName(m_database, m_account)];
    return true;
}

bool SendLock::lockServer(const std::function<void(const QString &holder)> &waiting)
{
    if (tryLockServer())
        return true;
    // An error ends the attempt. Only a lock held by someone else leads to waiting.
    if (!m_error.isEmpty())
        return false;
    if (waiting)
        waiting(m_holder);
    try {
        // pg_advisory_lock blocks this thread until the holder releases the lock or its session
        // ends.
        m_connection->Query(QStringLiteral("select pg_advisory_lock(:class, :account)"),
                            {{QStringLiteral(":class"), kSendLockClass},
                             {QStringLiteral(":account"), accountKey(m_account)}});
    } catch (const nelvo::Error &error) {
        m_error = QStringLiteral("无法取得发送锁：") + error.text();
        return false;
    }
    m_serverLocked = true;
    ++g_heldHere;
    std::lock_guard<std::mutex> guard(g_serverMutex);
    ++g_serverLocksHere[serverLockName(m_database, m_account)];
    return true;
}

void SendLock::readServerHolder()
{
    {
        std::lock_guard<std::mutex> guard(g_serverMutex);
        // A lock this process already holds on the same database and account is reported as this
        // program, without asking the server.
        m_holderIsThisProcess = g_serverLocksHere.value(serverLockName(m_database, m_account)) > 0;
    }
    if (m_holderIsThisProcess) {
        m_holder = programName();
        return;
    }
    try {
        QSqlQuery query = m_connection->ExecuteText(
            QString::fromLatin1(kHolderQuery)
                .arg(kSendLockClass)
                .arg(QStringLiteral("and l.objid = %1 and l.objsubid = 2").arg(accountKey(m_account))));
        m_holder = holderFromServer(query);
    } catch (const nelvo::Error &) {
        // Only the message is vaguer without the holder's name.
    }
}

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
    // O_CREAT makes the file on first use. O_CLOEXEC keeps a started child program from inheriting
    // the descriptor, and the lock with it.
    const int fd = ::open(QFile::encodeName(m_file).constData(), O_RDWR | O_CREAT | O_CLOEXEC, 0666);
    if (fd < 0)
        m_error = QStringLiteral("无法打开发送锁文件 ") + m_file + QStringLiteral("：") + systemError(errno);
    return fd;
}

bool SendLock::tryLock()
{
    // A call on a lock already held succeeds without locking again.
    if (isLocked())
        return true;
    if (m_database.isServer())
        return tryLockServer();
    const int fd = openFile();
    if (fd < 0)
        return false;
    int result;
    do
        result = ::flock(fd, LOCK_EX | LOCK_NB);
    while (result != 0 && errno == EINTR);
    if (result != 0) {
        const int code = errno;
        // EWOULDBLOCK only means that someone holds the lock, so the holder's note is read through
        // this descriptor before it is closed. Any other error goes to error().
        if (code == EWOULDBLOCK)
            readHolder(fd);
        else
            m_error =
                QStringLiteral("无法锁定发送锁文件 ") + m_file + QStringLiteral("：") + systemError(code);
        ::close(fd);
        return false;
    }
    // Each openFile() makes a new open file description, so two SendLock objects in one process
    // also exclude each other.
    m_fd = fd;
    ++g_heldHere;
    writeHolder();
    return true;
}

bool SendLock::lock(const std::function<void(const QString &holder)> &waiting)
{
    // The server path does its own waiting inside lockServer.
    if (m_database.isServer())
        return isLocked() || lockServer(waiting);
    if (tryLock())
        return true;
    if (!m_error.isEmpty())
        return false;
    if (waiting)
        waiting(m_holder);
    // tryLock closed its descriptor when it failed, so the blocking attempt opens the file anew.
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
    if (m_serverLocked) {
        // Let go at once, so that whoever asks next finds it free; closing the connection would also end
        // the session and its locks, but the server notices that a moment later.
        try {
            m_connection->Query(QStringLiteral("select pg_advisory_unlock(:class, :account)"),
                                {{QStringLiteral(":class"), kSendLockClass},
                                 {QStringLiteral(":account"), accountKey(m_account)}});
        } catch (const nelvo::Error &) {
            // The connection is gone, and its lock with it.
        }
        // Dropping the connection closes it; the next take opens a fresh one through
        // connectServer.
        m_connection.reset();
        m_serverLocked = false;
        --g_heldHere;
        std::lock_guard<std::mutex> guard(g_serverMutex);
        const QString name = serverLockName(m_database, m_account);
        // The entry goes once its count reaches zero, so the hash keeps only keys still held.
        if (--g_serverLocksHere[name] <= 0)
            g_serverLocksHere.remove(name);
        return;
    }
    // With nothing held, unlock() does nothing, so the destructor can call it on any lock.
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
    // Truncating first keeps a shorter note from leaving the tail of a longer earlier one.
    if (::ftruncate(m_fd, 0) != 0)
        return;
    const ssize_t written = ::pwrite(m_fd, note.constData(), size_t(note.size()), 0);
    Q_UNUSED(written);
}

void SendLock::readHolder(int fd)
{
    char buffer[256];
    // At most 255 bytes are read, so a longer note is cut.
    const ssize_t read = ::pread(fd, buffer, sizeof buffer - 1, 0);
    if (read <= 0)
        return;
    const QString note = QString::fromUtf8(buffer, int(read)).trimmed();
    const qsizetype blank = note.indexOf(QLatin1Char(' '));
    bool ok = false;
    const qint64 pid = note.left(blank).toLongLong(&ok);
    // A note with no blank, or a pid that does not parse, leaves holder() empty.
    if (!ok || blank < 0)
        return;
    // For pid 1234 and program nelvosend the holder reads "nelvosend（进程 1234）".
    m_holderIsThisProcess = pid == qint64(::getpid());
    m_holder = note.mid(blank + 1) + QStringLiteral("（进程 ") + QString::number(pid) + QStringLiteral("）");
}

SendNotice TakeSendLock(SendLock &lock, const std::function<void(const QString &holder)> &waiting)
{
    // With a waiting callback the call blocks until the lock is free; without one it fails at
    // once.
    const bool taken = waiting ? lock.lock(waiting) : lock.tryLock();
    if (taken)
        return {};
    // A lock that cannot be used is a warning. A lock held by someone else is a plain refusal,
    // worded by who holds it.
    if (!lock.error().isEmpty())
        return {true, lock.error() + QStringLiteral("\r\n短信没有发送。")};
    if (lock.heldByThisProcess())
        return {false, QStringLiteral("正在发送短信，请等本次发送结束后再发送！")};
    if (lock.holder().isEmpty())
        return {false, QStringLiteral("另一个程序正在用同一个数据库发送短信，请等它发送结束后再发送！")};
    return {false, lock.holder() + QStringLiteral("正在用同一个数据库发送短信，请等它发送结束后再发送！")};
}
