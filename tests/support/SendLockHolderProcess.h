#pragma once

#include <QProcess>
#include <QString>

// Another program holding the send lock of a database, for as long as this object says.
class SendLockHolderProcess
{
public:
    ~SendLockHolderProcess() { release(); }

    // Starts the holder and waits until it holds the lock of `databaseFile`.
    bool start(const QString &databaseFile);
    // Starts it as a desktop of the program folder `bin`, holding the lock of `account` in that folder's
    // store.
    bool startDesktop(const QString &bin, const QString &account);
    // Tells the holder to end without waiting for it.
    void letGo() { m_process.closeWriteChannel(); }
    // Lets the holder end normally and waits for it, or kills it as a crash would end it.
    void release();
    void kill();
    qint64 pid() const { return m_process.processId(); }

private:
    bool startWith(const QStringList &arguments);

    QProcess m_process;
};
