/*
 * Checks the conversation view of one number against rows put straight into smssendlist. `add`
 * writes a `Row` built by `sent`, `received` or `with`, and `shown` turns what
 * `Conversation::Read` returns into lines of the form "HH:MM outcome text [群发]" that can be
 * compared. The reply test starts the loopback service, then opens the window through
 * `ConversationWindows`, types a reply and clicks Send. It then checks the prompts, the service
 * journal and the window's model. `init` loads the demo account and inserts the contact 张三, and
 * `cleanup` drops the connection before the folder and resets the clock.
 */
#include "Clock.h"
#include "ConversationModel.h"
#include "DataModule.h"
#include "FakeServiceProcess.h"
#include "InputMethodTyping.h"
#include "OptOutList.h"
#include "ScriptedPrompts.h"
#include "SendListIndex.h"
#include "TempProgramFolder.h"
#include "TgParams.h"
#include "uit_Conversation.h"
#include "webService.h"

#include <QJsonArray>
#include <QLabel>
#include <QListView>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QSqlQuery>
#include <QtTest>

namespace {

// Every default `Row` is sent to this number, and `init` files it as 张三's mobile.
const QString number = QStringLiteral("13800000001");

// The columns of one smssendlist row; the defaults describe an accepted single-number send from
// the demo account.
struct Row
{
    QString loginid = QStringLiteral("demo");
    int folder = 2;
    QString smstype = QStringLiteral("发送");
    QString sendlist = number;
    int listcount = 1;
    QString text;
    QVariant sendtime;
    QVariant committime;
    int sendstatus = 1;
};

// A QVariant of string type, used wherever a row has no time (an unaccepted send, or a message
// without a time from the service).
QVariant none()
{
    return QVariant(QMetaType(QMetaType::QString));
}

// A send to the number alone: accepted (folder 2), failed (0) or of unknown outcome (2) in folder 3.
Row sent(const QString &text, const QString &time, int status = 1)
{
    // The status picks the folder: status 1 goes to folder 2 with `committime` equal to `time`,
    // while 0 or 2 goes to folder 3 with no `committime`; for example, `sent(t, x, 2)` gives
    // folder 3 with status 2.
    Row row;
    row.folder = status == 1 ? 2 : 3;
    row.text = text;
    row.sendtime = time;
    row.committime = status == 1 ? QVariant(time) : none();
    row.sendstatus = status;
    return row;
}

// A message from the number: the service's time of it, and when it was fetched.
Row received(const QString &text, const QVariant &serviceTime, const QString &fetched,
             const QString &from = number)
{
    // `sendtime` holds when the message was fetched and `committime` holds the service's time, so
    // the two can be told apart in the ordering test.
    Row row;
    row.folder = 1;
    row.smstype = QStringLiteral("接收");
    row.sendlist = from;
    row.text = text;
    row.sendtime = fetched;
    row.committime = serviceTime;
    row.sendstatus = 0;
    return row;
}

// Takes the row by value and returns the changed copy, so a default from `sent` or `received` can
// be adjusted inline.
Row with(Row row, const std::function<void(Row &)> &change)
{
    change(row);
    return row;
}

// Joins `folder` and `name` with no separator, so `folder` must end in one. The numbers are
// written in Latin-1 with CRLF, including after the last. The path is returned even if the file
// could not be opened.
QString writeList(const QString &folder, const QString &name, const QStringList &numbers)
{
    const QString path = folder + name;
    QFile file(path);
    if (file.open(QIODevice::WriteOnly))
        file.write(numbers.join(QStringLiteral("\r\n")).toLatin1() + "\r\n");
    return path;
}

} // namespace

// 会话: the rows of one number in time order, multi-number sends found through their number files, and
// the reply going out through the sending engine to the loopback service.
class TestConversation : public QObject
{
    Q_OBJECT

    std::unique_ptr<TempProgramFolder> m_folder;
    // Opened on the temp folder's database in `init`, and reset before the folder in `cleanup`.
    std::unique_ptr<TdmData> m_data;
    // Installed in `init`; `reply` queues its answer on it and reads the texts it was shown.
    ScriptedPrompts *m_prompts = nullptr;

    void add(const Row &row)
    {
        m_data->Query(
            QStringLiteral("insert into smssendlist (loginid, smsfolder, smstype, sendlist, listcount, "
                           "sendtext, sendtime, committime, sendstatus) values (:l, :f, :t, :s, :c, :x, "
                           ":st, :ct, :ss)"),
            {{QStringLiteral(":l"), row.loginid},
             {QStringLiteral(":f"), row.folder},
             {QStringLiteral(":t"), row.smstype},
             {QStringLiteral(":s"), row.sendlist},
             {QStringLiteral(":c"), row.listcount},
             {QStringLiteral(":x"), row.text},
             {QStringLiteral(":st"), row.sendtime},
             {QStringLiteral(":ct"), row.committime},
             {QStringLiteral(":ss"), row.sendstatus}});
    }

    // `mid(11, 5)` takes HH:MM out of "yyyy-MM-dd HH:mm:ss", so "2026-12-10 09:00:00" gives
    // "09:00". Received entries show 收, and all others show their outcome text.
    static QStringList shown(const ConversationData &conversation)
    {
        QStringList out;
        for (const ConversationEntry &entry : conversation.entries)
            out << QStringLiteral("%1 %2 %3%4")
                       .arg(entry.time.mid(11, 5),
                            entry.received() ? QStringLiteral("收") : OutcomeText(entry.outcome), entry.text,
                            entry.groupSend ? QStringLiteral(" 群发") : QString());
        return out;
    }

private Q_SLOTS:
    void init()
    {
        // `gParams` is global, so it is reset and loaded from the new folder's config before each
        // test.
        m_folder = std::make_unique<TempProgramFolder>();
        gParams = TgParams{};
        LoadParamsFromConfig(gParams); // demo, as the loopback service knows it
        gParams.OnlineFlag = 1;
        gParams.ChannelLength = 70;
        gParams.SmsLengths = {70, 70, 70, 56};
        m_prompts = ScriptedPrompts::install();
        m_data = std::make_unique<TdmData>(m_folder->database());
        m_data->Query(
            QStringLiteral("insert into customer (name, mobile, customergroupID) values ('张三', :m, '(1)')"),
            {{QStringLiteral(":m"), number}});
    }
    // The connection goes before the folder that holds its database, and the clock goes back to
    // the default one.
    void cleanup()
    {
        m_data.reset();
        m_folder.reset();
        nelvo::setClock({});
    }

    // Received and sent interleave by the time each belongs at; a multi-number send is in it when its file
    // lists the number; other numbers, other accounts and rows still waiting to be sent are not.
    void entriesInTimeOrder()
    {
        const QString sendlist = m_folder->sendlist();
        // Only this file lists the number; the 104000 file leaves it out, so that group send must
        // stay out of the conversation until the file is rewritten.
        const QString listing =
            writeList(sendlist, QStringLiteral("20261210103000succ.txt"),
                      {QStringLiteral("13500000000"), number, QStringLiteral("13900000000")});
        const QString without = writeList(sendlist, QStringLiteral("20261210104000succ.txt"),
                                          {QStringLiteral("13500000000"), QStringLiteral("13900000000")});
        add(sent("早上好", "2026-12-10 09:00:00"));
        // Received: the service's time, not when it was fetched, places it.
        add(received("你好", "2026-12-10 10:00:00", "2026-12-10 10:50:00"));
        add(with(sent("群发通知", "2026-12-10 10:30:00"), [&](Row &r) {
            r.sendlist = listing;
            r.listcount = 3;
        }));
        add(with(sent("别人的群发", "2026-12-10 10:40:00"), [&](Row &r) {
            r.sendlist = without;
            r.listcount = 2;
        }));
        // A failed send has no time of acceptance.
        add(sent("没发出去", "2026-12-10 11:00:00", 0));
        add(sent("不知道到没到", "2026-12-10 12:00:00", 2));
        add(received("带国家码", "2026-12-10 13:00:00", "2026-12-10 13:05:00", "+86" + number));
        // Without a service time the fetch time places it, so it shows as 13:30.
        add(received("服务没给时间", none(), "2026-12-10 13:30:00"));
        // These three must all stay out: another number at 09:30, another account at 09:40, and a
        // row still waiting in folder 4 at 09:50.
        add(with(sent("别的号码", "2026-12-10 09:30:00"), [](Row &r) { r.sendlist = "13900000000"; }));
        add(with(sent("别的帐号", "2026-12-10 09:40:00"), [](Row &r) { r.loginid = "other"; }));
        add(with(sent("还在等", "2026-12-10 09:50:00", 0), [](Row &r) {
            r.folder = 4;
            r.sendtime = none();
        }));

        const ConversationData conversation = Conversation::Read(*m_data, QStringLiteral("demo"), number);
        QCOMPARE(conversation.contactName, QStringLiteral("张三"));
        // The "+86" form at 13:00 counts as the same number, and the 10:40 group send is absent
        // because its file lacks the number.
        QCOMPARE(shown(conversation),
                 (QStringList{"09:00 已提交 早上好", "10:00 收 你好", "10:30 已提交 群发通知 群发",
                              "11:00 失败 没发出去", "12:00 结果未知 不知道到没到", "13:00 收 带国家码",
                              "13:30 收 服务没给时间"}));
        QVERIFY(!conversation.earlierLeftOut);
        QVERIFY(!conversation.olderGroupSendsNotSearched);

        // A number file is read once while it stays as it is, and again when it changes (here its size).
        const int read = SendListIndex::Shared().FilesRead();
        // Reading again with the files unchanged must not raise `FilesRead`.
        Conversation::Read(*m_data, QStringLiteral("demo"), number);
        QCOMPARE(SendListIndex::Shared().FilesRead(), read);
        // The rewrite adds "0" plus the number and the number itself, which makes the file larger;
        // that change alone is what should cause one more read and make the 10:40 send appear.
        writeList(sendlist, QStringLiteral("20261210104000succ.txt"),
                  {QStringLiteral("13500000000"), QStringLiteral("13900000000"), QStringLiteral("0") + number,
                   number});
        QVERIFY(shown(Conversation::Read(*m_data, QStringLiteral("demo"), number))
                    .contains(QStringLiteral("10:40 已提交 别人的群发 群发")));
        QCOMPARE(SendListIndex::Shared().FilesRead(), read + 1);
    }

    void reply_data()
    {
        QTest::addColumn<bool>("optedOut");
        QTest::newRow("goes out and is recorded") << false;
        QTest::newRow("opted-out number is refused") << true;
    }
    void reply()
    {
        QFETCH(bool, optedOut);
        FakeServiceProcess service;
        QVERIFY(service.start());
        // The gateway address is exported before `TwebInterFace` is built over the gateway
        // library.
        service.exportGatewayAddress();
        TwebInterFace web(TwebInterFace::StatusPanel{}, QStringLiteral(NELVO_GATEWAY_LIBRARY));
        add(received("在吗", "2026-12-10 10:00:00", "2026-12-10 10:00:00"));
        if (optedOut)
            OptOutList(*m_data, gParams.LoginID).Add(number, QStringLiteral("TD"));
        // A fixed clock, so the recorded reply's time can be compared exactly as 2026-12-12
        // 09:30:00.
        nelvo::setClock([] { return QDateTime(QDate(2026, 12, 12), QTime(9, 30)); });

        ConversationWindows windows(*m_data, web, nullptr);
        TfrmConversation *window = windows.Open(number);
        QCOMPARE(window->windowTitle(), QStringLiteral("会话 - 张三（13800000001）"));
        QCOMPARE(window->Model().rowCount(), 1);
        // A spaced form of the same number gives back the window that is already open.
        QCOMPARE(windows.Open(QStringLiteral("138 0000 0001")), window);
        // The note is shown only when the number is on the opt-out list.
        QCOMPARE(window->lblNote->isVisible(), optedOut);

        TypeThroughInputMethod(window->memReply, QStringLiteral("zai'de"), QStringLiteral("在的，请讲"));
        // Answers the send confirmation; in the opt-out case only the refusal message is expected
        // instead.
        m_prompts->queueYes();
        window->btnReply->click();

        if (optedOut) {
            QCOMPARE(m_prompts->texts(),
                     QStringList{QStringLiteral("所有号码都在退订名单中，没有可发送的号码！")});
            // Passes if the service saw no request at all, or no send request among the ones it
            // saw.
            QVERIFY(
                service.gatewayRequests().isEmpty() ||
                std::none_of(service.gatewayRequests().cbegin(), service.gatewayRequests().cend(),
                             [](const QByteArray &request) { return request.contains("/sendSMS.jsp?"); }));
            QVERIFY(service.journal().isEmpty());
            // A refused reply keeps the typed text in the box and adds no entry.
            QCOMPARE(window->memReply->toPlainText(), QStringLiteral("在的，请讲"));
            QCOMPARE(window->Model().rowCount(), 1);
        } else {
            QCOMPARE(m_prompts->texts().size(), 1); // the question, answered Yes
            QVERIFY(m_prompts->texts().first().startsWith(QStringLiteral("您确认要发送这一批短信吗？")));
            QCOMPARE(service.journal().size(), 1);
            QCOMPARE(service.journal().first().value("content").toString(), QStringLiteral("在的，请讲"));
            QCOMPARE(service.journal().first().value("numbers").toArray().first().toString(), number);
            QVERIFY(window->memReply->toPlainText().isEmpty());
            // The sent reply is appended as a second entry with status 已提交, and the box is
            // emptied.
            QCOMPARE(window->Model().rowCount(), 2);
            const QModelIndex last = window->Model().index(1);
            QCOMPARE(last.data().toString(), QStringLiteral("在的，请讲"));
            QCOMPARE(last.data(ConversationModel::StatusRole).toString(), QStringLiteral("已提交"));
            QCOMPARE(last.data(ConversationModel::TimeRole).toString(),
                     QStringLiteral("2026-12-12 09:30:00"));
        }
        delete window;
    }
};

QTEST_MAIN(TestConversation)
#include "tst_conversation.moc"
