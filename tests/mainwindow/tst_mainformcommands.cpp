/*
 * Tests the main window's account, password, settings and database maintenance commands. Each test
 * builds a CommandsFixture (temporary program folder, gateway library, fake gateway service, reset
 * gParams) and then a TfrmMainForm. Commands that open modal dialogs are driven by whenOpen, which
 * must be called before the trigger because its step runs inside the dialog's event loop. Commands
 * that prompt take answers queued in ScriptedPrompts beforehand, and the tests read the shown
 * prompts back afterwards. The backup, restore and compact tests work on the SQLite file itself
 * and skip when the store is a server.
 */
#include "DataModule.h"
#include "DatabaseMaintenance.h"
#include "FakeServiceProcess.h"
#include "ScriptedPrompts.h"
#include "SendLockHolderProcess.h"
#include "TempProgramFolder.h"
#include "TgParams.h"
#include "uit_AccountManage.h"
#include "uit_Password.h"
#include "uit_mainform.h"
#include "uit_systemconfig.h"

#include <QAction>
#include <QApplication>
#include <QCheckBox>
#include <QComboBox>
#include <QLineEdit>
#include <QPushButton>
#include <QSqlQuery>
#include <QTimer>
#include <QtTest>

namespace {

// Returns -1 when the count query gives no row, which tells a failed query apart from an empty
// table.
int chargeRows(TdmData &data)
{
    QSqlQuery query = data.Query(QStringLiteral("select count(*) from chargeHis"));
    return query.next() ? query.value(0).toInt() : -1;
}

// Runs `step` on the modal dialog of type T as soon as the command has opened it.
template <typename T, typename Step> void whenOpen(QWidget *owner, Step step)
{
    // A zero-delay timer only fires once an event loop runs, which after the trigger is the
    // dialog's modal loop. The dialog is then found as a child of owner.
    QTimer::singleShot(0, owner, [owner, step] {
        T *dialog = owner->findChild<T *>();
        // A dialog that is missing or hidden at this point fails the test.
        QVERIFY(dialog && dialog->isVisible());
        step(*dialog);
    });
}

} // namespace

// The main window over a program folder with the gateway library, and the gateway played by fakeservice.
struct CommandsFixture
{
    // The folder is declared before the service, so it is built first and destroyed last.
    TempProgramFolder folder;
    FakeServiceProcess service;

    CommandsFixture()
    {
        QFile::copy(QStringLiteral(NELVO_GATEWAY_LIBRARY), folder.bin() + QStringLiteral("libnelvogate.so"));
        service.start();
        service.exportGatewayAddress();
        gParams = TgParams{};
    }
};

class TestMainFormCommands : public QObject
{
    Q_OBJECT
    ScriptedPrompts *m_prompts = nullptr;

private Q_SLOTS:
    void init() { m_prompts = ScriptedPrompts::install(); }

    void accountCommandsShowOnePanel()
    {
        CommandsFixture f;
        TfrmMainForm form;
        form.StoreChannelLength();
        QVERIFY(form.actAccountManage->isEnabled());
        form.actAccountManage->trigger();
        // The account panel is looked up among pnlMain's children.
        auto *panel = form.pnlMain->findChild<TfrmAccountmanage *>();
        QVERIFY(panel && panel->isVisibleTo(&form));
        form.actSendSMS->trigger();
        form.actChargeUp->trigger();
        // Neither the send command nor the charge command makes a second account panel, and after
        // the charge command the same panel is visible again.
        QCOMPARE(form.pnlMain->findChildren<TfrmAccountmanage *>().size(), 1);
        QVERIFY(panel->isVisibleTo(&form));
    }

    void passwordCommandEmptiesTheFieldsEachTime()
    {
        CommandsFixture f;
        TfrmMainForm form;
        form.StoreChannelLength();
        QStringList seen;
        // The step records what the two fields held when the dialog opened, then types into them
        // and cancels. The second opening must still start empty.
        auto typeAndCancel = [&seen](TfrmChangePwd &dialog) {
            seen << dialog.edtnewpwd->text() + dialog.edtnewPwd2->text();
            dialog.edtnewpwd->setText(QStringLiteral("typed"));
            dialog.edtnewPwd2->setText(QStringLiteral("typed"));
            dialog.BitBtn2->click();
        };
        whenOpen<TfrmChangePwd>(&form, typeAndCancel);
        form.actPassword->trigger();
        whenOpen<TfrmChangePwd>(&form, typeAndCancel);
        form.actPassword->trigger();
        // Two empty strings mean both openings began with empty fields.
        QCOMPARE(seen, (QStringList{QString(), QString()}));
    }

    void settingsTurnReceivingOnAndOffAtOnce()
    {
        CommandsFixture f;
        TfrmMainForm form;
        form.StoreChannelLength();
        whenOpen<TfrmSystemConfig>(&form, [](TfrmSystemConfig &dialog) {
            dialog.chkAutoRec->setChecked(true);
            // The interval is picked by its text "30", which the timer check below expects as
            // 30000 ms.
            dialog.cbbAutoRec->setCurrentIndex(dialog.cbbAutoRec->findText(QStringLiteral("30")));
            dialog.btnClose->click();
        });
        form.mnuSystemConfig->trigger();
        // Receiving starts as soon as the dialog closes, with no restart needed.
        QVERIFY(form.timRec->isActive());
        QCOMPARE(form.timRec->interval(), 30000);

        whenOpen<TfrmSystemConfig>(&form, [](TfrmSystemConfig &dialog) {
            // The dialog reopens with the saved setting still ticked.
            QVERIFY(dialog.chkAutoRec->isChecked());
            dialog.chkAutoRec->setChecked(false);
            dialog.btnClose->click();
        });
        form.mnuSystemConfig->trigger();
        QVERIFY(!form.timRec->isActive());
        // Unticking stops the timer and also clears gParams.AutoRecSMS.
        QCOMPARE(gParams.AutoRecSMS, 0);
    }

    void backupCommand_data()
    {
        QTest::addColumn<QString>("chosen");
        QTest::addColumn<QString>("shown");
        QTest::addColumn<int>("icon");
        // Each row gives a path under the folder root, plus the expected first line and icon. A
        // new file succeeds, the database file itself is refused with a warning, and a folder that
        // is not there fails.
        QTest::newRow("a new file") << "/copy"
                                    << "短信数据库备份成功!" << int(nelvo::Prompts::Icon::Information);
        QTest::newRow("the database itself")
            << "/database/DATA"
            << "您不能把数据库文件作为备份目标文件!" << int(nelvo::Prompts::Icon::Warning);
        QTest::newRow("a folder that is not there")
            << "/nowhere/copy.mdb"
            << "短信数据库备份失败!" << int(nelvo::Prompts::Icon::Information);
    }
    void backupCommand()
    {
        if (TempProgramFolder::OnServer())
            QSKIP("the commands on the SQLite file; the server has its own test");
        QFETCH(QString, chosen);
        QFETCH(QString, shown);
        QFETCH(int, icon);
        CommandsFixture f;
        TfrmMainForm form;
        form.StoreChannelLength();
        // The queued text answers the file dialog with the target path.
        m_prompts->queueText(f.folder.root() + chosen);
        form.mnuBackup->trigger();
        // Two prompts are shown: the file choice, then the result message.
        QCOMPARE(m_prompts->shown().size(), 2);
        const ScriptedPrompts::Shown *message = m_prompts->last();
        QCOMPARE(message->caption, QStringLiteral("提示"));
        // Only the first line is compared, so the message may carry more lines after it.
        QCOMPARE(message->text.section(QLatin1Char('\n'), 0, 0), shown);
        QCOMPARE(int(message->icon), icon);
    }

    void restoreCommandEndsTheProgramOnlyAfterARestore()
    {
        if (TempProgramFolder::OnServer())
            QSKIP("the commands on the SQLite file; the server has its own test");
        CommandsFixture f;
        TfrmMainForm form;
        form.StoreChannelLength();
        form.show();
        const QString backup = f.folder.root() + QStringLiteral("/backup.mdb");
        // The backup is taken before the extra row is inserted, so restoring it must remove that
        // row.
        QCOMPARE(BackupDatabase(form.dmData()->DatabaseFile(), backup).outcome, BackupResult::Done);
        form.dmData()->Query(
            QStringLiteral("insert into chargeHis (sn, cardnum) values ('demo', 'CARD0001')"));

        // Answering No changes nothing.
        m_prompts->queueText(backup);
        // The second answer, No, goes to the restore confirmation.
        m_prompts->queueNo();
        form.mnuRestore->trigger();
        QCOMPARE(m_prompts->shown().size(), 2);
        // The first prompt is the file chooser, which offers the *.mdb filter.
        QCOMPARE(m_prompts->shown().first().text, QStringLiteral("数据库文件 (*.mdb)"));
        QVERIFY(form.isVisible());
        QCOMPARE(chargeRows(*form.dmData()), 1);

        m_prompts->clear();
        m_prompts->queueText(backup);
        m_prompts->queueYes();
        form.mnuRestore->trigger();
        QCOMPARE(m_prompts->last()->text,
                 QStringLiteral("短信数据库恢复成功,稍后系统将自动关闭,请您手动重新打开!"));
        // A successful restore hides the window and brings back the backup without the extra row.
        QVERIFY(!form.isVisible());
        QCOMPARE(chargeRows(*form.dmData()), 0);
    }

    void restoreWaitsForASendToEnd()
    {
        if (TempProgramFolder::OnServer())
            QSKIP("the lock file of the SQLite store");
        CommandsFixture f;
        TfrmMainForm form;
        form.StoreChannelLength();
        form.show();
        const QString backup = f.folder.root() + QStringLiteral("/backup.mdb");
        QCOMPARE(BackupDatabase(form.dmData()->DatabaseFile(), backup).outcome, BackupResult::Done);
        form.dmData()->Query(
            QStringLiteral("insert into chargeHis (sn, cardnum) values ('demo', 'CARD0001')"));
        // A separate process holds the send lock on the database file while the restore is tried.
        SendLockHolderProcess sender;
        QVERIFY(sender.start(form.dmData()->DatabaseFile()));

        m_prompts->queueText(backup);
        m_prompts->queueYes();
        form.mnuRestore->trigger();
        // The restore is refused with a warning while a send is running, and the extra row stays.
        QVERIFY(m_prompts->last()->text.contains(QStringLiteral("正在发送短信")));
        QCOMPARE(m_prompts->last()->icon, nelvo::Prompts::Icon::Warning);
        QVERIFY(form.isVisible());
        QCOMPARE(chargeRows(*form.dmData()), 1);
    }

    void compactCommandTellsTheSizesOrTheDamage()
    {
        if (TempProgramFolder::OnServer())
            QSKIP("the commands on the SQLite file; the server has its own test");
        CommandsFixture f;
        TfrmMainForm form;
        form.StoreChannelLength();
        form.mnuCompact->trigger();
        QCOMPARE(m_prompts->last()->caption, QStringLiteral("信息"));
        // Sizes a user can compare: KB or MB with one decimal, whatever the desktop's locale.
        const QRegularExpression sizes(QStringLiteral("^压缩/修复完毕！\n压缩前：\\d+\\.\\d (KB|MB)，"
                                                      "压缩后：\\d+\\.\\d (KB|MB)$"));
        QVERIFY2(sizes.match(m_prompts->last()->text).hasMatch(), qPrintable(m_prompts->last()->text));

        // A file damaged behind the connection's back.
        form.dmData()->ExecuteText(QStringLiteral("begin"));
        for (int i = 0; i < 400; ++i)
            form.dmData()->Query(QStringLiteral("insert into chargeHis (sn, cardnum) values ('demo', :card)"),
                                 {{QStringLiteral(":card"), QString(40, QLatin1Char('0' + i % 10))}});
        form.dmData()->ExecuteText(QStringLiteral("commit"));
        QFile file(form.dmData()->DatabaseFile());
        QVERIFY(file.open(QIODevice::ReadWrite));
        // This overwrites 2000 bytes starting 8 bytes into the file's last 4096 bytes, while the
        // connection stays open.
        file.seek(file.size() - 4096 + 8);
        file.write(QByteArray(2000, '\xA5'));
        file.close();
        m_prompts->clear();
        form.mnuCompact->trigger();
        // A failed compaction is reported under a warning caption.
        QCOMPARE(m_prompts->last()->caption, QStringLiteral("警示"));
        QVERIFY(m_prompts->last()->text.startsWith(QStringLiteral("压缩/修复失败！")));
    }
};

QTEST_MAIN(TestMainFormCommands)
#include "tst_mainformcommands.moc"
