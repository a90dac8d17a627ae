/*
 * Drives the account panel (TfrmAccountmanage) and the local password dialog (TfrmChangePwd)
 * through their widgets and checks what they show, what they store and what reaches the service.
 * The cases cover recharging with a card, the recharge history grid and deleting from it, changing
 * the account password, and changing a local user's password. Most tests build an AccountFixture:
 * a temporary program folder, a running FakeServiceProcess, gParams loaded from config, and fresh
 * TwebInterFace and TdmData objects. Each test then compares the messages ScriptedPrompts
 * recorded, the rows the grid displays, and the rows in the database. init pins the clock to kNow
 * before every test and data row so that stored charge times are predictable, and cleanup releases
 * it.
 */
#include "AccountRecords.h"
#include "Clock.h"
#include "DataModule.h"
#include "FakeServiceProcess.h"
#include "IniFile.h"
#include "ScriptedPrompts.h"
#include "TempProgramFolder.h"
#include "TgParams.h"
#include "uit_AccountManage.h"
#include "uit_Password.h"
#include "webService.h"

#include <QFormLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QSqlQuery>
#include <QSqlRecord>
#include <QTableView>
#include <QtTest>

namespace {

// Every stored charge time derives from this; e.g. kNow.addDays(-3) is 2026-05-03 07:08:09.
const QDateTime kNow(QDate(2026, 5, 6), QTime(7, 8, 9));

// One string per result row, with fields joined by '|' and NULL turned into an empty field; e.g. a
// charge with no balance reads "demo|CARD0002||2026-05-06 07:08:09".
QStringList rows(TdmData &data, const QString &sql)
{
    QSqlQuery query = data.Query(sql);
    QStringList result;
    while (query.next()) {
        QStringList fields;
        for (int i = 0; i < query.record().count(); ++i)
            fields << (query.isNull(i) ? QString() : query.value(i).toString());
        result << fields.join(QLatin1Char('|'));
    }
    return result;
}

// The displayed text of every cell, row by row, in the model's column order; the tests expect
// time|card|balance.
QStringList gridRows(const QTableView *grid)
{
    QStringList result;
    const QAbstractItemModel *model = grid->model();
    for (int r = 0; r < model->rowCount(); ++r) {
        QStringList cells;
        for (int c = 0; c < model->columnCount(); ++c)
            cells << model->index(r, c).data().toString();
        result << cells.join(QLatin1Char('|'));
    }
    return result;
}

} // namespace

// A program folder, the loopback service, and the objects the main window would share with the panel.
struct AccountFixture
{
    // Members are destroyed in reverse order, so the data module and web interface go before the
    // service and the folder they use.
    TempProgramFolder folder;
    FakeServiceProcess service;
    std::unique_ptr<TwebInterFace> web;
    std::unique_ptr<TdmData> data;

    AccountFixture()
    {
        // The service runs and its address is exported before TwebInterFace is built below.
        service.start();
        service.exportGatewayAddress();
        // The global is reset first so nothing from an earlier test or row survives; the values
        // then come from the temporary folder's config.
        gParams = TgParams{};
        LoadParamsFromConfig(gParams);
        gParams.OnlineFlag = 1;
        web = std::make_unique<TwebInterFace>(TwebInterFace::StatusPanel(),
                                              QStringLiteral(NELVO_GATEWAY_LIBRARY));
        data = std::make_unique<TdmData>();
    }
    // Counts the requests the service received, to prove that input refused by the panel never
    // left it.
    int gatewayRequests() const { return static_cast<int>(service.gatewayRequests().size()); }
};

class TestAccountPanel : public QObject
{
    Q_OBJECT
    ScriptedPrompts *m_prompts = nullptr;

private Q_SLOTS:
    void init()
    {
        // A fresh install per test and row, so texts() holds only this row's messages.
        m_prompts = ScriptedPrompts::install();
        nelvo::setClock([] { return kNow; });
    }
    void cleanup() { nelvo::setClock({}); }

    // Per row: the card and password typed, whether the balance read after charging fails, the one
    // message expected, and the grid rows expected afterwards as time|card|balance, with an
    // unreadable balance shown as 未知.
    void recharge_data()
    {
        QTest::addColumn<QString>("card");
        QTest::addColumn<QString>("password");
        QTest::addColumn<bool>("balanceFails");
        QTest::addColumn<QString>("shown");
        QTest::addColumn<QStringList>("history");
        const QStringList none;
        QTest::newRow("card number empty") << ""
                                           << "12345678" << false << "您没有输入充值卡号！" << none;
        QTest::newRow("card number blank") << "  "
                                           << "12345678" << false << "您没有输入充值卡号！" << none;
        QTest::newRow("card password empty") << "CARD0001"
                                             << "" << false << "您没有输入充值卡密码！" << none;
        QTest::newRow("refused") << "CARD0001"
                                 << "00000000" << false << "充值失败，原因为：卡号或密码错误。" << none;
        QTest::newRow("accepted") << "CARD0001"
                                  << "12345678" << false << "充值成功"
                                  << QStringList{"2026-05-06 07:08:09|CARD0001|1100"};
        QTest::newRow("balance query failing")
            << "CARD0002"
            << "87654321" << true << "充值成功" << QStringList{"2026-05-06 07:08:09|CARD0002|未知"};
    }
    void recharge()
    {
        QFETCH(QString, card);
        QFETCH(QString, password);
        QFETCH(bool, balanceFails);
        QFETCH(QString, shown);
        QFETCH(QStringList, history);
        AccountFixture f;
        TfrmAccountmanage panel(*f.web, *f.data);
        panel.show();
        QTest::keyClicks(panel.edtKardNum, card);
        QTest::keyClicks(panel.edtKardPwd, password);
        // Only the failing row changes the service; that row still expects 充值成功, with the balance
        // unknown.
        if (balanceFails)
            QVERIFY(f.service.failNth(2, QStringLiteral("close")));

        panel.btnCharge->click();
        QCOMPARE(m_prompts->texts(), QStringList{shown});
        QCOMPARE(gridRows(panel.DBGrid1), history);
        // A balance that could not be read is stored as no value, not as a number.
        QStringList stored;
        // Turns each grid row into the stored form sn|card|balance|time; e.g. "2026-05-06
        // 07:08:09|CARD0002|未知" becomes "demo|CARD0002||2026-05-06 07:08:09".
        for (const QString &row : history) {
            const QString balance = row.section(QLatin1Char('|'), 2, 2);
            stored << QStringLiteral("demo|") + row.section(QLatin1Char('|'), 1, 1) + QLatin1Char('|') +
                          (balance == QStringLiteral("未知") ? QString() : balance) + QLatin1Char('|') +
                          row.section(QLatin1Char('|'), 0, 0);
        }
        QCOMPARE(rows(*f.data, QStringLiteral("select sn, cardnum, balance, chargetime from chargeHis")),
                 stored);
        // Exactly one NULL balance in the failing row, none in any other.
        QCOMPARE(rows(*f.data, QStringLiteral("select count(*) from chargeHis where balance is null")),
                 QStringList{QString::number(balanceFails ? 1 : 0)});
        // Missing input never reaches the service.
        if (card.trimmed().isEmpty() || password.isEmpty())
            QCOMPARE(f.gatewayRequests(), 0);
        // A card that went through is cleared from both boxes; a refused one stays for correcting.
        const bool charged = shown == QStringLiteral("充值成功");
        QCOMPARE(panel.edtKardNum->text(), charged ? QString() : card);
        QCOMPARE(panel.edtKardPwd->text(), charged ? QString() : password);
        // Column 1, the card number, is headed 充值卡号.
        QCOMPARE(panel.DBGrid1->model()->headerData(1, Qt::Horizontal).toString(),
                 QStringLiteral("充值卡号"));
    }

    // Both a balance stored as NULL and a stored -999 display as 未知.
    void anUnreadBalanceShowsAsUnknown()
    {
        AccountFixture f;
        // std::nullopt stores no balance; the time is kNow.addDays(-3), 2026-05-03 07:08:09.
        RecordCharge(*f.data, QStringLiteral("demo"), QStringLiteral("CARD0005"), std::nullopt,
                     kNow.addDays(-3));
        // Versions before stored -999 for a balance they could not read.
        f.data->Query(QStringLiteral("insert into chargeHis (sn, cardnum, balance, chargetime) "
                                     "values ('demo', 'CARD0006', -999, '2026-05-05 07:08:09')"));
        TfrmAccountmanage panel(*f.web, *f.data);
        QCOMPARE(gridRows(panel.DBGrid1), (QStringList{QStringLiteral("2026-05-03 07:08:09|CARD0005|未知"),
                                                       QStringLiteral("2026-05-05 07:08:09|CARD0006|未知")}));
    }

    // The grid shows only the signed-in account "demo": the row for "other" is hidden but stays in
    // the table through both deletions. Balances show without trailing zeros (107, 109.5).
    void historyIsARecordThatRowsMayLeave()
    {
        AccountFixture f;
        RecordCharge(*f.data, QStringLiteral("demo"), QStringLiteral("CARD0007"), 107, kNow.addDays(-2));
        RecordCharge(*f.data, QStringLiteral("other"), QStringLiteral("CARD0008"), 108, kNow.addDays(-1));
        RecordCharge(*f.data, QStringLiteral("demo"), QStringLiteral("CARD0009"), 109.5, kNow);
        TfrmAccountmanage panel(*f.web, *f.data);
        panel.show();
        QCOMPARE(gridRows(panel.DBGrid1),
                 (QStringList{QStringLiteral("2026-05-04 07:08:09|CARD0007|107"),
                              QStringLiteral("2026-05-06 07:08:09|CARD0009|109.5")}));

        // Typing into a cell changes nothing.
        panel.DBGrid1->setCurrentIndex(panel.DBGrid1->model()->index(0, 1));
        // Neither typing nor F2 opens an editor: the cell is not editable and its text is
        // unchanged.
        QTest::keyClicks(panel.DBGrid1->viewport(), QStringLiteral("X"));
        QTest::keyClick(panel.DBGrid1, Qt::Key_F2);
        QVERIFY(!(panel.DBGrid1->model()->flags(panel.DBGrid1->currentIndex()) & Qt::ItemIsEditable));
        QCOMPARE(panel.DBGrid1->model()->index(0, 1).data().toString(), QStringLiteral("CARD0007"));

        // A No to the confirmation keeps all three rows, listed in 编号 order.
        m_prompts->queueNo();
        QTest::keyClick(panel.DBGrid1, Qt::Key_Delete, Qt::ControlModifier);
        QCOMPARE(m_prompts->texts(), QStringList{QStringLiteral("确定删除这条记录吗？")});
        QCOMPARE(rows(*f.data, QStringLiteral("select cardnum from chargeHis order by 编号")),
                 (QStringList{QStringLiteral("CARD0007"), QStringLiteral("CARD0008"),
                              QStringLiteral("CARD0009")}));

        // A Yes deletes only the current row (index 0, CARD0007); the other account's CARD0008
        // stays.
        m_prompts->queueYes();
        QTest::keyClick(panel.DBGrid1, Qt::Key_Delete, Qt::ControlModifier);
        QCOMPARE(gridRows(panel.DBGrid1), QStringList{QStringLiteral("2026-05-06 07:08:09|CARD0009|109.5")});
        QCOMPARE(rows(*f.data, QStringLiteral("select cardnum from chargeHis order by 编号")),
                 (QStringList{QStringLiteral("CARD0008"), QStringLiteral("CARD0009")}));
    }

    // Per row: the expected message and the number of requests sent. Only the wrong old password
    // reaches the service (1); every other refusal is made locally, e.g. "abc1234" has 7
    // characters, one short of 8.
    void accountPasswordRefusals_data()
    {
        QTest::addColumn<QString>("oldPassword");
        QTest::addColumn<QString>("newPassword");
        QTest::addColumn<QString>("repeated");
        QTest::addColumn<QString>("shown");
        QTest::addColumn<int>("requests");
        QTest::newRow("old password empty") << ""
                                            << "newpass1"
                                            << "newpass1"
                                            << "您没有输入旧密码！" << 0;
        QTest::newRow("new passwords differ") << "demo123"
                                              << "newpass1"
                                              << "newpass2"
                                              << "两次输入的新密码不一致！" << 0;
        QTest::newRow("new password empty") << "demo123"
                                            << ""
                                            << ""
                                            << "您没有输入新密码！" << 0;
        QTest::newRow("new password shorter than 8") << "demo123"
                                                     << "abc1234"
                                                     << "abc1234"
                                                     << "新密码长度不够（8位英文）" << 0;
        QTest::newRow("old password wrong") << "wrong12"
                                            << "newpass1"
                                            << "newpass1"
                                            << "密码修改失败，原因为：账户或密码错误" << 1;
    }
    void accountPasswordRefusals()
    {
        QFETCH(QString, oldPassword);
        QFETCH(QString, newPassword);
        QFETCH(QString, repeated);
        QFETCH(QString, shown);
        QFETCH(int, requests);
        AccountFixture f;
        TfrmAccountmanage panel(*f.web, *f.data);
        panel.edtOldPwd->setText(oldPassword);
        panel.edtNewPwd->setText(newPassword);
        panel.edtNewPwd2->setText(repeated);
        panel.btnChangePwd->click();
        QCOMPARE(m_prompts->texts(), QStringList{shown});
        QCOMPARE(f.gatewayRequests(), requests);
        // No refusal may touch the password, in memory or in config.ini.
        QCOMPARE(gParams.AccountPwd, QStringLiteral("demo123"));
        QCOMPARE(IniReadStr(f.folder.configFile(), QStringLiteral("Account"), QStringLiteral("AccountPwd")),
                 QStringLiteral("demo123"));
    }

    // After a successful change, the new password works against the service, config.ini becomes
    // owner-only, and a fresh load reads the new password back and still signs in.
    void accountPasswordChangeSurvivesARestart()
    {
        AccountFixture f;
        {
            TfrmAccountmanage panel(*f.web, *f.data);
            panel.edtOldPwd->setText(QStringLiteral("demo123"));
            panel.edtNewPwd->setText(QStringLiteral("newpass1"));
            panel.edtNewPwd2->setText(QStringLiteral("newpass1"));
            panel.btnChangePwd->click();
            QCOMPARE(m_prompts->texts(), QStringList{QStringLiteral("密码修改成功")});
            // gParams already holds the new password, so this balance query authenticates with it.
            QCOMPARE(f.web->QueryBalance({gParams.LoginID, gParams.AccountPwd}).balance, 1000.0);
        }
        // config.ini now holds a password that works: readable by its owner only.
        QCOMPARE(QFileInfo(f.folder.configFile()).permissions() & ~(QFile::ReadUser | QFile::WriteUser),
                 QFile::ReadOwner | QFile::WriteOwner);

        // The next start reads the account from config.ini again.
        f.web.reset();
        // A fresh TgParams read from the file, not copied from gParams, shows that the file itself
        // was written.
        TgParams restarted;
        LoadParamsFromConfig(restarted);
        gParams = restarted;
        gParams.OnlineFlag = 1;
        // A new interface, built after the first was released, as the next start would build it.
        TwebInterFace web(TwebInterFace::StatusPanel(), QStringLiteral(NELVO_GATEWAY_LIBRARY));
        QCOMPARE(restarted.AccountPwd, QStringLiteral("newpass1"));
        QCOMPARE(web.QueryBalance({restarted.LoginID, restarted.AccountPwd}).balance, 1000.0);
    }

    // "stored" is admin's password afterwards: the user name matches regardless of case, and
    // unequal entries or an unknown user leave it at "admin".
    void localPassword_data()
    {
        QTest::addColumn<QString>("user");
        QTest::addColumn<QString>("entered");
        QTest::addColumn<QString>("repeated");
        QTest::addColumn<QString>("shown");
        QTest::addColumn<QString>("stored");
        QTest::newRow("changed") << "admin"
                                 << "s3cret"
                                 << "s3cret"
                                 << "密码修改成功，请妥善保管新密码！"
                                 << "s3cret";
        QTest::newRow("user name in other case") << "ADMIN"
                                                 << "s3cret"
                                                 << "s3cret"
                                                 << "密码修改成功，请妥善保管新密码！"
                                                 << "s3cret";
        QTest::newRow("entries differ") << "admin"
                                        << "s3cret"
                                        << "s3cre"
                                        << "两次输入新密码错误！"
                                        << "admin";
        QTest::newRow("no such user") << "nobody"
                                      << "s3cret"
                                      << "s3cret"
                                      << "密码修改失败：没有名为“nobody”的用户！"
                                      << "admin";
    }
    void localPassword()
    {
        QFETCH(QString, user);
        QFETCH(QString, entered);
        QFETCH(QString, repeated);
        QFETCH(QString, shown);
        QFETCH(QString, stored);
        // No service is started; this dialog works on the local database only.
        TempProgramFolder folder;
        TdmData data;
        gParams = TgParams{};
        // clientuser names the user whose password the dialog changes.
        gParams.clientuser = user;
        TfrmChangePwd dialog(data);
        dialog.show();
        QTest::keyClicks(dialog.edtnewpwd, entered);
        QTest::keyClicks(dialog.edtnewPwd2, repeated);
        dialog.btnOk->click();
        QCOMPARE(m_prompts->texts(), QStringList{shown});
        // The dialog stays open in every row, including after a successful change.
        QVERIFY(dialog.isVisible());
        QCOMPARE(StoredPassword(data, QStringLiteral("admin")), stored);
    }

    // The second box of both password forms asks to repeat the new password, not for another new one.
    void secondPasswordBoxAsksForConfirmation()
    {
        AccountFixture f;
        TfrmAccountmanage panel(*f.web, *f.data);
        TfrmChangePwd dialog(*f.data);
        // The label is looked up through labelForField in each form layout under the box's parent,
        // and the first label found is kept.
        for (QLineEdit *repeat : {panel.edtNewPwd2, dialog.edtnewPwd2}) {
            const QLabel *label = nullptr;
            for (const QFormLayout *form : repeat->parentWidget()->findChildren<QFormLayout *>())
                if (!label)
                    label = qobject_cast<QLabel *>(form->labelForField(repeat));
            QVERIFY(label);
            QCOMPARE(label->text(), QStringLiteral("确认新密码："));
        }
    }
};

// QTEST_MAIN provides the application object the shown widgets need.
QTEST_MAIN(TestAccountPanel)
#include "tst_accountpanel.moc"
