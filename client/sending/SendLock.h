#pragma once

#include "DatabaseSettings.h"
#include "SendNotice.h"

#include <QString>

#include <functional>
#include <memory>

class TdmData;

// One send at a time per database, across every program that sends from it (the windows of Nelvodesk,
// nelvosend): two sends that interleave would mix their sequences, rows and send-list files. The lock is a
// file beside the database held with flock(), so the operating system drops it when its holder ends, also
// after a crash or a kill, and a dead sender never blocks the next one.
//
// Locks of one database also exclude each other inside one process, so two pages of a window cannot send
// at once either.
//
// On a PostgreSQL server shared by several desktops the lock is the server's advisory lock keyed by the
// account, held on a connection of the lock's own: the server drops it with that connection, so a desktop
// that crashes or loses its network does not block the others. The holder is told by the name its
// connection gave itself (program, person and computer) and the address it came from.
class SendLock
{
public:
    explicit SendLock(const QString &databaseFile);
    // The lock of `data`'s store: the file beside data.mdb, or on a server the lock of `account`.
    SendLock(const TdmData &data, const QString &account);
    ~SendLock();
    SendLock(const SendLock &) = delete;
    SendLock &operator=(const SendLock &) = delete;

    // Takes the lock if nobody holds it. On false, holder() or error() says why.
    bool tryLock();
    // Takes the lock, waiting as long as another send holds it; `waiting` is told the holder once, when
    // the lock is not free at once. False only when the lock file cannot be used (error()).
    bool lock(const std::function<void(const QString &holder)> &waiting = {});
    void unlock();
    bool isLocked() const { return m_fd >= 0 || m_serverLocked; }

    // Who held the lock when tryLock() failed: "nelvosend（进程 1234）"; empty when it could not be told.
    const QString &holder() const { return m_holder; }
    // Whether that holder is this process.
    bool heldByThisProcess() const { return m_holderIsThisProcess; }
    // Why the lock file could not be opened; empty otherwise.
    const QString &error() const { return m_error; }

    static QString LockFile(const QString &databaseFile);
    // Whether a send of this process holds a lock now.
    static bool HeldInThisProcess();
    // Who holds a send lock of any account on the server of `data`: empty when nobody does (and always
    // on a SQLite file, where the file lock itself answers).
    static QString ServerSendHolder(TdmData &data);

private:
    bool tryLockServer();
    bool lockServer(const std::function<void(const QString &holder)> &waiting);
    bool connectServer();
    void readServerHolder();
    int openFile();
    void readHolder(int fd);
    void writeHolder();

    QString m_file;
    int m_fd = -1;
    QString m_holder;
    bool m_holderIsThisProcess = false;
    QString m_error;

    DatabaseSettings m_database;
    QString m_account;
    std::unique_ptr<TdmData> m_connection;
    bool m_serverLocked = false;
};

// Takes `lock` for a send about to start. With `waiting` set the caller waits for another send to end
// (a scripted send); without it the send is refused with a notice that says who is sending. Returns that
// refusal, a warning when the lock file cannot be used; empty when the lock is taken.
SendNotice TakeSendLock(SendLock &lock, const std::function<void(const QString &holder)> &waiting = {});
