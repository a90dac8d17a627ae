/*
 * Sends pending spreadsheet rows end to end and checks how each row is filed afterwards. Each test
 * writes pending rows, scripts the loopback service to refuse or lose chosen requests, runs
 * RowSender through the facade, and reads the rows back for folder, status, times and sequence.
 * init fills gParams before it builds the data module and facade. cleanup clears the frozen clock
 * and releases the facade and data before the service and the folder that holds the database file,
 * so each test starts with no rows and real time. The row-check table calls CheckMessageRow
 * directly, without the service.
 */
#include "Clock.h"
#include "DataModule.h"
#include "FakeServiceProcess.h"
#include "MessageRows.h"
#include "OptOutList.h"
#include "RowSender.h"
#include "ScriptedPrompts.h"
#include "SendLockHolderProcess.h"
#include "TempProgramFolder.h"
#include "TgParams.h"
#include "webService.h"

#include <QJsonArray>
#include <QSqlRecord>
#include <QtTest>

namespace {

// Counts only the requests that carry the send path, adding one per match because the bool
// converts to 0 or 1. The tests use it to show that a cancelled or refused send made no request
// and that a second press made exactly one more.
int sendRequests(const FakeServiceProcess &service)
{
    int count = 0;
    for (const QByteArray &request : service.gatewayRequests())
        count += request.contains("/sendSMS.jsp?");
    return count;
}

// Holds the columns one test checks for one row. A default-built value, with empty strings and
// zero folder and status, is what row() returns for an id that is no longer stored.
struct Stored
{
    QString loginid, sendlist, sendtext, sendtime, committime, schetime, sequence;
    int smsfolder = 0, sendstatus = 0;
};

} // namespace

// The rules of spreadsheet messages without a window: the row checks, and the send against the real
// facade, gateway library and loopback service on a copy of the shipped database.
class TestRowSending : public QObject
{
    Q_OBJECT

    std::unique_ptr<TempProgramFolder> m_folder;
    std::unique_ptr<FakeServiceProcess> m_service;
    std::unique_ptr<TdmData> m_data;
    std::unique_ptr<TwebInterFace> m_facade;
    ScriptedPrompts *m_prompts = nullptr;

    // Adds one pending row for the test account through PendingRowWriter and returns the id that
    // row() later looks up by the 编号 column.
    qint64 pending(const QString &number, const QString &text)
    {
        return PendingRowWriter(*m_data, gParams.LoginID).Append(number, text);
    }

    Stored row(qint64 id)
    {
        QSqlQuery query = m_data->Query(
            QStringLiteral("select loginid, sendlist, sendtext, sendtime, committime, schetime, sequence, "
                           "smsfolder, sendstatus from smssendlist where 编号=:id"),
            {{QStringLiteral(":id"), id}});
        // A deleted row gives an empty Stored instead of failing, so checks against it see folder
        // 0 and status 0.
        if (!query.next())
            return {};
        // The indexes follow the order of the select: 0 to 6 are the text columns, 7 and 8 the two
        // integers.
        return {query.value(0).toString(), query.value(1).toString(), query.value(2).toString(),
                query.value(3).toString(), query.value(4).toString(), query.value(5).toString(),
                query.value(6).toString(), query.value(7).toInt(),    query.value(8).toInt()};
    }

    // Overwrites the account on every call with the global login and password, so callers set only
    // schedule, progress and confirm. A new RowSender per press means only what the database holds
    // carries over from one press to the next.
    RowSendReport send(RowSendOptions options = {})
    {
        options.account = {gParams.LoginID, gParams.AccountPwd};
        return RowSender(*m_facade, *m_data).SendPending(options);
    }

private Q_SLOTS:
    // gParams is reset and refilled before the data module and facade are built. The row-check
    // table expects SmsLengths to give 70 for mobile numbers and 56 for fixed lines.
    void init()
    {
        m_folder = std::make_unique<TempProgramFolder>();
        gParams = TgParams{};
        gParams.LoginID = QStringLiteral("demo");
        gParams.AccountPwd = QStringLiteral("demo123");
        gParams.OnlineFlag = 1;
        gParams.SmsLengths = {70, 70, 70, 56};
        // The prompts are installed before the engine objects, so anything they would show is
        // recorded; anotherProgramSendingRefuses relies on that record staying empty.
        m_prompts = ScriptedPrompts::install();
        m_data = std::make_unique<TdmData>(m_folder->database());
        m_facade = std::make_unique<TwebInterFace>(TwebInterFace::StatusPanel{},
                                                   QStringLiteral(NELVO_GATEWAY_LIBRARY));
        m_service = std::make_unique<FakeServiceProcess>();
        QVERIFY(m_service->start());
        m_service->exportGatewayAddress();
    }
    void cleanup()
    {
        // Clears the clock that refusalAndLostReplyBetweenAcceptedRows freezes, so later tests
        // read real time.
        nelvo::setClock({});
        m_facade.reset();
        m_data.reset();
        m_service.reset();
        m_folder.reset();
    }

    // Each row gives the number, the text, the expected kind and the exact reason. Every reason
    // names row 7, because rowChecks passes 7 as the row number.
    void rowChecks_data()
    {
        QTest::addColumn<QString>("number");
        QTest::addColumn<QString>("text");
        QTest::addColumn<int>("kind");
        QTest::addColumn<QString>("reason");
        const int accepted = int(MessageRowCheck::Kind::Accepted);
        const int skipped = int(MessageRowCheck::Kind::Skipped);
        const int rejected = int(MessageRowCheck::Kind::Rejected);
        const QString tooLong = QStringLiteral("第7行短信超出可发送长度，无法导入！");
        QTest::newRow("mobile at its limit") << "13800138000" << QString(70, u'好') << accepted << "";
        // 71 ASCII letters are rejected while 70 CJK characters pass, so the limit counts
        // characters, not bytes.
        QTest::newRow("mobile over its limit") << "13800138000" << QString(71, u'x') << rejected << tooLong;
        // 69 letters plus one line break exceed 70, so the break is weighted as two characters.
        QTest::newRow("line break counts two") << "13800138000" << QString(69, u'x') + "\n"
                                               << rejected << tooLong;
        QTest::newRow("fixed line at 56") << "075512345678" << QString(56, u'x') << accepted << "";
        QTest::newRow("fixed line over 56") << "075512345678" << QString(57, u'x') << rejected << tooLong;
        QTest::newRow("invalid number") << "12345"
                                        << "hi" << rejected << QStringLiteral("第7行短信号码无效,无法导入！");
        // When both the length and the number are wrong, the length reason is the one reported.
        QTest::newRow("long text wins over bad number")
            << "12345" << QString(71, u'x') << rejected << tooLong;
        // A missing or all-blank number makes the row Skipped with an empty reason, whereas a
        // malformed number is Rejected.
        QTest::newRow("no number") << ""
                                   << "hi" << skipped << "";
        QTest::newRow("blank number") << "  "
                                      << "hi" << skipped << "";
        // The blanks around the number are trimmed; rowChecks compares the accepted number with
        // the trimmed input.
        QTest::newRow("number with blanks") << " 13800138000 "
                                            << "hi" << accepted << "";
        // A text that is a single space counts as empty.
        QTest::newRow("no text") << "13800138000"
                                 << " " << rejected << QStringLiteral("第7行短信内容为空,无法导入！");
        // Marks that take no room look like an empty message on the phone.
        QTest::newRow("only invisible marks") << "13800138000" << QStringLiteral(" \u200B\u200E\u200F\uFEFF ")
                                              << rejected << QStringLiteral("第7行短信内容为空,无法导入！");
        QTest::newRow("visible text between marks")
            << "13800138000" << QStringLiteral("\u200B好\uFEFF") << accepted << "";
        // The gateway would send the text cut at the NUL.
        QTest::newRow("NUL inside the text")
            << "13800138000" << QStringLiteral("前半") + QChar(0) + QStringLiteral("后半") << rejected
            << QStringLiteral("第7行短信内容含有空字符（NUL），无法导入！");
    }
    void rowChecks()
    {
        QFETCH(QString, number);
        QFETCH(QString, text);
        QFETCH(int, kind);
        QFETCH(QString, reason);
        // Row number 7 is what every expected reason in the table names.
        const MessageRowCheck check = CheckMessageRow(7, number, text, gParams.SmsLengths);
        QCOMPARE(int(check.kind), kind);
        QCOMPARE(check.reason, reason);
        // Only an accepted row carries a normalised number to compare.
        if (check.kind == MessageRowCheck::Kind::Accepted)
            QCOMPARE(check.number, number.trimmed());
    }

    // Accepted rows carry consecutive sequences; a refusal of the row stays pending and consumes none; a
    // lost reply is filed apart and is not sent again by the next press.
    void refusalAndLostReplyBetweenAcceptedRows()
    {
        // Freezing the clock fixes sendtime and the base of the sequence, whose milliseconds are
        // 123. Rows that are not accepted take no number, so the three accepted rows end in 123,
        // 124 and 125 although the refused row and the lost row lie between them.
        nelvo::setClock([] { return QDateTime(QDate(2031, 5, 1), QTime(8, 30, 0, 123)); });
        const qint64 first = pending(QStringLiteral("13800138000"), QStringLiteral("第一条"));
        const qint64 refused = pending(QStringLiteral("13900139000"), QStringLiteral("退回"));
        const qint64 second = pending(QStringLiteral("13700137000"), QStringLiteral("第二条"));
        const qint64 lost = pending(QStringLiteral("13600136000"), QStringLiteral("第三条"));
        const qint64 third = pending(QStringLiteral("13500135000"), QStringLiteral("第四条"));
        // The service refuses the second row as it has no route for it, and loses the answer to the fourth.
        QVERIFY(m_service->refuseNth(2, -5));
        QVERIFY(m_service->failNth(4, QStringLiteral("no-result")));
        RowSendOptions options;
        // RowScheduleTimeText joins the date, the hour and the minute and appends zero seconds.
        options.scheduleTime =
            RowScheduleTimeText(QDate(2031, 5, 2), QStringLiteral("09"), QStringLiteral("05"));
        QCOMPARE(options.scheduleTime, QStringLiteral("2031-05-02 09:05:00"));
        QList<int> positions;
        // Records each position reported, to check the order and count of progress calls.
        options.progress = [&](const RowSendProgress &p) { positions.append(p.position); };

        const RowSendReport report = send(options);
        QCOMPARE(int(report.result), int(RowSendReport::Result::Completed));
        // Five rows give six positions, 0 to 5, so progress is reported once more than there are
        // rows.
        QCOMPARE(positions, (QList<int>{0, 1, 2, 3, 4, 5}));
        // Three rows sent, one failed (the refused second row) and one unknown (the fourth, whose
        // reply was lost).
        QCOMPARE(report.sent, 3);
        QCOMPARE(report.failed, 1);
        QCOMPARE(report.unknown, 1);
        const QStringList sequences{row(first).sequence, row(second).sequence, row(third).sequence};
        QCOMPARE(sequences, (QStringList{"20310501083000123", "20310501083000124", "20310501083000125"}));
        for (const qint64 id : {first, second, third}) {
            const Stored sent = row(id);
            // Accepted rows are filed in folder 2 with status 1. The refused row stays in folder 4
            // with status 0, as pending rows do in the other tests. The lost row goes to folder 3
            // with status 2.
            QCOMPARE(sent.smsfolder, 2);
            QCOMPARE(sent.sendstatus, 1);
            QCOMPARE(sent.sendtime, QStringLiteral("2031-05-01 08:30:00"));
            // Both times come from the frozen clock at whole seconds; the milliseconds appear only
            // in the sequence.
            QCOMPARE(sent.committime, sent.sendtime);
            QCOMPARE(sent.schetime, QStringLiteral("2031-05-02 09:05:00"));
        }
        QCOMPARE(row(refused).smsfolder, 4);
        QCOMPARE(row(refused).sendstatus, 0);
        QCOMPARE(row(lost).smsfolder, 3);
        QCOMPARE(row(lost).sendstatus, 2);
        // The journal holds only the three accepted sends, so entry 1 is the second accepted row
        // and the refused row is absent.
        const QList<QJsonObject> journal = m_service->journal();
        QCOMPARE(journal.size(), 3);
        QCOMPARE(journal[1].value("phone").toString(), QStringLiteral("13700137000"));
        QCOMPARE(journal[1].value("content").toString(), QStringLiteral("第二条"));
        QCOMPARE(journal[1].value("schtime").toString(), QStringLiteral("2031-05-02 09:05:00"));

        // The notice is a warning because rows remain, and it adds a line for the one unknown
        // result.
        const RowSendNotice notice = FinalRowSendNotice(report, true);
        QVERIFY(notice.warning);
        QCOMPARE(notice.text,
                 QStringLiteral("发送完毕，仍然处于表格中的短信是未发送成功的短信，请您重新发送！\r\n"
                                "1条短信的发送结果未知，可能已经发出，请到历史记录中核对"));

        // The next press tries the refused row only.
        const RowSendReport again = send();
        QCOMPARE(again.total, 1);
        QCOMPARE(sendRequests(*m_service), 6);
        // The journal file the send keeps between its commits is gone with it.
        QVERIFY(!QFile::exists(m_folder->databaseFile() + QStringLiteral("-journal")));
    }

    // Rows to listed numbers are left pending and unsent; the question counts what goes, and a No sends
    // nothing at all.
    void optedOutRowsStayPending()
    {
        // Three rows to two numbers. With the listed number excluded, the question counts 2 rows,
        // 1 number and 2 messages.
        const qint64 kept = pending(QStringLiteral("13800138000"), QStringLiteral("第一条"));
        const qint64 listed = pending(QStringLiteral("13900139000"), QStringLiteral("第二条"));
        pending(QStringLiteral("13800138000"), QStringLiteral("第三条"));
        OptOutList(*m_data, gParams.LoginID).Add(QStringLiteral("13900139000"), QStringLiteral("T"));
        QStringList asked;
        RowSendOptions options;
        // The first call answers No and the second Yes, so the first send is cancelled and the
        // second goes ahead; both calls get the same question.
        options.confirm = [&asked](const QString &question) {
            asked.append(question);
            return asked.size() > 1;
        };

        RowSendReport report = send(options);
        QCOMPARE(int(report.result), int(RowSendReport::Result::Cancelled));
        // A No comes before any request to the gateway.
        QCOMPARE(sendRequests(*m_service), 0);

        report = send(options);
        const QString question =
            QStringLiteral("您确认要发送这一批短信吗？\r\n共 2 行，1 个号码，2 条短信（2 段）\r\n"
                           "已排除退订号码 1 个");
        QCOMPARE(asked, (QStringList{question, question}));
        QCOMPARE(int(report.result), int(RowSendReport::Result::Completed));
        QCOMPARE(report.sent, 2);
        QCOMPARE(report.optedOut, 1);
        QCOMPARE(row(kept).smsfolder, 2);
        // The listed row stays pending in folder 4, ready for a later press.
        QCOMPARE(row(listed).smsfolder, 4);
        // No request of either press carries the listed number.
        for (const QByteArray &request : m_service->gatewayRequests())
            QVERIFY(!request.contains("13900139000"));
        // The report names a file that lists the excluded numbers, one per CRLF-terminated line.
        QFile file(report.optOutFile);
        QVERIFY(file.open(QIODevice::ReadOnly));
        QCOMPARE(file.readAll(), QByteArray("13900139000\r\n"));
        QVERIFY(FinalRowSendNotice(report, true).text.contains(QStringLiteral("已排除退订号码 1 个")));
    }

    // An accepted row that cannot be filed as sent stays filed as outcome unknown, not pending where the
    // next press would send it again; the send stops after the request that was out meanwhile and names
    // the numbers.
    void rowThatCannotBeFiledStopsTheSend()
    {
        // The failure relies on a SQLite trigger, so the test is skipped when the database is on a
        // server.
        if (TempProgramFolder::OnServer())
            QSKIP("the failure is made with a SQLite trigger");
        const qint64 first = pending(QStringLiteral("13800138000"), QStringLiteral("一"));
        const qint64 second = pending(QStringLiteral("13900139000"), QStringLiteral("二"));
        const qint64 third = pending(QStringLiteral("13700137000"), QStringLiteral("三"));
        const qint64 fourth = pending(QStringLiteral("13600136000"), QStringLiteral("四"));
        RowSendOptions options;
        // The second row is through the gateway when the disk fills up.
        options.progress = [&](const RowSendProgress &p) {
            if (p.position == 2)
                m_data->ExecuteText(QStringLiteral("create trigger full before update on smssendlist "
                                                   "when new.sendstatus = 1 "
                                                   "begin select raise(abort, 'disk full'); end"));
        };

        const RowSendReport report = send(options);
        QCOMPARE(int(report.result), int(RowSendReport::Result::RecordFailed));
        QCOMPARE(report.sent, 3); // accepted by the gateway, the last two without their records
        // The error text carries the database's own message and ends by naming each sent number
        // that was filed as unknown.
        QVERIFY2(report.recordError.contains(QStringLiteral("disk full")), qPrintable(report.recordError));
        QVERIFY2(
            report.recordError.endsWith(QStringLiteral("已发送的号码：13900139000（已记为发送结果未知）\r\n"
                                                       "已发送的号码：13700137000（已记为发送结果未知）")),
            qPrintable(report.recordError));
        QCOMPARE(m_service->journal().size(), 3);
        QCOMPARE(row(first).smsfolder, 2);
        for (const qint64 id : {second, third}) {
            QCOMPARE(row(id).smsfolder, 3);
            QCOMPARE(row(id).sendstatus, 2);
        }
        QCOMPARE(row(fourth).smsfolder, 4);
        QCOMPARE(row(fourth).sendstatus, 0);
        QVERIFY(FinalRowSendNotice(report, true)
                    .text.startsWith(QStringLiteral("发送记录无法保存，发送已停止：")));
    }

    // A filing update that changes no row would record nothing while the send counted as done (a backup
    // restored over the file, the row deleted): the send stops as one that cannot be recorded.
    void rowGoneFromTheFileStopsTheSend()
    {
        pending(QStringLiteral("13800138000"), QStringLiteral("一"));
        pending(QStringLiteral("13900139000"), QStringLiteral("二"));
        const qint64 third = pending(QStringLiteral("13700137000"), QStringLiteral("三"));
        RowSendOptions options;
        options.progress = [&](const RowSendProgress &p) {
            // The third row is deleted once progress reaches 1. Only the first two rows reach the
            // gateway, and the error names the third row's id.
            if (p.position == 1)
                m_data->Query(QStringLiteral("delete from smssendlist where 编号=:id"),
                              {{QStringLiteral(":id"), third}});
        };

        const RowSendReport report = send(options);
        QCOMPARE(int(report.result), int(RowSendReport::Result::RecordFailed));
        QVERIFY2(report.recordError.contains(QStringLiteral("编号 %1）已不在数据库中").arg(third)),
                 qPrintable(report.recordError));
        QCOMPARE(m_service->journal().size(), 2);
        QCOMPARE(report.sent, 2);
    }

    // A refusal of the whole account is what every later row would get: the send stops at once, the
    // refused row and the rows after it stay pending, and the notice names the reason.
    void accountRefusalStopsTheSend_data()
    {
        // Codes -1, -2 and -3 each refuse the account, and each test row names the reason the
        // report must carry.
        QTest::addColumn<int>("code");
        QTest::addColumn<QString>("reason");
        QTest::newRow("wrong password") << -1 << QStringLiteral("用户或者密码不正确");
        QTest::newRow("balance used up") << -2 << QStringLiteral("余额不足");
        QTest::newRow("account suspended") << -3 << QStringLiteral("用户状态异常");
    }
    void accountRefusalStopsTheSend()
    {
        QFETCH(int, code);
        QFETCH(QString, reason);
        QList<qint64> ids;
        // Five rows to the numbers 13800138000 to 13800138004, built by appending the index.
        for (int i = 0; i < 5; ++i)
            ids.append(pending(QStringLiteral("1380013800%1").arg(i), QStringLiteral("第%1条").arg(i)));
        // Only the third request is refused; the first two are accepted.
        QVERIFY(m_service->refuseNth(3, code));

        const RowSendReport report = send();
        QCOMPARE(int(report.result), int(RowSendReport::Result::Stopped));
        QCOMPARE(report.refusal, reason);
        // Two rows are sent, the refused third counts as failed, and no request follows it, so the
        // total is 3.
        QCOMPARE(report.sent, 2);
        QCOMPARE(report.failed, 1);
        QCOMPARE(sendRequests(*m_service), 3);
        for (int i = 0; i < 5; ++i) {
            // Rows 0 and 1 are filed as sent; rows 2 to 4, the refused one included, stay pending
            // in folder 4 with status 0.
            QCOMPARE(row(ids[i]).smsfolder, i < 2 ? 2 : 4);
            QCOMPARE(row(ids[i]).sendstatus, i < 2 ? 1 : 0);
        }
        const RowSendNotice notice = FinalRowSendNotice(report, true);
        QVERIFY(notice.warning);
        // The notice counts 2 sent and 3 unsent, so the refused row is counted with the unsent
        // rows.
        QCOMPARE(notice.text,
                 QStringLiteral("发送已停止：%1。已发送2条，未发送3条，仍然处于表格中的短信尚未发送成功！")
                     .arg(reason));
    }

    void anotherProgramSendingRefuses()
    {
        // This case uses the SQLite store's lock file, so it is skipped on a server.
        if (TempProgramFolder::OnServer())
            QSKIP("the lock file of the SQLite store; tst_sending_sendlock holds the server lock");
        pending(QStringLiteral("13800138000"), QStringLiteral("一"));
        SendLockHolderProcess holder;
        // The holder process takes the send lock of this database file before the send starts.
        QVERIFY(holder.start(m_folder->databaseFile()));
        const RowSendReport report = send();
        // The send returns Refused before any request, and the refusal text begins with the
        // holder's program name.
        QCOMPARE(int(report.result), int(RowSendReport::Result::Refused));
        QVERIFY(report.lockRefusal.text.startsWith(QStringLiteral("sendlock_holder（进程")));
        // The window shows the refusal; the engine shows nothing.
        QVERIFY(m_prompts->shown().isEmpty());
        QCOMPARE(sendRequests(*m_service), 0);
    }
};

QTEST_GUILESS_MAIN(TestRowSending)
#include "tst_rowsending.moc"
