/*
 * Runs the holder program as a child and treats its first output line, "locked", as proof that it
 * holds the lock. The child keeps the lock until its standard input closes, so closing the write
 * channel lets it go, and killing it ends it the way a crash would.
 */
#include "SendLockHolderProcess.h"

namespace {
// Bounds each wait: the start, every line read, and the exit.
constexpr int kWaitMs = 15000;
} // namespace

bool SendLockHolderProcess::start(const QString &databaseFile)
{
    return startWith({databaseFile});
}

bool SendLockHolderProcess::startDesktop(const QString &bin, const QString &account)
{
    return startWith({QStringLiteral("--program-folder"), bin, account});
}

bool SendLockHolderProcess::startWith(const QStringList &arguments)
{
    m_process.setProcessChannelMode(QProcess::ForwardedErrorChannel);
    m_process.start(QStringLiteral(NELVO_SENDLOCK_HOLDER_PATH), arguments);
    if (!m_process.waitForStarted(kWaitMs))
        return false;
    while (!m_process.canReadLine())
        if (!m_process.waitForReadyRead(kWaitMs))
            return false;
    return m_process.readLine().trimmed() == "locked";
}

void SendLockHolderProcess::release()
{
    if (m_process.state() == QProcess::NotRunning)
        return;
    letGo();
    if (!m_process.waitForFinished(kWaitMs))
        kill();
}

void SendLockHolderProcess::kill()
{
    if (m_process.state() == QProcess::NotRunning)
        return;
    m_process.kill();
    m_process.waitForFinished(kWaitMs);
}
