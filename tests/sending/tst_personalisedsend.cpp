/*
 * Runs SendPersonalised end to end. The gateway library loaded by TwebInterFace talks to a
 * FakeServiceProcess, whose journal keeps each request it received, and send records land in the
 * temporary database. For every test, init builds the folder, service, global parameters,
 * database, facade, composer and recipient list in that order. send() fills SendOptions with a
 * confirm callback that records each question. The tests then compare the gateway journal, the
 * smssendlist rows, the questions asked and what is left in the recipient list.
 */
#include "DataModule.h"
#include "FakeServiceProcess.h"
#include "MessageComposer.h"
#include "PersonalisedSend.h"
#include "RecipientListModel.h"
#include "SendJournal.h"
#include "TempProgramFolder.h"
#include "TgParams.h"
#include "webService.h"

#include <QJsonArray>
#include <QtTest>

namespace {

// Requests as the gateway saw them: "text|number,number".
QStringList gatewayRequests(const FakeServiceProcess &service)
{
    // Turns each journal entry into content|numbers, in the order the service received them, so a
    // test can compare the whole request sequence as strings.
    QStringList requests;
    for (const QJsonObject &entry : service.journal()) {
        QStringList numbers;
        for (const QJsonValue &number : entry.value(QStringLiteral("numbers")).toArray())
            numbers.append(number.toString());
        requests.append(entry.value(QStringLiteral("content")).toString() + QLatin1Char('|') +
                        numbers.join(QLatin1Char(',')));
    }
    return requests;
}

// Rows of the send: "text|listcount|folder".
QStringList sendRows(TdmData &data)
{
    // One string per record in the order the records were written, giving the text, the number
    // count and the folder.
    QSqlQuery query =
        data.Query(QStringLiteral("select sendtext, listcount, smsfolder from smssendlist order by 编号"));
    QStringList rows;
    while (query.next())
        rows.append(query.value(0).toString() + QLatin1Char('|') + QString::number(query.value(1).toInt()) +
                    QLatin1Char('|') + QString::number(query.value(2).toInt()));
    return rows;
}

} // namespace

// Personalised sends through the batch engine against the real gateway library and the loopback
// service: texts that come out equal share requests, each distinct text is its own part with its own
// numbers and its own record.
class TestPersonalisedSend : public QObject
{
    Q_OBJECT

    std::unique_ptr<TempProgramFolder> m_folder;
    std::unique_ptr<FakeServiceProcess> m_service;
    std::unique_ptr<TdmData> m_data;
    std::unique_ptr<TwebInterFace> m_facade;
    std::unique_ptr<MessageComposer> m_composer;
    std::unique_ptr<RecipientListModel> m_list;
    // Questions passed to the confirm callback; init clears them.
    QStringList m_asked;

    // Adds a contact in group (1) with blank sex, position and company, so only the name and the
    // mobile vary.
    void addContact(const QString &name, const QString &number)
    {
        m_data->Query(
            QStringLiteral("insert into customer (name, mobile, sex, fposition, company, customergroupID) "
                           "values (:n, :m, '', '', '', '(1)')"),
            {{QStringLiteral(":n"), name}, {QStringLiteral(":m"), number}});
    }

    // eashSendCount is the most numbers one request carries, as the two-a-request and
    // one-a-request rows show. answer is what the confirm callback returns, so false cancels the
    // send at the question. The map supplies 客户 for {姓名} wherever a number has no contact.
    SendReport send(int eashSendCount, bool answer = true)
    {
        SendOptions options;
        options.account = {gParams.LoginID, gParams.AccountPwd};
        options.eashSendCount = eashSendCount;
        options.refreshBalance = false;
        options.confirm = [this, answer](const QString &question) {
            m_asked.append(question);
            return answer;
        };
        return SendPersonalised(*m_facade, *m_data, *m_composer, *m_list, options,
                                {{QStringLiteral("姓名"), QStringLiteral("客户")}});
    }

private Q_SLOTS:
    void init()
    {
        m_folder = std::make_unique<TempProgramFolder>();
        m_service = std::make_unique<FakeServiceProcess>();
        // The service is started and its address exported before the facade that loads the gateway
        // library is created.
        QVERIFY(m_service->start());
        m_service->exportGatewayAddress();
        // Resets the global parameters, loads them from the folder's config, then sets online mode
        // and the lengths, so every test measures against 70-character parts whatever the config
        // holds.
        gParams = TgParams{};
        LoadParamsFromConfig(gParams);
        gParams.OnlineFlag = 1;
        gParams.ChannelLength = 70;
        gParams.SmsLengths = {70, 70, 70, 56};
        m_data = std::make_unique<TdmData>(m_folder->database());
        m_facade = std::make_unique<TwebInterFace>(TwebInterFace::StatusPanel{},
                                                   QStringLiteral(NELVO_GATEWAY_LIBRARY));
        // The composer takes its lengths from gParams, so it is built only after they are set, and
        // the list is built on this composer.
        m_composer = std::make_unique<MessageComposer>(gParams.SmsLengths, gParams.ChannelLength);
        m_list = std::make_unique<RecipientListModel>(*m_composer);
        m_asked.clear();
    }
    void cleanup()
    {
        // Tears down in roughly the reverse of the build order, with the folder last; the composer
        // is not reset here and is replaced by the next init.
        m_list.reset();
        m_facade.reset();
        m_data.reset();
        m_service.reset();
        m_folder.reset();
    }

    // Five numbers: 13800000001 and 13800000003 are 张伟, 13800000002 is 李娜, the rest have no contact.
    void equalTextsShareRequests_data()
    {
        QTest::addColumn<int>("eashSendCount");
        QTest::addColumn<QStringList>("requests");
        QTest::addColumn<QStringList>("rows");
        QTest::addColumn<QString>("requestLine");
        // With two numbers a request, the two numbers without a contact share one request for the
        // default text and the two same-name contacts share another, so three texts need three
        // requests.
        QTest::newRow("two a request")
            << 2
            << QStringList{"客户您好|13800000000,13800000004", "张伟您好|13800000001,13800000003",
                           "李娜您好|13800000002"}
            << QStringList{"客户您好|2|2", "张伟您好|2|2", "李娜您好|1|2"}
            << QStringLiteral("共 3 种内容，需发送请求 3 次，约 1 分钟");
        // One number a request gives five requests, but there is still one record per distinct
        // text with its number count, and every record has folder 2.
        QTest::newRow("one a request")
            << 1
            << QStringList{"客户您好|13800000000", "客户您好|13800000004", "张伟您好|13800000001",
                           "张伟您好|13800000003", "李娜您好|13800000002"}
            << QStringList{"客户您好|2|2", "张伟您好|2|2", "李娜您好|1|2"}
            << QStringLiteral("共 3 种内容，需发送请求 5 次，约 1 分钟");
    }
    void equalTextsShareRequests()
    {
        QFETCH(int, eashSendCount);
        QFETCH(QStringList, requests);
        QFETCH(QStringList, rows);
        QFETCH(QString, requestLine);
        addContact(QStringLiteral("张伟"), QStringLiteral("13800000001"));
        addContact(QStringLiteral("李娜"), QStringLiteral("13800000002"));
        addContact(QStringLiteral("张伟"), QStringLiteral("13800000003"));
        // Numbers 13800000000 to 13800000004: 01, 02 and 03 have contacts, while 00 and 04 fall
        // back to the default word.
        for (int i = 0; i < 5; ++i)
            m_list->AddMobile(QString::number(13800000000LL + i));
        m_composer->setContent(QStringLiteral("{姓名}您好"));

        const SendReport report = send(eashSendCount);
        QCOMPARE(report.result, SendReport::Result::Completed);
        QCOMPARE(report.notice.text, QStringLiteral("发送成功！"));
        // Only one question is asked for the whole send, and its last line gives the number of
        // texts, the number of requests and the time.
        QCOMPARE(m_asked.size(), 1);
        QVERIFY2(m_asked.first().endsWith(QStringLiteral("使用了替代词\r\n") + requestLine),
                 qPrintable(m_asked.first()));
        QCOMPARE(gatewayRequests(*m_service), requests);
        QCOMPARE(sendRows(*m_data), rows);
        // A completed send empties the recipient list and leaves nothing waiting in the send
        // journal.
        QCOMPARE(m_list->Count(), 0);
        QCOMPARE(SendJournal::Waiting(), QStringList());
    }

    // A name that makes one text too long: single mode names its number and sends nothing; multi mode
    // splits that text alone.
    void eachTextIsMeasuredOnItsOwn_data()
    {
        QTest::addColumn<bool>("multi");
        QTest::addColumn<QStringList>("requests");
        // Single mode sends no requests at all, not even for the text that fits.
        QTest::newRow("single mode refuses") << false << QStringList{};
        // In multi mode the long text has 2 + 14 + 60 = 76 characters and splits into 70 and 6,
        // both to 13800000001, while the 62-character default text goes as one.
        QTest::newRow("multi mode splits")
            << true
            << QStringList{"客户" + QString(60, QLatin1Char('x')) + "|13800000000",
                           "欧阳" + QString(14, QLatin1Char('y')) + QString(54, QLatin1Char('x')) +
                               "|13800000001",
                           QString(6, QLatin1Char('x')) + "|13800000001"};
    }
    void eachTextIsMeasuredOnItsOwn()
    {
        QFETCH(bool, multi);
        QFETCH(QStringList, requests);
        // The 16-character name makes this contact's text 76 characters against the 70 limit,
        // while the default word gives 62.
        addContact(QStringLiteral("欧阳") + QString(14, QLatin1Char('y')), QStringLiteral("13800000001"));
        m_list->AddMobile(QStringLiteral("13800000000"));
        m_list->AddMobile(QStringLiteral("13800000001"));
        m_composer->setContent(QStringLiteral("{姓名}") + QString(60, QLatin1Char('x')));
        m_composer->setMultiMode(multi);

        // With 100 numbers a request, the request count depends only on the texts and their parts.
        const SendReport report = send(100);
        QCOMPARE(gatewayRequests(*m_service), requests);
        if (multi) {
            QCOMPARE(report.result, SendReport::Result::Completed);
            // Three parts: one for the default text and two for the long one, matching the three
            // requests in the question.
            QCOMPARE(report.parts, 3);
            QVERIFY2(m_asked.first().endsWith(QStringLiteral("共 2 种内容，需发送请求 3 次，约 1 分钟")),
                     qPrintable(m_asked.first()));
            return;
        }
        // Single mode stops before asking, names the too-long number in the notice and leaves both
        // recipients in the list.
        QCOMPARE(report.reason, SendReport::Reason::TooLong);
        QCOMPARE(report.notice.text,
                 QStringLiteral("短信内容超长！1 个号码的个性化短信超过一条短信的长度：13800000001\r\n"
                                "请缩短内容或替代词，或选择“不限制内容长度”后再发送。"));
        QVERIFY(m_asked.isEmpty());
        QCOMPARE(m_list->Count(), 2);
    }

    // The question counts the requests and the time the gateway's pace gives them, before anything goes.
    void theQuestionGivesRequestsAndTime()
    {
        // 250 numbers with no contacts, so every number gets the default text and there is one
        // content.
        for (int i = 0; i < 250; ++i)
            m_list->AddMobile(QString::number(13800000000LL + i));
        m_composer->setContent(QStringLiteral("{姓名}您好"));
        // One number a request and a no to the question: the question counts 250 requests and
        // about one minute, and the send is cancelled with nothing sent.
        const SendReport report = send(1, false);
        QCOMPARE(report.result, SendReport::Result::Cancelled);
        QCOMPARE(m_asked,
                 QStringList{QStringLiteral("您确认要发送这一批短信吗？\r\n共 250 个号码（已去除重复 0 个）"
                                            "\r\n其中 250 个号码不在通讯录中或缺少资料，使用了替代词"
                                            "\r\n共 1 种内容，需发送请求 250 次，约 1 分钟")});
        // The same text built directly: 1000 requests come to about 4 minutes.
        QCOMPARE(PersonalisedRequestsText(1000, 1000),
                 QStringLiteral("共 1000 种内容，需发送请求 1000 次，约 4 分钟"));
        QCOMPARE(gatewayRequests(*m_service), QStringList());
        // Cancelling leaves the recipient list as it was.
        QCOMPARE(m_list->Count(), 250);
    }
};

QTEST_GUILESS_MAIN(TestPersonalisedSend)
#include "tst_personalisedsend.moc"
