/*
 * Drives the main window's receive command and its automatic receive timer against a fakeservice
 * process that holds incoming messages waiting to be fetched. Each case builds a ReceiveFixture
 * before any window exists, queues messages at the service, creates TfrmMainForm, and then either
 * triggers actRecSMS or fires timRec's timeout signal directly. Results are read from three
 * places: the smssendlist table (folder 1 counted as the inbox), the status bar panels and labels,
 * and the service's own count of messages still waiting. The cases cover where answers land, a
 * user typing during a tick, a locked database, faulty replies, batched fetching and the timer
 * interval.
 */
#include "AutoReceive.h"
#include "DataModule.h"
#include "FakeServiceProcess.h"
#include "FolderMessages.h"
#include "IniFile.h"
#include "ScriptedPrompts.h"
#include "TempProgramFolder.h"
#include "TgParams.h"
#include "uit_RecSMSHistory.h"
#include "uit_SendSMS.h"
#include "uit_SendSMSAll.h"
#include "uit_mainform.h"

#include <QAction>
#include <QApplication>
#include <QFile>
#include <QLabel>
#include <QPlainTextEdit>
#include <QSqlError>
#include <QSqlQuery>
#include <QTableView>
#include <QTimer>
#include <QtTest>

// The main window over a throw-away installation, with the gateway played by fakeservice.
struct ReceiveFixture
{
    // Declared before service, so members are destroyed in reverse order: the service process is
    // torn down first and the folder outlives it.
    TempProgramFolder folder;
    FakeServiceProcess service;

    ReceiveFixture()
    {
        // Places the gateway library built for the tests under the temporary folder's bin
        // directory, named libnelvogate.so.
        QFile::copy(QStringLiteral(NELVO_GATEWAY_LIBRARY), folder.bin() + QStringLiteral("libnelvogate.so"));
        service.start();
        // Exported after start, so the address published is the one of the service now running.
        service.exportGatewayAddress();
        // gParams is global, so it is reset here to keep settings from an earlier case out of this
        // one.
        gParams = TgParams{};
    }
    void incoming(const QString &from, const QString &text)
    {
        QVERIFY(service.addIncoming(from, text, QStringLiteral("2026-12-12 09:30:00")));
    }
    void raw(const QString &reply)
    {
        // Makes the service answer a receive with the given text as the reply, used to feed the
        // command replies the real gateway would not normally send.
        service.control(QStringLiteral("incoming-raw"), QUrlQuery{{QStringLiteral("reply"), reply}});
    }
    // The service's account reports under "incoming" how many messages are still waiting to be
    // fetched.
    int waitingAtTheService() const { return service.account().value(QStringLiteral("incoming")).toInt(); }
    static int inbox(TfrmMainForm &form)
    {
        QSqlQuery q =
            form.dmData()->Query(QStringLiteral("select count(*) from smssendlist where smsfolder=1"));
        // A successful count(*) always yields one row, so -1 only appears when the query itself
        // failed and cannot be mistaken for an empty inbox.
        return q.next() ? q.value(0).toInt() : -1;
    }
};

class TestReceiveCommand : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    // QtTest calls init before every case, so each case starts with freshly installed scripted
    // prompts.
    void init() { ScriptedPrompts::install(); }

    // The command opens the folders on the inbox, whichever folder the user looked at last.
    void answersLandInTheInboxAndTheFoldersOpen_data()
    {
        QTest::addColumn<int>("lastPosition"); // 0: never looked at a folder
        QTest::newRow("first time") << 0;
        // 2 is the outbox position, so opening on the inbox here means the command overrides the
        // remembered folder.
        QTest::newRow("last on the outbox") << 2;
    }

    void answersLandInTheInboxAndTheFoldersOpen()
    {
        QFETCH(int, lastPosition);
        ReceiveFixture f;
        // The "first time" row writes no CurrentFolder key at all, rather than writing 0.
        if (lastPosition > 0)
            IniWriteInt(f.folder.configFile(), QStringLiteral("SMS"), QStringLiteral("CurrentFolder"),
                        lastPosition);
        f.incoming(QStringLiteral("13800138000"), QStringLiteral("收到，下午三点见"));
        f.incoming(QStringLiteral("13900139000"), QStringLiteral("好的"));
        // The messages are queued before the form is built, so the very first run of the command
        // finds two messages.
        TfrmMainForm form;
        form.StoreChannelLength();
        QVERIFY(form.actRecSMS->isEnabled());
        form.actRecSMS->trigger();

        QVERIFY(form.staPanels[3]->text().endsWith(QStringLiteral("接收到短信2条")));
        TfrmRecSMSHistory *history = form.frmRecSMSHistory();
        QVERIFY(history);
        QVERIFY(history->isVisibleTo(&form));
        // Folder id 1 is the inbox, the same folder the inbox helper counts.
        QCOMPARE(history->CurrentFolder()->smsfolderid, 1);
        QCOMPARE(history->grdHistory->model()->rowCount(), 2);
        // Both messages carry the same timestamp, and row 0 holds the one queued second.
        QCOMPARE(history->Messages().Row(0).sendtext, QStringLiteral("好的"));
    }

    // The user types in the compose window while an automatic tick stores answers: the tick reports in the
    // status bar and leaves the window, the focus and every typed character where they were.
    void anAutomaticTickLeavesTheUserTyping()
    {
        ReceiveFixture f;
        TfrmMainForm form;
        form.FormShow();
        form.activateWindow();
        // Keys are sent to the window handle, so the window must be active before the editor can
        // take focus.
        QVERIFY(QTest::qWaitForWindowActive(&form));
        QPlainTextEdit *content = form.frmSendSMSAll()->frmSendSMS->memContent;
        content->setFocus();
        // Focus moves through the event loop, hence the retrying check.
        QTRY_VERIFY(content->hasFocus());
        // Each key goes to whichever widget has focus; toLatin1 limits typing to the ASCII letters
        // used here.
        const auto type = [&form](const QString &keys) {
            for (const QChar key : keys)
                QTest::keyClick(form.windowHandle(), key.toLatin1());
        };
        type(QStringLiteral("abcdef"));

        f.incoming(QStringLiteral("13800138000"), QStringLiteral("收到，下午三点见"));
        f.incoming(QStringLiteral("13900139000"), QStringLiteral("好的"));
        // Emits the timeout signal synchronously instead of waiting out the interval, so the tick
        // runs between the two bursts of typing.
        QMetaObject::invokeMethod(form.timRec, "timeout", Qt::DirectConnection);
        type(QStringLiteral("ghijkl"));

        QCOMPARE(ReceiveFixture::inbox(form), 2);
        QCOMPARE(content->toPlainText(), QStringLiteral("abcdefghijkl"));
        QCOMPARE(QApplication::focusWidget(), content);
        QCOMPARE(QApplication::activeWindow(), &form);
        QVERIFY(form.frmSendSMSAll()->isVisible());
        // Passes whether the history window was never created or exists but is hidden.
        QVERIFY(!form.frmRecSMSHistory() || !form.frmRecSMSHistory()->isVisible());
        QVERIFY(form.staPanels[3]->text().endsWith(QStringLiteral("接收到短信2条")));
        auto *inboxCount = form.findChild<QLabel *>(QStringLiteral("staInbox"));
        QVERIFY(inboxCount);
        QCOMPARE(inboxCount->text(), QStringLiteral("收件箱：2条未读"));
    }

    // Another program holds data.mdb: the answers fetched wait in the spool, the status bar says so for as
    // long as it lasts, the service keeps what came after, and everything arrives once the lock is gone.
    void aLockedDatabaseHoldsReceivingBackWithALastingError()
    {
        // Skipped where TempProgramFolder reports running on a server.
        if (TempProgramFolder::OnServer())
            QSKIP("a lock on the SQLite file");
        ReceiveFixture f;
        f.incoming(QStringLiteral("13800138000"), QStringLiteral("在吗"));
        f.incoming(QStringLiteral("13900139000"), QStringLiteral("好的"));
        TfrmMainForm form;
        form.StoreChannelLength();
        auto *problem = form.findChild<QLabel *>(QStringLiteral("staReceiveError"));
        QVERIFY(problem);
        // Makes the form's own connection give up on the lock after 100 ms instead of blocking the
        // test.
        form.dmData()->ExecuteText(QStringLiteral("PRAGMA busy_timeout = 100"));
        const QString holderName = QStringLiteral("otherProgram");
        {
            // A second, separately named connection to the same file, standing in for the other
            // program.
            QSqlDatabase holder = QSqlDatabase::addDatabase(QStringLiteral("QSQLITE"), holderName);
            holder.setDatabaseName(f.folder.databaseFile());
            QVERIFY(holder.open());
            QSqlQuery begin(holder);
            // The exclusive transaction holds the lock after this block ends, because the named
            // connection stays registered and open.
            QVERIFY2(begin.exec(QStringLiteral("BEGIN EXCLUSIVE")), qPrintable(begin.lastError().text()));
        }
        const auto tick = [&form] {
            QMetaObject::invokeMethod(form.timRec, "timeout", Qt::DirectConnection);
        };

        tick();
        // The first tick fetched both messages (none left waiting) even though they could not be
        // stored.
        QCOMPARE(f.waitingAtTheService(), 0);
        QVERIFY(problem->isVisibleTo(&form));
        QVERIFY2(problem->text().contains(QStringLiteral("数据库被其他程序占用")),
                 qPrintable(problem->text()));
        // Readable, and no wider than an ordinary screen allows.
        form.show();
        // Checks the error stays readable at 1024×768: the window must fit within that width and
        // the label must get at least 200 px.
        form.resize(1024, 768);
        QVERIFY(QTest::qWaitForWindowExposed(&form));
        QVERIFY(form.minimumSizeHint().width() <= 1024);
        QTRY_VERIFY(problem->width() >= 200);
        f.incoming(QStringLiteral("13700137000"), QStringLiteral("第三条"));
        tick();
        // The third message stays at the service, so the tick does not fetch more while the
        // earlier ones are still unstored.
        QCOMPARE(f.waitingAtTheService(), 1);
        QVERIFY(problem->isVisibleTo(&form));

        {
            QSqlDatabase holder = QSqlDatabase::database(holderName);
            // Rolling back releases the lock; the handle is dropped at the end of the block so
            // removeDatabase finds no copy still in use.
            QSqlQuery(holder).exec(QStringLiteral("ROLLBACK"));
            holder.close();
        }
        QSqlDatabase::removeDatabase(holderName);
        tick();
        // One tick stores the two held back plus the third, giving 3 in the inbox and none
        // waiting.
        QCOMPARE(ReceiveFixture::inbox(form), 3);
        QCOMPARE(f.waitingAtTheService(), 0);
        QVERIFY(!problem->isVisibleTo(&form));
        QVERIFY(form.staPanels[2]->isVisibleTo(&form));
        QVERIFY(form.staPanels[3]->text().endsWith(QStringLiteral("接收到短信3条")));
    }

    void failuresStoreNothingAndOpenNothing_data()
    {
        QTest::addColumn<QString>("fault");
        QTest::addColumn<QString>("rawReply");
        QTest::addColumn<QString>("statusEnd");
        // A row either sets a named transport fault on the service or supplies a raw reply; every
        // row expects the same failure text.
        QTest::newRow("cut-off reply")
            << QStringLiteral("close-mid-body") << QString() << QStringLiteral("接收短信失败！");
        QTest::newRow("no Content-Length")
            << QStringLiteral("no-length") << QString() << QStringLiteral("接收短信失败！");
        QTest::newRow("time-out code")
            << QString() << QStringLiteral("-11") << QStringLiteral("接收短信失败！");
        QTest::newRow("malformed record")
            << QString() << QStringLiteral("7|13800138000|10657|被截断") << QStringLiteral("接收短信失败！");
    }

    void failuresStoreNothingAndOpenNothing()
    {
        QFETCH(QString, fault);
        QFETCH(QString, rawReply);
        QFETCH(QString, statusEnd);
        ReceiveFixture f;
        f.incoming(QStringLiteral("13800138000"), QStringLiteral("在吗"));
        TfrmMainForm form;
        form.StoreChannelLength();
        // Empty columns mean "not used by this row".
        if (!fault.isEmpty())
            QVERIFY(f.service.setFault(fault));
        if (!rawReply.isEmpty())
            f.raw(rawReply);
        form.actRecSMS->trigger();
        QVERIFY2(form.staPanels[3]->text().endsWith(statusEnd), qPrintable(form.staPanels[3]->text()));
        QCOMPARE(ReceiveFixture::inbox(form), 0);
        // No history window is created at all after a failed run.
        QVERIFY(!form.frmRecSMSHistory());
        // The message still waiting at the service comes with the next run.
        form.actRecSMS->trigger();
        // The one message queued is stored by the second trigger, so the failed run did not lose
        // it at the service.
        QCOMPARE(ReceiveFixture::inbox(form), 1);
    }

    void tenAtATimeStillTakesEverything()
    {
        ReceiveFixture f;
        // The service now hands out at most 10 messages per request, so 23 messages need three
        // fetches (10, 10, 3) within one command.
        f.service.control(QStringLiteral("incoming-batch"),
                          QUrlQuery{{QStringLiteral("size"), QStringLiteral("10")}});
        for (int i = 0; i < 23; ++i)
            f.incoming(QStringLiteral("138001380%1").arg(i, 2, 10, QLatin1Char('0')),
                       QStringLiteral("回复%1").arg(i));
        TfrmMainForm form;
        form.StoreChannelLength();
        form.actRecSMS->trigger();
        QCOMPARE(ReceiveFixture::inbox(form), 23);
        QVERIFY(form.staPanels[3]->text().endsWith(QStringLiteral("接收到短信23条")));
    }

    void theTimerRunsAtTheStoredInterval_data()
    {
        QTest::addColumn<int>("stored"); // -1: no key
        QTest::addColumn<int>("intervalMs");
        QTest::newRow("stored") << 25 << 25000;
        // With no stored key the timer falls back to 10000 ms. A stored 25 is read as seconds and
        // becomes 25000 ms.
        QTest::newRow("missing") << -1 << 10000;
    }

    void theTimerRunsAtTheStoredInterval()
    {
        QFETCH(int, stored);
        QFETCH(int, intervalMs);
        ReceiveFixture f;
        // Turning on AutoRecSMS is what makes FormShow start timRec.
        IniWriteInt(f.folder.configFile(), QStringLiteral("Application"), QStringLiteral("AutoRecSMS"), 1);
        if (stored >= 0)
            StoreAutoRecInterval(stored);
        TfrmMainForm form;
        form.FormShow();
        QVERIFY(form.timRec->isActive());
        QCOMPARE(form.timRec->interval(), intervalMs);
        // A tick is a receive run.
        f.incoming(QStringLiteral("13800138000"), QStringLiteral("自动接收"));
        QMetaObject::invokeMethod(form.timRec, "timeout", Qt::DirectConnection);
        // Retried, since storing may finish through the event loop after the tick.
        QTRY_COMPARE(ReceiveFixture::inbox(form), 1);
    }
};

QTEST_MAIN(TestReceiveCommand)
#include "tst_receivecommand.moc"
