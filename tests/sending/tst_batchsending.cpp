/*
 * Drives the batch send engine end to end and checks every trace it leaves. init builds a fresh
 * program folder, data module, gateway facade, composer and recipient list, and resets the global
 * gParams. Each test may start the loopback service, queues answers in FrontEnd, then calls
 * send(). That call puts the run-state account and the FrontEnd confirmation into SendOptions and
 * shows the report's notice afterwards. Results are read back from the service journal and gateway
 * requests, the smssendlist rows and the number files in the sendlist folder. cleanup asserts that
 * no prompt was raised by the engine itself.
 */
#include "BatchSender.h"
#include "Clock.h"
#include "DataModule.h"
#include "FakeServiceProcess.h"
#include "InterruptedSend.h"
#include "MessageComposer.h"
#include "MessageTemplate.h"
#include "OptOutList.h"
#include "PersonalisedSend.h"
#include "RecipientListModel.h"
#include "ScriptedPrompts.h"
#include "SendJournal.h"
#include "SendLockHolderProcess.h"
#include "TempProgramFolder.h"
#include "TgParams.h"
#include "webService.h"

#include <QJsonArray>
#include <QSqlRecord>
#include <QtTest>

namespace {

// One smssendlist row as the tests compare it, with fields named after its columns.
struct Row
{
    QString sendlist, sendtext, sendtime, schetime, sequence, smstype;
    // Kept as a raw QVariant so that a NULL committime stays distinguishable from an empty string;
    // aBatchNotAccepted relies on that.
    QVariant committime;
    double listcount = 0;
    int smsfolder = 0, sendstatus = 0;
};

// Reads every smssendlist row ordered by the 编号 column, so tests can index rows in the order they
// were written. The value(i) indices must follow the order of the select list.
QList<Row> rows(TdmData &data)
{
    QSqlQuery query = data.Query(QStringLiteral("select sendlist, sendtext, sendtime, schetime, listcount, "
                                                "committime, sequence, smsfolder, sendstatus, "
                                                "smstype from smssendlist order by 编号"));
    QList<Row> out;
    while (query.next()) {
        Row row;
        row.sendlist = query.value(0).toString();
        row.sendtext = query.value(1).toString();
        row.sendtime = query.value(2).toString();
        row.schetime = query.value(3).toString();
        row.listcount = query.value(4).toDouble();
        row.committime = query.value(5);
        row.sequence = query.value(6).toString();
        row.smsfolder = query.value(7).toInt();
        row.sendstatus = query.value(8).toInt();
        row.smstype = query.value(9).toString();
        out.append(row);
    }
    return out;
}

// Consecutive numbers as decimal strings. For example numbersFrom(13900000000, 3) gives
// 13900000000, 13900000001 and 13900000002. The start is qint64 because eleven-digit numbers do
// not fit in an int.
QStringList numbersFrom(qint64 first, int count)
{
    QStringList numbers;
    for (int i = 0; i < count; ++i)
        numbers.append(QString::number(first + i));
    return numbers;
}

// Expected content of a number file: each number followed by CRLF, the last one included, so
// {"1","2"} gives "1\r\n2\r\n". Latin-1 is enough for digits.
QByteArray fileLines(const QStringList &numbers)
{
    return numbers.join(QStringLiteral("\r\n")).toLatin1() + "\r\n";
}

// Returns an empty array when the file cannot be opened, so a missing file just compares unequal
// to the expected content.
QByteArray readFile(const QString &path)
{
    QFile file(path);
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
}

// Names of the .txt files in the sendlist folder that contain kind, sorted by name. An empty kind
// matches every .txt file, which refusals uses to assert that no file was written at all.
QStringList sendlistFiles(const TempProgramFolder &folder, const QString &kind)
{
    return QDir(folder.sendlist())
        .entryList({QStringLiteral("*") + kind + QStringLiteral("*.txt")}, QDir::Files, QDir::Name);
}

// How many numbers each journalled request carried, in the order the service recorded them.
QList<int> journalBatchSizes(const FakeServiceProcess &service)
{
    QList<int> sizes;
    for (const QJsonObject &entry : service.journal())
        sizes.append(int(entry.value(QStringLiteral("numbers")).toArray().size()));
    return sizes;
}

// Counts only requests to sendSMS.jsp; gateway requests to other paths are not counted. The bool
// from contains adds 0 or 1.
int sendRequests(const FakeServiceProcess &service)
{
    int count = 0;
    for (const QByteArray &request : service.gatewayRequests())
        count += request.contains("/sendSMS.jsp?");
    return count;
}

// What a window does around a send: answers the confirmation from a queue (No when nothing is queued)
// and shows the questions and the final notice, recorded here in order.
class FrontEnd
{
public:
    // One recorded line: its text and whether it was shown as a warning. Questions are always
    // recorded with warning false.
    struct Told
    {
        QString text;
        bool warning = false;
    };

    // Answers are consumed first in, first out by confirm.
    void queueYes() { m_answers.append(true); }
    void queueNo() { m_answers.append(false); }
    // Records the question before answering, so texts() also shows what was asked. An empty queue
    // answers No, so a test that queues nothing sees any confirmation declined.
    bool confirm(const QString &question)
    {
        m_told.append({question, false});
        return !m_answers.isEmpty() && m_answers.takeFirst();
    }
    // Empty notices are not recorded, so texts() holds only what a window would display.
    void show(const SendNotice &notice)
    {
        if (!notice.isEmpty())
            m_told.append({notice.text, notice.warning});
    }
    QStringList texts() const
    {
        QStringList out;
        for (const Told &told : m_told)
            out.append(told.text);
        return out;
    }
    // Null when nothing was recorded. The pointer stays valid only until the next append, and the
    // tests dereference it without a null check.
    const Told *last() const { return m_told.isEmpty() ? nullptr : &m_told.constLast(); }

private:
    // Answers still waiting for a confirmation.
    QList<bool> m_answers;
    QList<Told> m_told;
};

// Takes the login id and password from the global gParams that init loaded from the configuration.
SendAccount accountOfRunState()
{
    return {gParams.LoginID, gParams.AccountPwd};
}

} // namespace

// Every send runs against the real facade and gateway library, the loopback service and a copy of
// the shipped database in a throw-away program folder.
class TestBatchSending : public QObject
{
    Q_OBJECT

    std::unique_ptr<TempProgramFolder> m_folder;
    // Stays null in tests that never start the service, such as refusals and the unreachable row
    // of aBatchNotAccepted.
    std::unique_ptr<FakeServiceProcess> m_service;
    std::unique_ptr<TdmData> m_data;
    std::unique_ptr<TwebInterFace> m_facade;
    std::unique_ptr<MessageComposer> m_composer;
    std::unique_ptr<RecipientListModel> m_list;
    // Installed in each init; cleanup reads what it recorded.
    ScriptedPrompts *m_prompts = nullptr;
    // Replaced in each init, so answers and lines never carry over between tests.
    FrontEnd m_told;

    // Starts the loopback service with extra command-line arguments such as --balance, then
    // exports its address for the gateway library. If the start fails, QVERIFY records the failure
    // and returns from this helper before the address is exported.
    void startService(const QStringList &arguments = {})
    {
        m_service = std::make_unique<FakeServiceProcess>(arguments);
        QVERIFY(m_service->start());
        m_service->exportGatewayAddress();
    }

    // Overwrites any account and confirm passed in, so callers only set fields such as progress,
    // preview, scheduleTime or eashSendCount. Each call builds a new BatchSender. The notice is
    // shown here after Send returns, which matches what cleanup expects: the engine shows nothing
    // itself.
    SendReport send(SendOptions options = {})
    {
        options.account = accountOfRunState();
        options.confirm = [this](const QString &question) { return m_told.confirm(question); };
        BatchSender sender(*m_facade, *m_data);
        const SendReport report = sender.Send(*m_composer, *m_list, options);
        m_told.show(report.notice);
        return report;
    }

    // Adds entries one by one. The model keeps duplicates, as refusals shows by comparing Count()
    // with the raw size of the numbers list.
    void addNumbers(const QStringList &numbers)
    {
        for (const QString &number : numbers)
            m_list->AddMobile(number);
    }

private Q_SLOTS:
    // The order matters. gParams is reset before the configuration is loaded, and the channel
    // overrides follow it. The composer is built from those lengths, and the list is built on the
    // composer. A 70-character channel is what makes the 71-character refusal row too long.
    void init()
    {
        m_folder = std::make_unique<TempProgramFolder>();
        gParams = TgParams{};
        LoadParamsFromConfig(gParams);
        gParams.OnlineFlag = 1;
        gParams.ChannelLength = 70;
        gParams.SmsLengths = {70, 70, 70, 56};
        m_prompts = ScriptedPrompts::install();
        m_told = FrontEnd();
        m_data = std::make_unique<TdmData>(m_folder->database());
        // Loads the gateway library from the path in NELVO_GATEWAY_LIBRARY, a macro set by the
        // build.
        m_facade = std::make_unique<TwebInterFace>(TwebInterFace::StatusPanel{},
                                                   QStringLiteral(NELVO_GATEWAY_LIBRARY));
        m_composer = std::make_unique<MessageComposer>(gParams.SmsLengths, gParams.ChannelLength);
        m_list = std::make_unique<RecipientListModel>(*m_composer);
        // Default content for tests that do not set their own.
        m_composer->setContent(QStringLiteral("你好，明天见"));
    }
    void cleanup()
    {
        // The engine asks and shows nothing itself: its caller does, from the report.
        QVERIFY2(m_prompts->shown().isEmpty(), qPrintable(m_prompts->texts().join(QLatin1Char('\n'))));
        // Restores the default clock after threePartsInOneSecond installs a ticking one.
        nelvo::setClock({});
        // The list is reset before the composer it refers to is replaced in the next init, so it
        // never outlives it.
        m_list.reset();
        m_facade.reset();
        m_data.reset();
        m_service.reset();
        m_folder.reset();
    }

    // Each row must be stopped before any request is made. Every row except the last answers Yes,
    // so the refusal cannot come from the answer. In the last row two identical numbers give one
    // number with one duplicate removed.
    void refusals_data()
    {
        QTest::addColumn<QStringList>("numbers");
        QTest::addColumn<QString>("content");
        QTest::addColumn<QString>("signature");
        QTest::addColumn<bool>("answerYes");
        QTest::addColumn<QString>("shown");
        QTest::newRow("empty list") << QStringList{} << "hi" << QString() << true
                                    << QStringLiteral("请输入手机号码！");
        QTest::newRow("blank text") << QStringList{"13800138000"} << " \r\n\t" << QString() << true
                                    << QStringLiteral("请输入短信内容！");
        // Zero-width, direction marks and a byte-order mark around a space still count as empty
        // content.
        QTest::newRow("only invisible marks")
            << QStringList{"13800138000"} << QStringLiteral("\u200B \u200E\u200F\uFEFF") << QString() << true
            << QStringLiteral("请输入短信内容！");
        QTest::newRow("NUL inside the text")
            << QStringList{"13800138000"} << QStringLiteral("会议") + QChar(0) + QStringLiteral("改到三点")
            << QString() << true << QStringLiteral("短信内容中含有空字符（NUL），无法发送！请删除后再发送。");
        QTest::newRow("address-book placeholder")
            << QStringList{"13800138000"} << QStringLiteral("尊敬的{姓名}，您好") << QString() << true
            << QStringLiteral("短信内容中有占位符 {姓名}，这里发送时不会替换，收信人会看到原样的文字。"
                              "请删除它，或在“发Excel短信”中用模板发送个性化短信。");
        // 71 characters, one over the 70-character limit set in init, with multi-message mode off.
        QTest::newRow("too long for one message")
            << QStringList{"13800138000"} << QString(71, QLatin1Char('x')) << QString() << true
            << QStringLiteral("短信内容超长！");
        // A signature of 70 characters fills a whole message. The test switches signature use and
        // multi mode on whenever a signature is given.
        QTest::newRow("signature takes the limit")
            << QStringList{"13800138000"} << "hi" << QString(70, QLatin1Char('s')) << true
            << QStringLiteral("签名已占满一条短信的长度，短信内容无处可放，请缩短签名后再发送！");
        QTest::newRow("confirmation declined")
            << QStringList{"13800138000", "13800138000"} << "hi" << QString() << false
            << QStringLiteral("您确认要发送这一批短信吗？\r\n共 1 个号码（已去除重复 1 个）");
    }
    // No service is started, so nothing could be sent even if the engine tried. Exactly one line
    // must be told, the list must be untouched, and no rows or files may be written.
    void refusals()
    {
        QFETCH(QStringList, numbers);
        QFETCH(QString, content);
        QFETCH(QString, signature);
        QFETCH(bool, answerYes);
        QFETCH(QString, shown);
        addNumbers(numbers);
        m_composer->setContent(content);
        m_composer->setSignature(signature);
        m_composer->setUseSign(!signature.isEmpty());
        m_composer->setMultiMode(!signature.isEmpty());
        if (answerYes)
            m_told.queueYes();
        else
            m_told.queueNo();

        const SendReport report = send();
        // Either outcome is accepted, because the declined row ends differently from the rows the
        // engine refuses.
        QVERIFY(report.result == SendReport::Result::Refused ||
                report.result == SendReport::Result::Cancelled);
        QCOMPARE(m_told.texts(), QStringList{shown});
        QCOMPARE(m_list->Count(), numbers.size());
        QCOMPARE(report.requests, 0);
        QVERIFY(rows(*m_data).isEmpty());
        QVERIFY(sendlistFiles(*m_folder, QString()).isEmpty());
    }

    // A single-number send: one request, one success row, and the number itself stored in the
    // sendlist column instead of a file path.
    void oneNumber()
    {
        startService();
        addNumbers({"13800138000"});
        m_told.queueYes();
        QList<SendProgress::Stage> stages;
        SendOptions options;
        // Records every stage; only the first and the last are checked.
        options.progress = [&](const SendProgress &p) { stages.append(p.stage); };

        const SendReport report = send(options);
        QCOMPARE(report.result, SendReport::Result::Completed);
        QCOMPARE(m_told.texts(),
                 (QStringList{QStringLiteral("您确认要发送这一批短信吗？\r\n共 1 个号码（已去除重复 0 个）"),
                              QStringLiteral("发送成功！")}));
        QCOMPARE(journalBatchSizes(*m_service), QList<int>{1});
        QCOMPARE(m_service->journal().first().value("content").toString(), QStringLiteral("你好，明天见"));
        QCOMPARE(stages.first(), SendProgress::Stage::Started);
        QCOMPARE(stages.last(), SendProgress::Stage::Finished);

        const QList<Row> written = rows(*m_data);
        QCOMPARE(written.size(), 1);
        const Row &row = written.first();
        QCOMPARE(row.sendlist, QStringLiteral("13800138000"));
        QCOMPARE(row.listcount, 1.0);
        QCOMPARE(row.smsfolder, 2);
        QCOMPARE(row.sendstatus, 1);
        QCOMPARE(row.smstype, QStringLiteral("发送"));
        // With no schedule, schetime is written as an empty string rather than NULL, hence the
        // separate isNull check below.
        QCOMPARE(row.schetime, QString());
        QVERIFY(!row.schetime.isNull());
        QCOMPARE(row.sequence.size(), 17);
        // committime is the send time in the same yyyy-MM-dd hh:mm:ss text, as the pattern below
        // requires.
        QCOMPARE(row.committime.toString(), row.sendtime);
        QVERIFY(QRegularExpression(QStringLiteral("^\\d{4}-\\d\\d-\\d\\d \\d\\d:\\d\\d:\\d\\d$"))
                    .match(row.sendtime)
                    .hasMatch());

        // One number leaves no succ file but still gets its beforesend file. Sending empties the
        // list.
        QVERIFY(sendlistFiles(*m_folder, QStringLiteral("succ")).isEmpty());
        const QStringList before = sendlistFiles(*m_folder, QStringLiteral("beforesend"));
        QCOMPARE(before.size(), 1);
        QCOMPARE(readFile(m_folder->sendlist() + before.first()), QByteArray("13800138000\r\n"));
        QCOMPARE(m_list->Count(), 0);
    }

    // Listed numbers are counted out before the question, kept in a file of their own and never reach
    // the gateway; the rest goes as usual.
    void optedOutNumbersStayOut()
    {
        // Five entries: 13800138000 twice, 13900139000 twice and 13700137000 once. Removing
        // duplicates drops 2 and leaves 3; the opt-out drops 1 more, so 2 numbers go out in a
        // single request.
        startService();
        OptOutList(*m_data, gParams.LoginID).Add(QStringLiteral("13900139000"), QStringLiteral("TD"));
        addNumbers({"13800138000", "13900139000", "13800138000", "13700137000", "13900139000"});
        m_told.queueYes();

        const SendReport report = send();
        QCOMPARE(report.result, SendReport::Result::Completed);
        QCOMPARE(report.optedOut, 1);
        const QStringList optOutFiles = sendlistFiles(*m_folder, QStringLiteral("optout"));
        QCOMPARE(optOutFiles.size(), 1);
        QCOMPARE(readFile(m_folder->sendlist() + optOutFiles.first()), QByteArray("13900139000\r\n"));
        QCOMPARE(
            m_told.texts(),
            (QStringList{QStringLiteral("您确认要发送这一批短信吗？\r\n共 2 个号码（已去除重复 2 个）\r\n"
                                        "已排除退订号码 1 个"),
                         QStringLiteral("发送成功！\r\n已排除退订号码 1 个，号码保存在：") +
                             m_folder->sendlist() + optOutFiles.first()}));
        QCOMPARE(journalBatchSizes(*m_service), QList<int>{2});
        // The opted-out number must not appear in any request at all, not only in the journal.
        for (const QByteArray &request : m_service->gatewayRequests())
            QVERIFY(!request.contains("13900139000"));
        QCOMPARE(rows(*m_data).first().listcount, 2.0);
    }

    // Nothing is left to send: nothing is asked, nothing goes out.
    void everyNumberOptedOut()
    {
        // No answer is queued. If the engine asked anything, the question would be recorded and
        // the texts comparison would fail.
        startService();
        OptOutList(*m_data, gParams.LoginID).Add(QStringLiteral("13900139000"), OptOutList::kManual);
        addNumbers({"13900139000"});

        const SendReport report = send();
        QCOMPARE(report.reason, SendReport::Reason::AllOptedOut);
        QCOMPARE(m_told.texts(), QStringList{QStringLiteral("所有号码都在退订名单中，没有可发送的号码！")});
        QCOMPARE(sendRequests(*m_service), 0);
        // The list is kept, yet the opt-out file is still written.
        QCOMPARE(m_list->Count(), 1);
        QCOMPARE(sendlistFiles(*m_folder, QStringLiteral("optout")).size(), 1);
    }

    // 250 numbers (and five repeated) at 100 a request, with a scheduled time.
    void batchesOfAHundred()
    {
        // 250 distinct numbers plus 5 repeated ones make 255 entries. The question counts 250 with
        // 5 removed, and the default of 100 per request gives batches of 100, 100 and 50.
        startService();
        const QStringList numbers = numbersFrom(13900000000, 250);
        addNumbers(numbers);
        addNumbers(numbers.mid(10, 5));
        m_told.queueYes();
        SendOptions options;
        // The schedule text is yyyyMMddhhmmss with the seconds at 00, as the comparison below
        // shows.
        options.scheduleTime =
            ScheduleTimeText(QDate(2031, 5, 1), QStringLiteral("08"), QStringLiteral("30"));
        QCOMPARE(options.scheduleTime, QStringLiteral("20310501083000"));
        qint64 lastPosition = 0, maximum = 0;
        options.progress = [&](const SendProgress &p) {
            if (p.stage == SendProgress::Stage::Sending) {
                lastPosition = p.position;
                maximum = p.maximum;
            }
        };

        const SendReport report = send(options);
        QCOMPARE(m_told.texts().first(),
                 QStringLiteral("您确认要发送这一批短信吗？\r\n共 250 个号码（已去除重复 5 个）"));
        QCOMPARE(journalBatchSizes(*m_service), (QList<int>{100, 100, 50}));
        QCOMPARE(m_service->journal().first().value("schtime").toString(), QStringLiteral("20310501083000"));
        QCOMPARE(report.recipients, 250);
        QCOMPARE(lastPosition, 250);
        QCOMPARE(maximum, 250);

        // A multi-number row stores the path of its succ file. That file and the beforesend file
        // hold the 250 numbers in their first-entry order, without repeats.
        const QList<Row> written = rows(*m_data);
        QCOMPARE(written.size(), 1);
        QCOMPARE(written.first().listcount, 250.0);
        QCOMPARE(written.first().schetime, QStringLiteral("20310501083000"));
        const QStringList succ = sendlistFiles(*m_folder, QStringLiteral("succ"));
        QCOMPARE(succ.size(), 1);
        QCOMPARE(written.first().sendlist, m_folder->sendlist() + succ.first());
        QCOMPARE(readFile(written.first().sendlist), fileLines(numbers));
        QCOMPARE(readFile(report.beforeSendFile), fileLines(numbers));
    }

    // Three parts whose files all fall in one second: nine requests, three sequences, no file replaced.
    void threePartsInOneSecond()
    {
        // Each clock reading adds 1 ms to 08:30:00, so every timestamp of the send falls in the
        // same second and the file names would collide. The engine then adds _2 and _3.
        startService();
        qint64 tick = 0;
        nelvo::setClock([&tick] { return QDateTime(QDate(2031, 5, 1), QTime(8, 30)).addMSecs(tick++); });
        addNumbers(numbersFrom(13700000000, 250));
        QString text;
        // 150 letters cycling a to z. In multi mode with page numbers the composer splits them
        // into the 3 parts the preview receives.
        for (int i = 0; i < 150; ++i)
            text += QChar(u'a' + i % 26);
        m_composer->setContent(text);
        m_composer->setMultiMode(true);
        m_composer->setPageNumbers(true);
        m_told.queueYes();
        QStringList previewed;
        SendOptions options;
        // Returning true lets the send go on after the preview.
        options.preview = [&](const QStringList &parts) {
            previewed = parts;
            return true;
        };

        const SendReport report = send(options);
        QCOMPARE(previewed.size(), 3);
        // Each of the 3 parts goes to all 250 numbers at 100, 100 and 50, which makes 9 requests.
        QCOMPARE(journalBatchSizes(*m_service), (QList<int>{100, 100, 50, 100, 100, 50, 100, 100, 50}));
        const QList<Row> written = rows(*m_data);
        QCOMPARE(written.size(), 3);
        QSet<QString> sequences, files;
        for (int k = 0; k < 3; ++k) {
            QCOMPARE(written[k].sendtext, previewed[k]);
            QCOMPARE(written[k].listcount, 250.0);
            QVERIFY(QFile::exists(written[k].sendlist));
            sequences.insert(written[k].sequence);
            files.insert(written[k].sendlist);
        }
        QCOMPARE(sequences.size(), 3);
        QCOMPARE(files.size(), 3);
        QCOMPARE(
            sendlistFiles(*m_folder, QStringLiteral("succ")),
            (QStringList{"20310501083000succ.txt", "20310501083000succ_2.txt", "20310501083000succ_3.txt"}));
        QCOMPARE(report.numberFiles.size(), 3);
        QCOMPARE(m_list->Count(), 0);
    }

    // What becomes of a batch the gateway does not accept, 250 numbers at 100 a request. A refusal of
    // that batch alone is tried again; a reply that may hide an accepted batch is never repeated and is
    // filed apart (folder 3, status 2, the part's sequence kept); a refusal of the whole account stops the
    // send at once, the rest filed as not sent.
    void aBatchNotAccepted_data()
    {
        QTest::addColumn<QStringList>("setup");
        QTest::addColumn<int>("parts");
        QTest::addColumn<int>("requests");
        QTest::addColumn<QList<int>>("carriedOut");
        QTest::addColumn<QStringList>("filed"); // listcount folder status, "seq" when the sequence is kept
        QTest::addColumn<QString>("message");
        const QString look = QStringLiteral("到短信管理中检查发送失败的短信！");
        const QString unknown100 =
            QStringLiteral("成功 150 个号码，失败 0 个，结果未知 100 个，未发送 0 个。\r\n"
                           "100 个号码的发送结果未知，可能已经发出，已记入发送失败的短信"
                           "（结果未知），不会自动重发，请核对后再决定是否重新发送。\r\n") +
            look;
        // Request 2 is refused once and retried as request 3, which is accepted; request 4 carries
        // the 50. Four requests, one success row.
        QTest::newRow("refused once, accepted at the next attempt")
            << QStringList{"refuse 2 -5"} << 1 << 4 << QList<int>{100, 100, 50} << QStringList{"250 2 1 seq"}
            << QStringLiteral("发送成功！");
        // Requests 2, 3 and 4 are all refusals of the second batch, which is given up after three
        // attempts; request 5 carries the 50. Success covers 100 + 50 = 150, and the 100 given up
        // are filed in folder 3 with status 0.
        QTest::newRow("refused three times")
            << QStringList{"refuse 2 -5", "refuse 3 -5", "refuse 4 -5"} << 1 << 5 << QList<int>{100, 50}
            << QStringList{"150 2 1 seq", "100 3 0"} << look;
        // Three batches times three attempts make 9 requests. These are counted from the report,
        // since no service runs.
        QTest::newRow("no gateway to reach")
            << QStringList{"unreachable"} << 1 << 9 << QList<int>{} << QStringList{"250 3 0"} << look;
        // The gateway journals the lost batch, yet its reply never arrives. It is not repeated: 3
        // requests, and its 100 numbers are filed as unknown (status 2) with the sequence kept.
        QTest::newRow("reply lost after the gateway took it")
            << QStringList{"fault 2 lost-reply"} << 1 << 3 << QList<int>{100, 100, 50}
            << QStringList{"150 2 1 seq", "100 3 2 seq"} << unknown100;
        QTest::newRow("reply without a result")
            << QStringList{"fault 2 no-result"} << 1 << 3 << QList<int>{100, 50}
            << QStringList{"150 2 1 seq", "100 3 2 seq"} << unknown100;
        QTest::newRow("reply cut short")
            << QStringList{"fault 2 close-mid-body"} << 1 << 3 << QList<int>{100, 50}
            << QStringList{"150 2 1 seq", "100 3 2 seq"} << unknown100;
        QTest::newRow("balance used up") << QStringList{"balance 15.00"} << 1 << 2 << QList<int>{100}
                                         << QStringList{"100 2 1 seq", "100 3 0", "50 3 0"}
                                         << QStringLiteral("发送已停止：余额不足。\r\n成功 100 个号码，失败 "
                                                           "100 个，结果未知 0 个，未发送 50 个。\r\n") +
                                                look;
        // Multi mode with 100 characters makes two parts. The stop in the first part leaves all
        // 250 numbers of the second unsent, so 50 + 250 = 300 are not sent.
        QTest::newRow("balance used up in the first of two parts")
            << QStringList{"balance 15.00"} << 2 << 2 << QList<int>{100}
            << QStringList{"100 2 1 seq", "100 3 0", "50 3 0", "250 3 0"}
            << QStringLiteral("发送已停止：余额不足。\r\n成功 100 个号码，失败 100 个，结果未知 0 个，未发送 "
                              "300 个。\r\n") +
                   look;
        // The very first request is refused for the password: 100 failed and the other 150 never
        // tried.
        QTest::newRow("password no longer valid")
            << QStringList{"password changed"} << 1 << 1 << QList<int>{} << QStringList{"100 3 0", "150 3 0"}
            << QStringLiteral("发送已停止：用户或者密码不正确。\r\n成功 0 个号码，失败 100 个，结果未知 0 "
                              "个，未发送 150 个。\r\n") +
                   look;
        QTest::newRow("account suspended")
            << QStringList{"refuse 2 -3"} << 1 << 2 << QList<int>{100}
            << QStringList{"100 2 1 seq", "100 3 0", "50 3 0"}
            << QStringLiteral("发送已停止：用户状态异常。\r\n成功 100 个号码，失败 100 个，结果未知 0 "
                              "个，未发送 50 个。\r\n") +
                   look;
    }
    // Balance arguments are gathered first because they must be given when the service starts. The
    // other steps need the running service and are applied after it.
    void aBatchNotAccepted()
    {
        QFETCH(QStringList, setup);
        QFETCH(int, parts);
        QFETCH(int, requests);
        QFETCH(QList<int>, carriedOut);
        QFETCH(QStringList, filed);
        QFETCH(QString, message);
        QStringList arguments;
        for (const QString &step : setup)
            if (step.startsWith(QLatin1String("balance ")))
                arguments << QStringLiteral("--balance") << step.section(QLatin1Char(' '), 1);
        if (setup.contains(QStringLiteral("unreachable"))) {
            // The address is set through the environment instead of starting the service, so
            // m_service stays null and the service-side checks below are skipped.
            qputenv("NELVOGATE_HOST", "127.0.0.1");
            qputenv("NELVOGATE_PORT", "1"); // refused at once, and never someone else's service
        } else {
            startService(arguments);
        }
        for (const QString &step : setup) {
            const QStringList words = step.split(QLatin1Char(' '));
            if (words.first() == QLatin1String("refuse"))
                QVERIFY(m_service->refuseNth(words.at(1).toInt(), words.at(2).toInt()));
            else if (words.first() == QLatin1String("fault"))
                QVERIFY(m_service->failNth(words.at(1).toInt(), words.at(2)));
            else if (words.first() == QLatin1String("password"))
                m_service->control(QStringLiteral("account"),
                                   QUrlQuery{{QStringLiteral("password"), "other"}});
        }
        const QStringList numbers = numbersFrom(13600000000, 250);
        addNumbers(numbers);
        // 100 characters in multi mode give two parts; the default text gives one.
        if (parts == 2) {
            m_composer->setContent(QString(100, QLatin1Char('x')));
            m_composer->setMultiMode(true);
        }
        m_told.queueYes();

        const SendReport report = send();
        QCOMPARE(report.result, SendReport::Result::Completed);
        QCOMPARE(report.parts, parts);
        QCOMPARE(report.requests, requests);
        if (m_service) {
            QCOMPARE(sendRequests(*m_service), requests);
            QCOMPARE(journalBatchSizes(*m_service), carriedOut);
        }
        QCOMPARE(m_told.texts().last(), message);
        // Every outcome except plain success is shown as a warning.
        QCOMPARE(m_told.last()->warning, message != QStringLiteral("发送成功！"));

        QStringList written;
        qsizetype total = 0;
        for (const Row &row : rows(*m_data)) {
            QString text =
                QStringLiteral("%1 %2 %3").arg(row.listcount).arg(row.smsfolder).arg(row.sendstatus);
            if (!row.sequence.isEmpty())
                text += QStringLiteral(" seq");
            written.append(text);
            // Only success rows in folder 2 carry a commit time.
            QCOMPARE(row.committime.isNull(), row.smsfolder != 2);
            // A row with more than one number points at a file with one line per number; a
            // single-number row holds the number itself.
            if (row.listcount > 1)
                QCOMPARE(readFile(row.sendlist).count('\n'), qsizetype(row.listcount));
            total += qsizetype(row.listcount);
        }
        QCOMPARE(written, filed);
        // Every number of every part is on record once.
        QCOMPARE(total, qsizetype(250) * parts);
        QCOMPARE(m_list->Count(), 0);
        // A completed send leaves no journal file behind, whatever its outcome.
        QVERIFY(QDir(SendJournal::Folder()).entryList({QStringLiteral("*.journal")}, QDir::Files).isEmpty());
    }

    // A crash (here: a database that refuses the rows) after the outcomes are known: the next start
    // records them as they were, and sends nothing the stopped send left over.
    void outcomesOutliveAFailedRecording_data()
    {
        QTest::addColumn<QString>("balance");
        QTest::addColumn<QString>("fault");
        QTest::addColumn<int>("requests");
        QTest::addColumn<QStringList>("filed");
        QTest::newRow("reply lost") << "1000"
                                    << "lost-reply" << 3 << QStringList{"150 2 1", "100 3 2"};
        QTest::newRow("balance used up") << "15.00"
                                         << "" << 2 << QStringList{"100 2 1", "100 3 0", "50 3 0"};
    }
    // Renaming the table makes every row insert fail after the gateway has answered, so the send
    // stops. Once the table is back, recovery with Resume must file the outcomes the journal kept
    // without making any new request.
    void outcomesOutliveAFailedRecording()
    {
        QFETCH(QString, balance);
        QFETCH(QString, fault);
        QFETCH(int, requests);
        QFETCH(QStringList, filed);
        startService({QStringLiteral("--balance"), balance});
        if (!fault.isEmpty())
            QVERIFY(m_service->failNth(2, fault));
        addNumbers(numbersFrom(13600000000, 250));
        m_told.queueYes();
        // Renamed rather than dropped so that it can be restored below.
        m_data->ExecuteText(QStringLiteral("alter table smssendlist rename to smssendlist_away"));

        QCOMPARE(send().result, SendReport::Result::Stopped);
        QVERIFY(m_told.last()->text.startsWith(QStringLiteral("发送记录无法保存")));
        m_data->ExecuteText(QStringLiteral("alter table smssendlist_away rename to smssendlist"));

        // Even asked to send the rest, a stopped send sends nothing more.
        RecoveryOptions recovery;
        recovery.choice = RecoveryChoice::Resume;
        SendOptions options;
        options.account = accountOfRunState();
        const RecoveryResult recovered = RecoverInterruptedSends(*m_facade, *m_data, recovery, options);
        QCOMPARE(recovered.found, 1);
        QVERIFY(!recovered.failed);
        // The count is still the one from the stopped send, so recovery made no request.
        QCOMPARE(sendRequests(*m_service), requests);
        QStringList written;
        for (const Row &row : rows(*m_data))
            written.append(
                QStringLiteral("%1 %2 %3").arg(row.listcount).arg(row.smsfolder).arg(row.sendstatus));
        QCOMPARE(written, filed);
        QVERIFY(QDir(SendJournal::Folder()).entryList({QStringLiteral("*.journal")}, QDir::Files).isEmpty());
    }

    // A plain file named sendlist takes the folder's place, so no number file can be written. The
    // send must stop before any request, with a warning that names the path.
    void unwritableSendListSendsNothing()
    {
        startService();
        QDir(m_folder->sendlist()).removeRecursively();
        QFile blocker(m_folder->root() + QStringLiteral("/sendlist"));
        QVERIFY(blocker.open(QIODevice::WriteOnly));
        blocker.close();
        // Two identical entries leave one number in the list after the stop. Duplicates are
        // removed first, and the remaining number is kept because nothing was sent.
        addNumbers({"13800138000", "13800138000"});
        m_told.queueYes();

        const SendReport report = send();
        QCOMPARE(report.result, SendReport::Result::Stopped);
        QCOMPARE(sendRequests(*m_service), 0);
        QVERIFY(m_told.last()->text.contains(QStringLiteral("sendlist")));
        QVERIFY(m_told.last()->warning);
        QCOMPARE(m_list->Count(), 1);
        QVERIFY(!m_list->IsSending());
    }

    // Unlike a blocked path, a folder that is merely absent is recreated, and the beforesend file
    // is written into it.
    void missingSendListFolderIsCreated()
    {
        startService();
        QDir(m_folder->sendlist()).removeRecursively();
        addNumbers({"13800138000"});
        m_told.queueYes();
        QCOMPARE(send().result, SendReport::Result::Completed);
        QCOMPARE(sendlistFiles(*m_folder, QStringLiteral("beforesend")).size(), 1);
    }

    // Dropping the table makes the first part's row insert fail after its request went out. The
    // send stops before the second part, yet the succ file of the first part is still written and
    // the list is emptied.
    void databaseFailureStopsTheSend()
    {
        if (TempProgramFolder::OnServer())
            QSKIP("the failure is made with a SQLite trigger");
        startService();
        m_data->Query(QStringLiteral("drop table smssendlist"));
        addNumbers(numbersFrom(13400000000, 3));
        m_composer->setContent(QString(100, QLatin1Char('x')));
        m_composer->setMultiMode(true);
        m_told.queueYes();

        const SendReport report = send();
        QCOMPARE(report.result, SendReport::Result::Stopped);
        QCOMPARE(journalBatchSizes(*m_service), QList<int>{3}); // the second part never went
        QVERIFY(m_told.last()->warning);
        QVERIFY(m_told.last()->text.contains(QStringLiteral("smssendlist")));
        const QStringList succ = sendlistFiles(*m_folder, QStringLiteral("succ"));
        QCOMPARE(succ.size(), 1);
        QCOMPARE(readFile(m_folder->sendlist() + succ.first()), fileLines(numbersFrom(13400000000, 3)));
        QCOMPARE(m_list->Count(), 0);
    }

    // The loop lets the window run between requests; nothing done there reaches the running send.
    void oneSendAtATime()
    {
        // During the Sending stage, the progress callback tries a nested send on the same list and
        // adds a number. The nested >= 0 guard makes that attempt run only once.
        startService();
        addNumbers(numbersFrom(13300000000, 150));
        m_told.queueYes();
        int nested = -1;
        bool added = true;
        SendOptions options;
        options.progress = [&](const SendProgress &p) {
            if (p.stage != SendProgress::Stage::Sending || nested >= 0)
                return;
            BatchSender other(*m_facade, *m_data);
            nested = int(other.Send(*m_composer, *m_list, {}).result);
            added = m_list->AddMobile(QStringLiteral("13800138000"));
        };

        const SendReport report = send(options);
        // The nested send is refused and the add is rejected while the outer send runs. Both work
        // again once it ends.
        QCOMPARE(nested, int(SendReport::Result::Refused));
        QVERIFY(!added);
        QCOMPARE(report.acceptedNumbers, 150);
        QCOMPARE(journalBatchSizes(*m_service), (QList<int>{100, 50}));
        QVERIFY(!BatchSender::IsSending());
        QVERIFY(m_list->AddMobile(QStringLiteral("13800138000")));
    }

    // Another program sending from the same database: the window says so before asking anything.
    void anotherProgramSendingRefusesTheSend()
    {
        // The holder process keeps the send lock of the same database file, and the refusal names
        // its pid.
        if (TempProgramFolder::OnServer())
            QSKIP("the lock file of the SQLite store; tst_sending_sendlock holds the server lock");
        startService();
        addNumbers({QStringLiteral("13800138000")});
        SendLockHolderProcess holder;
        QVERIFY(holder.start(m_folder->databaseFile()));
        // The single Yes is not used by the refused attempt, because the refusal comes before any
        // question. It answers the second send after release.
        m_told.queueYes();

        SendReport report = send();
        QCOMPARE(report.result, SendReport::Result::Refused);
        QCOMPARE(m_told.texts(),
                 QStringList{QStringLiteral("sendlock_holder（进程 %1）正在用同一个数据库发送短信，"
                                            "请等它发送结束后再发送！")
                                 .arg(holder.pid())});
        QCOMPARE(sendRequests(*m_service), 0);
        QCOMPARE(m_list->Count(), 1);

        holder.release();
        report = send();
        QCOMPARE(report.acceptedNumbers, 1);
        QVERIFY(!BatchSender::IsSending());
    }

    // Zero and negative settings fall back to 100. A setting under the cap is kept, the cap
    // depends on the longest number (11 digits give 108, 12 give 100), and an absurdly long entry
    // still goes out alone.
    void batchSize_data()
    {
        QTest::addColumn<int>("configured");
        QTest::addColumn<int>("longest");
        QTest::addColumn<int>("effective");
        QTest::newRow("missing") << 0 << 11 << 100;
        QTest::newRow("negative") << -5 << 11 << 100;
        QTest::newRow("as configured") << 50 << 11 << 50;
        QTest::newRow("eleven digits fit 108") << 500 << 11 << 108;
        QTest::newRow("twelve digits fit 100") << 500 << 12 << 100;
        QTest::newRow("an absurd entry still goes alone") << 100 << 2000 << 1;
    }
    // Compares the pure size function against each row.
    void batchSize()
    {
        QFETCH(int, configured);
        QFETCH(int, longest);
        QFETCH(int, effective);
        QCOMPARE(EffectiveBatchSize(configured, longest), effective);
    }

    // Twelve-digit numbers at a configured 500 still fit the gateway's limit per request.
    void oversizedBatchIsLowered()
    {
        // A leading 0 plus eleven digits gives twelve-digit numbers, so a configured 500 is
        // lowered to 100, and the 150 numbers go out as 100 and 50.
        startService();
        QStringList numbers;
        for (int i = 0; i < 150; ++i)
            numbers.append(QString::number(75512340000LL + i).prepend(QLatin1Char('0')));
        addNumbers(numbers);
        m_told.queueYes();
        SendOptions options;
        options.eashSendCount = 500;
        const SendReport report = send(options);
        QCOMPARE(journalBatchSizes(*m_service), (QList<int>{100, 50}));
        QCOMPARE(report.failedBatches, 0);
    }

    // Each placeholder takes the contact's field, or its fallback word for an unknown number or a
    // contact without it.
    void fallbacks_data()
    {
        QTest::addColumn<QString>("text");
        QTest::addColumn<QString>("known");
        QTest::addColumn<QString>("unknown");
        QTest::newRow("姓名") << "{姓名}您好"
                              << "张伟您好"
                              << "客户您好";
        QTest::newRow("称呼") << "{称呼}您好"
                              << "张先生您好"
                              << "客户您好";
        QTest::newRow("公司 missing") << "{公司}"
                                      << "贵公司"
                                      << "贵公司";
        QTest::newRow("职务") << "{职务}"
                              << "经理"
                              << "领导";
        QTest::newRow("生日 missing") << "{生日}"
                                      << ""
                                      << "";
    }
    // The contact map holds only 13800138000, so 13900139000 takes every fallback.
    void fallbacks()
    {
        QFETCH(QString, text);
        QFETCH(QString, known);
        QFETCH(QString, unknown);
        const ContactValues contacts{
            {QStringLiteral("13800138000"),
             PlaceholderFieldsOf(ContactPlaceholderValues(QStringLiteral("张伟"), QStringLiteral("男"),
                                                          QString(), QStringLiteral("经理"), QDate()))}};
        QHash<QString, QString> fallbacks{{QStringLiteral("姓名"), QStringLiteral("客户")},
                                          {QStringLiteral("称呼"), QStringLiteral("客户")},
                                          {QStringLiteral("公司"), QStringLiteral("贵公司")},
                                          {QStringLiteral("职务"), QStringLiteral("领导")},
                                          {QStringLiteral("生日"), QString()}};
        m_composer->setContent(text);
        const QList<PersonalisedText> texts = PersonaliseTexts(
            *m_composer, {QStringLiteral("13800138000"), QStringLiteral("13900139000")}, contacts, fallbacks);
        QCOMPARE(texts.at(0).text, known);
        QCOMPARE(texts.at(1).text, unknown);
        QVERIFY(texts.at(1).fellBack);
        // A preview limit of 5 covers both texts, each prefixed with its number and a full-width
        // colon.
        QCOMPARE(PersonalisedPreview(texts, 5), (QStringList{QStringLiteral("13800138000：") + known,
                                                             QStringLiteral("13900139000：") + unknown}));
    }

    // Each number gets its own text: contacts from the address book, the others the fallback; the
    // question counts the fallbacks, the opted-out numbers and the requests, and nothing reaches a
    // listed number.
    void personalisedSendGivesEachNumberItsText()
    {
        // Goes through SendPersonalised instead of send(), so the account and confirmation are set
        // by hand and the notice is read from the report, not from FrontEnd.
        startService();
        // The inserted contact 李娜, 女, turns {称呼} into 李女士. The unknown 13700137000 falls back to
        // 客户.
        m_data->Query(
            QStringLiteral("insert into customer (name, mobile, sex, fposition, company, customergroupID) "
                           "values (:n, :m, :s, '', '', '(1)')"),
            {{QStringLiteral(":n"), QStringLiteral("李娜")},
             {QStringLiteral(":m"), QStringLiteral("13800138000")},
             {QStringLiteral(":s"), QStringLiteral("女")}});
        OptOutList(*m_data, gParams.LoginID).Add(QStringLiteral("13900139000"), QStringLiteral("TD"));
        // Four entries with one duplicate and one opted-out number leave 2 numbers. They have 2
        // different texts, so each request carries exactly one number.
        addNumbers({"13800138000", "13700137000", "13900139000", "13700137000"});
        m_composer->setContent(QStringLiteral("{称呼}，您的订单已发货"));
        m_told.queueYes();
        SendOptions options;
        options.account = accountOfRunState();
        // Keeps the send from asking for the balance, which is not checked here.
        options.refreshBalance = false;
        options.confirm = [this](const QString &question) { return m_told.confirm(question); };
        const SendReport report = SendPersonalised(*m_facade, *m_data, *m_composer, *m_list, options,
                                                   {{QStringLiteral("称呼"), QStringLiteral("客户")}});
        QCOMPARE(report.result, SendReport::Result::Completed);
        QCOMPARE(report.acceptedNumbers, 2);
        QCOMPARE(m_told.texts().first(),
                 QStringLiteral(
                     "您确认要发送这一批短信吗？\r\n共 2 个号码（已去除重复 1 个）\r\n已排除退订号码 1 个"
                     "\r\n其中 1 个号码不在通讯录中或缺少资料，使用了替代词\r\n共 2 种内容，需发送请求 2 "
                     "次，约 1 分钟"));
        QHash<QString, QString> sent;
        for (const QJsonObject &entry : m_service->journal()) {
            const QJsonArray numbers = entry.value(QStringLiteral("numbers")).toArray();
            QCOMPARE(numbers.size(), 1);
            sent.insert(numbers.at(0).toString(), entry.value(QStringLiteral("content")).toString());
        }
        QCOMPARE(sent, (QHash<QString, QString>{
                           {QStringLiteral("13800138000"), QStringLiteral("李女士，您的订单已发货")},
                           {QStringLiteral("13700137000"), QStringLiteral("客户，您的订单已发货")}}));
        QCOMPARE(m_list->Count(), 0);
        QVERIFY2(
            report.notice.text.startsWith(QStringLiteral("发送成功！\r\n已排除退订号码 1 个，号码保存在：")),
            qPrintable(report.notice.text));
    }
};

// Runs the tests without a GUI application. The moc include is needed because the Q_OBJECT class
// is defined in this source file.
QTEST_GUILESS_MAIN(TestBatchSending)
#include "tst_batchsending.moc"
