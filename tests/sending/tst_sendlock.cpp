#include "DataModule.h"
#include "ScriptedPrompts.h"
#include "SendLock.h"
#include "SendLockHolderProcess.h"
#include "TempProgramFolder.h"

#include <QSysInfo>

#include <QTemporaryDir>
#include <QtTest>

// The lock between sends of one database, held by this process and by another program.
class TestSendLock : public QObject
{
    Q_OBJECT

    QTemporaryDir m_dir;
    ScriptedPrompts *m_prompts = nullptr;

    QString database() const { return m_dir.filePath(QStringLiteral("data.mdb")); }

private Q_SLOTS:
    void init() { m_prompts = ScriptedPrompts::install(); }

    // The operating system drops the lock with its holder, however that ends.
    void anotherProgramHoldsTheLock_data()
    {
        QTest::addColumn<bool>("crash");
        QTest::newRow("holder ends") << false;
        QTest::newRow("holder is killed") << true;
    }
    void anotherProgramHoldsTheLock()
    {
        QFETCH(bool, crash);
        SendLockHolderProcess holder;
        QVERIFY(holder.start(database()));

        SendLock lock(database());
        QVERIFY(!lock.tryLock());
        QVERIFY(lock.error().isEmpty());
        QVERIFY(!lock.heldByThisProcess());
        const QString who = QStringLiteral("sendlock_holder（进程 %1）").arg(holder.pid());
        QCOMPARE(lock.holder(), who);
        const SendNotice refusal = TakeSendLock(lock);
        QCOMPARE(refusal.text, who + QStringLiteral("正在用同一个数据库发送短信，请等它发送结束后再发送！"));
        QVERIFY(!refusal.warning);
        // The front end shows the refusal; the lock itself says nothing to anybody.
        QVERIFY(m_prompts->shown().isEmpty());
        QVERIFY(!SendLock::HeldInThisProcess());

        if (crash)
            holder.kill();
        else
            holder.release();
        QVERIFY(lock.tryLock());
        QVERIFY(SendLock::HeldInThisProcess());
        lock.unlock();
        QVERIFY(!SendLock::HeldInThisProcess());
    }

    void waitingTakesTheLockWhenTheHolderEnds()
    {
        SendLockHolderProcess holder;
        QVERIFY(holder.start(database()));
        SendLock lock(database());
        QStringList told;
        // The holder is told to end only once the waiter has found the lock taken, so lock() must wait.
        QVERIFY(lock.lock([&](const QString &who) {
            told.append(who);
            holder.letGo();
        }));
        QCOMPARE(told, QStringList{QStringLiteral("sendlock_holder（进程 %1）").arg(holder.pid())});
        QVERIFY(lock.isLocked());
    }

    // Two pages of one window share the lock with everyone else; another database is another lock.
    void sendsOfThisProcessExcludeEachOther()
    {
        SendLock first(database());
        QVERIFY(first.tryLock());
        SendLock second(database());
        const SendNotice refusal = TakeSendLock(second);
        QVERIFY(second.heldByThisProcess());
        QCOMPARE(refusal.text, QStringLiteral("正在发送短信，请等本次发送结束后再发送！"));

        SendLock other(m_dir.filePath(QStringLiteral("other.mdb")));
        QVERIFY(other.tryLock());
        first.unlock();
        QVERIFY(second.tryLock());
    }

    // Two desktops, one server: the lock is the account's, whichever desktop holds it, and the refused
    // one is told the program, person, computer and address of the holder. A holder that crashes or loses
    // its connection lets go.
    void anotherDesktopOnTheServerHoldsTheAccount_data() { anotherProgramHoldsTheLock_data(); }
    void anotherDesktopOnTheServerHoldsTheAccount()
    {
        if (!TempProgramFolder::OnServer())
            QSKIP("the lock of a shared server");
        QFETCH(bool, crash);
        TempProgramFolder mine;
        TempProgramFolder theirs;
        theirs.useDatabase(mine.database());
        SendLockHolderProcess holder;
        QVERIFY(holder.startDesktop(theirs.bin(), QStringLiteral("demo")));

        TdmData data;
        QVERIFY2(data.IsServer() && data.IsOpen(), qPrintable(data.OpenError()));
        SendLock lock(data, QStringLiteral("DEMO")); // account names compare without case
        QVERIFY(!lock.tryLock());
        QVERIFY2(lock.error().isEmpty(), qPrintable(lock.error()));
        QVERIFY(!lock.heldByThisProcess());
        QVERIFY2(lock.holder().startsWith(QStringLiteral("sendlock_holder ")), qPrintable(lock.holder()));
        QVERIFY2(lock.holder().contains(QLatin1Char('@') + QSysInfo::machineHostName()),
                 qPrintable(lock.holder()));
        QVERIFY2(lock.holder().endsWith(QStringLiteral("（127.0.0.1）")), qPrintable(lock.holder()));
        QCOMPARE(TakeSendLock(lock).text,
                 lock.holder() + QStringLiteral("正在用同一个数据库发送短信，请等它发送结束后再发送！"));
        QCOMPARE(SendLock::ServerSendHolder(data), lock.holder());

        SendLock otherAccount(data, QStringLiteral("another"));
        QVERIFY(otherAccount.tryLock());
        otherAccount.unlock();

        if (crash)
            holder.kill();
        else
            holder.release();
        QTRY_VERIFY(lock.tryLock());
        QVERIFY(SendLock::HeldInThisProcess());
        lock.unlock();
        QVERIFY(!SendLock::HeldInThisProcess());
        QCOMPARE(SendLock::ServerSendHolder(data), QString());
    }

    void unusableLockFileRefusesTheSend()
    {
        SendLock lock(m_dir.filePath(QStringLiteral("missing/data.mdb")));
        const SendNotice refusal = TakeSendLock(lock, [](const QString &) { QFAIL("nothing to wait for"); });
        QVERIFY(
            lock.error().contains(SendLock::LockFile(m_dir.filePath(QStringLiteral("missing/data.mdb")))));
        QVERIFY(refusal.warning);
        QVERIFY(refusal.text.endsWith(QStringLiteral("短信没有发送。")));
        QVERIFY(!SendLock::HeldInThisProcess());
    }
};

QTEST_GUILESS_MAIN(TestSendLock)
#include "tst_sendlock.moc"
