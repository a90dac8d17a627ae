#include "DataModule.h"
#include "FakeServiceProcess.h"
#include "IniFile.h"
#include "InterruptedSend.h"
#include "OptOutList.h"
#include "ScriptedPrompts.h"
#include "SendAudit.h"
#include "SendJournal.h"
#include "SendLock.h"
#include "TempProgramFolder.h"
#include "TgParams.h"
#include "webService.h"

#include <QSqlDatabase>
#include <QSqlQuery>
#include <QtTest>

namespace {

struct Run
{
    int exitCode = -1;
    QString out;
    QString err;
};

QStringList numbersFrom(qint64 first, int count)
{
    QStringList numbers;
    for (int i = 0; i < count; ++i)
        numbers.append(QString::number(first + i));
    return numbers;
}

// 100 characters at 70 a message: two parts of 70 and 30.
const QString kLongText = QString(100, QChar(u'好'));
const QStringList kLongTextParts = {QString(70, QChar(u'好')), QString(30, QChar(u'好'))};
const QString kShortText = QStringLiteral("周末促销，全场八折");

int total(const QMap<QString, QMap<QString, int>> &accepted)
{
    int sum = 0;
    for (const auto &numbers : accepted)
        for (int times : numbers)
            sum += times;
    return sum;
}

} // namespace

// nelvosend killed (SIGKILL) at chosen moments of a send against the loopback service, then the send
// taken up again, with the records in data.mdb or on a server that other desktops share: nothing lost from
// the records, nothing accepted twice, only the request on its way at the kill left with an unknown outcome.
// The moments are made exact by the service holding a request.
class TestSendRecovery : public QObject
{
    Q_OBJECT

    std::unique_ptr<TempProgramFolder> m_folder;
    std::unique_ptr<FakeServiceProcess> m_service;
    std::unique_ptr<QProcess> m_send;

    QProcessEnvironment environment() const
    {
        QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
        env.insert(QStringLiteral("NELVOGATE_HOST"), m_service->host());
        env.insert(QStringLiteral("NELVOGATE_PORT"), QString::number(m_service->port()));
        return env;
    }

    std::unique_ptr<QProcess> start(const QStringList &arguments) const
    {
        auto process = std::make_unique<QProcess>();
        process->setProcessEnvironment(environment());
        process->setWorkingDirectory(m_folder->root());
        process->start(m_folder->bin() + QStringLiteral("nelvosend"), arguments);
        return process;
    }

    static Run finished(QProcess &process)
    {
        if (!process.waitForFinished(120000))
            return {};
        return {process.exitStatus() == QProcess::NormalExit ? process.exitCode() : -1,
                QString::fromUtf8(process.readAllStandardOutput()),
                QString::fromUtf8(process.readAllStandardError())};
    }

    Run nelvosend(const QStringList &arguments) const { return finished(*start(arguments)); }

    void startSend(const QString &text, const QStringList &numbers, bool split)
    {
        QFile file(m_folder->root() + QStringLiteral("/numbers.txt"));
        QVERIFY(file.open(QIODevice::WriteOnly));
        file.write(numbers.join(QStringLiteral("\r\n")).toLatin1());
        file.close();
        QStringList arguments{QStringLiteral("--text"), text, QStringLiteral("--numbers"), file.fileName()};
        if (split)
            arguments.append(QStringLiteral("--split"));
        m_send = start(arguments);
        QVERIFY(m_send->waitForStarted());
    }

    void kill()
    {
        m_send->kill();
        QVERIFY(m_send->waitForFinished());
        QCOMPARE(m_send->exitStatus(), QProcess::CrashExit);
    }

    // The Nth send request from now gets the fault; a long delay carries the request out and keeps the
    // answer back.
    void fault(int nth, const QString &mode)
    {
        const QJsonObject answer = m_service->control(
            QStringLiteral("fault"), QUrlQuery{{QStringLiteral("mode"), mode},
                                               {QStringLiteral("nth"), QString::number(nth)},
                                               {QStringLiteral("ms"), QStringLiteral("600000")}});
        QVERIFY(!answer.isEmpty());
    }

    int sendRequests() const
    {
        int count = 0;
        for (const QByteArray &request : m_service->gatewayRequests())
            count += request.contains("/sendSMS.jsp?");
        return count;
    }

    QStringList sendlistFiles(const QString &kind) const
    {
        return QDir(m_folder->sendlist())
            .entryList({QLatin1Char('*') + kind + QStringLiteral("*.txt")}, QDir::Files);
    }

    QByteArray journalText() const
    {
        QByteArray text;
        const QDir folder(m_folder->sendlist() + QStringLiteral("journal"));
        for (const QString &name : folder.entryList({QStringLiteral("*.journal")}, QDir::Files)) {
            QFile file(folder.filePath(name));
            if (file.open(QIODevice::ReadOnly))
                text += file.readAll();
        }
        return text;
    }

    SendAudit audit() const { return SendAudit::read(m_folder->database(), m_service->journal()); }

    QString account() const
    {
        return IniReadStr(m_folder->configFile(), QStringLiteral("Account"), QStringLiteral("LoginID"));
    }

    // On a server the killed program's session ends with it, and so does its hold on the account's
    // send lock: another desktop's connection can take it.
    void verifyAnotherDesktopMaySend() const
    {
        if (!TempProgramFolder::OnServer())
            return;
        TdmData otherDesktop(m_folder->database());
        SendLock lock(otherDesktop, account());
        QTRY_VERIFY_WITH_TIMEOUT(lock.tryLock(), 30000);
        lock.unlock();
    }

    int rowCount(const QString &where) const
    {
        TdmData data(m_folder->database());
        QSqlQuery query = data.ExecuteText(QStringLiteral("select count(*) from smssendlist where ") + where);
        query.next();
        return query.value(0).toInt();
    }

    // A finished recovery leaves no journal and no marks, and every number file is a row's.
    void verifyTidy() const
    {
        QCOMPARE(QDir(m_folder->sendlist() + QStringLiteral("journal")).entryList(QDir::Files),
                 QStringList());
        QCOMPARE(rowCount(QStringLiteral("listcount > 1")),
                 int(sendlistFiles(QStringLiteral("succ")).size() +
                     sendlistFiles(QStringLiteral("fail")).size() +
                     sendlistFiles(QStringLiteral("unknown")).size() +
                     sendlistFiles(QStringLiteral("unsent")).size()));
        TdmData data(m_folder->database());
        QSqlQuery marks = data.ExecuteText(QStringLiteral("select count(*) from sendjournal"));
        QVERIFY(marks.next());
        QCOMPARE(marks.value(0).toInt(), 0);
    }

    // The window's side of the start after a kill: the run state read as at the sign-in, the question
    // answered `yes` or not, and what the window was asked and told, in order.
    struct WindowRecovery
    {
        RecoveryResult result;
        QStringList asked;
        QList<SendNotice> told;
        bool nothingShown = false; // the engine put nothing to the user itself
    };
    WindowRecovery recoverAsTheWindow(bool yes)
    {
        gParams = TgParams{};
        LoadParamsFromConfig(gParams);
        gParams.OnlineFlag = 1;
        m_service->exportGatewayAddress();
        ScriptedPrompts *prompts = ScriptedPrompts::install();
        WindowRecovery recovery;
        RecoveryOptions options;
        options.ask = [&](const QString &question) {
            recovery.asked.append(question);
            return yes;
        };
        options.tell = [&](const SendNotice &notice) { recovery.told.append(notice); };
        SendOptions send;
        send.account = {gParams.LoginID, gParams.AccountPwd};
        {
            TdmData data(m_folder->database());
            TwebInterFace facade(TwebInterFace::StatusPanel{}, QStringLiteral(NELVO_GATEWAY_LIBRARY));
            recovery.result = RecoverInterruptedSends(facade, data, options, send);
        }
        recovery.nothingShown = prompts->shown().isEmpty();
        return recovery;
    }

    // A single-part send of 250 numbers killed while the service holds its second request.
    void interruptOnSecondRequest()
    {
        fault(2, QStringLiteral("hold"));
        startSend(kShortText, numbersFrom(13800000000, 250), false);
        QTRY_COMPARE_WITH_TIMEOUT(sendRequests(), 2, 30000);
        kill();
    }

private Q_SLOTS:
    void init()
    {
        m_folder = std::make_unique<TempProgramFolder>();
        QVERIFY(QFile::copy(QStringLiteral(NELVOSEND_PATH), m_folder->bin() + QStringLiteral("nelvosend")));
        QVERIFY(QFile::copy(QStringLiteral(NELVO_GATEWAY_LIBRARY),
                            m_folder->bin() + QStringLiteral("libnelvogate.so")));
        m_service = std::make_unique<FakeServiceProcess>();
        QVERIFY(m_service->start());
    }
    void cleanup()
    {
        if (m_send && m_send->state() != QProcess::NotRunning) {
            m_send->kill();
            m_send->waitForFinished();
        }
        m_send.reset();
        m_service.reset();
        m_folder.reset();
    }

    // 250 numbers, 100 a request, two parts: requests 1-3 carry part one, 4-6 part two.
    void killedAndResumed_data()
    {
        QTest::addColumn<QString>("mode");
        QTest::addColumn<int>("nth");
        QTest::addColumn<int>("unknown");
        QTest::addColumn<bool>("unknownReachedGateway");
        QTest::newRow("before the first request") << "hold" << 1 << 100 << false;
        QTest::newRow("between the journal write and the request") << "hold" << 3 << 50 << false;
        QTest::newRow("between the reply and its record") << "delay" << 2 << 100 << true;
        QTest::newRow("between parts") << "hold" << 4 << 100 << false;
        QTest::newRow("during the final records") << "records" << 6 << 0 << false;
    }
    void killedAndResumed()
    {
        QFETCH(QString, mode);
        QFETCH(int, nth);
        QFETCH(int, unknown);
        QFETCH(bool, unknownReachedGateway);
        const QStringList recipients = numbersFrom(13900000000, 250);
        std::unique_ptr<TdmData> lock;

        if (mode == QLatin1String("records")) {
            // The last answer comes late enough to take the database's write lock while it is awaited;
            // the send then writes its last number file and waits for the lock, and dies there.
            m_service->control(QStringLiteral("fault"),
                               QUrlQuery{{QStringLiteral("mode"), QStringLiteral("delay")},
                                         {QStringLiteral("nth"), QString::number(nth)},
                                         {QStringLiteral("ms"), QStringLiteral("1500")}});
            startSend(kLongText, recipients, true);
            QTRY_COMPARE_WITH_TIMEOUT(sendRequests(), nth, 30000);
            lock = std::make_unique<TdmData>(m_folder->database());
            if (lock->IsServer()) {
                QVERIFY(lock->conData().transaction());
                lock->ExecuteText(QStringLiteral("lock table smssendlist in exclusive mode"));
            } else {
                lock->ExecuteText(QStringLiteral("begin immediate"));
            }
            // Both parts' number files are complete and named in the journal: the send waits for the rows.
            QTRY_COMPARE_WITH_TIMEOUT(journalText().count("\"t\":\"file\""), 2, 30000);
        } else {
            fault(nth, mode);
            startSend(kLongText, recipients, true);
            QTRY_COMPARE_WITH_TIMEOUT(sendRequests(), nth, 30000);
            if (nth == 4)
                QCOMPARE(rowCount(QStringLiteral("smsfolder = 2")), 1); // part one recorded already
        }
        kill();
        if (lock)
            lock->ExecuteText(QStringLiteral("rollback"));
        lock.reset();
        verifyAnotherDesktopMaySend();

        // Numbers that may or may not have gone out are no success for the script that asked.
        const Run resumed = nelvosend({QStringLiteral("--resume")});
        QVERIFY2(resumed.exitCode == (unknown > 0 ? 1 : 0), qPrintable(resumed.out + resumed.err));
        if (unknown > 0)
            QVERIFY2(resumed.err.contains(QStringLiteral("%1 个号码的发送结果未知").arg(unknown)),
                     qPrintable(resumed.err));

        const SendAudit result = audit();
        QCOMPARE(result.unreadableFiles, QStringList());
        QCOMPARE(result.missing(kLongTextParts, recipients), 0);
        QCOMPARE(result.recordedTwice(), 0);
        QCOMPARE(result.acceptedTwice(), 0);
        QCOMPARE(result.acceptedButNotAtGateway(), 0);
        QCOMPARE(result.count(3, 2), unknown);
        QCOMPARE(result.count(3, 0), 0);
        QCOMPARE(total(result.accepted), 500 - (unknownReachedGateway ? 0 : unknown));
        // As an uninterrupted send: one success row a part.
        QCOMPARE(rowCount(QStringLiteral("smsfolder = 2")), 2);
        verifyTidy();
    }

    // A number that opted out after the send began gets none of its rest: the resumed send leaves it out,
    // names it and records it as not sent; numbers that went before the opt-out stay as they went.
    void resumeLeavesOutNumbersOptedOutMeanwhile()
    {
        interruptOnSecondRequest();
        {
            TdmData data(m_folder->database());
            OptOutList list(data, account());
            QVERIFY(list.Add(QStringLiteral("13800000240"), QStringLiteral("TD")));
            QVERIFY(list.Add(QStringLiteral("13800000005"), QStringLiteral("TD")));
        }

        const Run resumed = nelvosend({QStringLiteral("--resume")});
        QCOMPARE(resumed.exitCode, 1);
        QVERIFY2(resumed.err.contains(QStringLiteral("已排除退订号码 1 个")), qPrintable(resumed.err));
        QVERIFY2(resumed.err.contains(QStringLiteral("\n13800000240\n")), qPrintable(resumed.err));
        const QList<QByteArray> requests = m_service->gatewayRequests();
        QCOMPARE(sendRequests(), 3);
        for (const QByteArray &request : requests)
            QVERIFY(!request.contains("13800000240"));
        QVERIFY(requests.join().contains("13800000005"));
        const SendAudit result = audit();
        QCOMPARE(result.recordedTwice(), 0);
        QCOMPARE(result.acceptedTwice(), 0);
        QCOMPARE(total(result.accepted), 149); // request one and the rest but the opted-out number
        QCOMPARE(rowCount(QStringLiteral("smsfolder = 3 and sendstatus = 0 and sendlist = '13800000240'")),
                 1);
        verifyTidy();
    }

    // The window's question after sign-in, answered both ways.
    void resumeAnswered_data()
    {
        QTest::addColumn<bool>("yes");
        QTest::newRow("yes") << true;
        QTest::newRow("no") << false;
    }
    void resumeAnswered()
    {
        QFETCH(bool, yes);
        interruptOnSecondRequest();

        const WindowRecovery recovery = recoverAsTheWindow(yes);
        QCOMPARE(recovery.result.found, 1);
        QVERIFY(recovery.nothingShown);
        const QStringList &asked = recovery.asked;
        const QList<SendNotice> &told = recovery.told;
        QCOMPARE(asked,
                 QStringList{QStringLiteral(
                     "上次发送在完成前中断：已提交 100 个号码，100 个号码结果未知，还有 50 个号码未发送。"
                     "是否继续发送这 50 个号码？")});
        const SendAudit result = audit();
        QCOMPARE(result.missing({kShortText}, numbersFrom(13800000000, 250)), 0);
        QCOMPARE(result.recordedTwice(), 0);
        QCOMPARE(result.count(3, 2), 100);
        QCOMPARE(result.count(2, 1), yes ? 150 : 100);
        QCOMPARE(result.count(3, 0), yes ? 0 : 50);
        QCOMPARE(total(result.accepted), yes ? 150 : 100);
        QCOMPARE(rowCount(QStringLiteral("smsfolder = 2")), 1);
        if (yes) {
            QCOMPARE(sendRequests(), 3);
            QCOMPARE(told.last().text, QStringLiteral("结果未知的号码已记入发送失败的短信，不会自动重发。"
                                                      "到短信管理中检查发送失败的短信！"));
        }
        verifyTidy();
    }

    // A killed row send of nelvosend, taken up by the window after the sign-in: the question names what
    // went and what is left; the rows on their way at the kill are never sent again.
    void killedRowSendAnsweredInTheWindow_data()
    {
        QTest::addColumn<bool>("yes");
        QTest::newRow("yes") << true;
        QTest::newRow("no") << false;
    }
    void killedRowSendAnsweredInTheWindow()
    {
        QFETCH(bool, yes);
        QFile csv(m_folder->root() + QStringLiteral("/rows.csv"));
        QVERIFY(csv.open(QIODevice::WriteOnly));
        for (int i = 0; i < 5; ++i)
            csv.write(QByteArray::number(13800138000LL + i) + ",hi\r\n");
        csv.close();
        fault(3, QStringLiteral("hold"));
        m_send = start({QStringLiteral("--rows"), csv.fileName()});
        QTRY_COMPARE_WITH_TIMEOUT(sendRequests(), 3, 30000);
        // The row ahead is filed as in flight while the request is out.
        QTRY_COMPARE_WITH_TIMEOUT(rowCount(QStringLiteral("smsfolder = 3")), 2, 30000);
        kill();

        const WindowRecovery recovery = recoverAsTheWindow(yes);
        QCOMPARE(recovery.result.found, 1);
        QCOMPARE(recovery.result.unknown, 2);
        QVERIFY(recovery.nothingShown);
        const QStringList &asked = recovery.asked;
        const QList<SendNotice> &told = recovery.told;
        QCOMPARE(asked, QStringList{QStringLiteral(
                            "上次表格短信（nelvosend --rows）的发送在完成前中断：已发送 2 条，2 条结果未知，"
                            "还有 1 条未发送。是否继续发送这 1 条？")});
        QCOMPARE(sendRequests(), yes ? 4 : 3);
        QCOMPARE(rowCount(QStringLiteral("smsfolder = 2 and sendstatus = 1")), yes ? 3 : 2);
        QCOMPARE(rowCount(QStringLiteral("smsfolder = 3 and sendstatus = 2")), 2);
        QCOMPARE(rowCount(QStringLiteral("smsfolder = 4 and sendstatus = 0")), yes ? 0 : 1);
        QVERIFY2(told.last().text.contains(yes ? QStringLiteral("已继续发送 1 条：成功 1 条")
                                               : QStringLiteral("留在“发Excel短信”的待发送短信中")),
                 qPrintable(told.last().text));
        QCOMPARE(QDir(m_folder->sendlist() + QStringLiteral("journal")).entryList(QDir::Files),
                 QStringList());
    }

    void newSendRefusedUntilAbandoned()
    {
        interruptOnSecondRequest();

        const Run refused = nelvosend({"--text", "hi", "--to", "13700137000"});
        QCOMPARE(refused.exitCode, 2);
        QVERIFY2(refused.err.contains(QStringLiteral("--resume")) &&
                     refused.err.contains(QStringLiteral("--abandon")),
                 qPrintable(refused.err));
        QCOMPARE(sendRequests(), 2);

        const Run abandoned = nelvosend({QStringLiteral("--abandon")});
        QVERIFY2(abandoned.exitCode == 1, qPrintable(abandoned.out + abandoned.err));
        QVERIFY2(abandoned.err.contains(QStringLiteral("100 个号码的发送结果未知")),
                 qPrintable(abandoned.err));
        QCOMPARE(sendRequests(), 2);
        const SendAudit result = audit();
        QCOMPARE(result.missing({kShortText}, numbersFrom(13800000000, 250)), 0);
        QCOMPARE(result.count(3, 0), 50);
        QCOMPARE(result.count(3, 2), 100);
        verifyTidy();

        QCOMPARE(nelvosend({"--text", "hi", "--to", "13700137000"}).exitCode, 0);
        QCOMPARE(nelvosend({QStringLiteral("--resume")}).out.trimmed(), QStringLiteral("没有中断的发送。"));
    }

    void twoProgramsRaceToResume()
    {
        fault(2, QStringLiteral("hold"));
        const QStringList recipients = numbersFrom(13600000000, 1000);
        startSend(kShortText, recipients, false);
        QTRY_COMPARE_WITH_TIMEOUT(sendRequests(), 2, 30000);
        kill();

        std::unique_ptr<QProcess> first = start({QStringLiteral("--resume")});
        std::unique_ptr<QProcess> second = start({QStringLiteral("--resume")});
        const Run a = finished(*first);
        const Run b = finished(*second);
        QVERIFY2(a.exitCode >= 0 && b.exitCode >= 0, qPrintable(a.err + b.err));

        const SendAudit result = audit();
        QCOMPARE(result.acceptedTwice(), 0);
        QCOMPARE(result.recordedTwice(), 0);
        QCOMPARE(result.missing({kShortText}, recipients), 0);
        QCOMPARE(total(result.accepted), 900); // all but the request held at the kill
        QCOMPARE(sendRequests(), 10);
        verifyTidy();
    }

    // A record a crash cut short is dropped, and the journal goes on after the last whole one. Requests
    // without an answer are settled when the journal is claimed: one that left is unknown; one only
    // planned never left, unless the machine restarted meanwhile and the record of its leaving may be
    // lost. A journal held by one owner cannot be claimed by another.
    void claimSettlesUnansweredRequests_data()
    {
        QTest::addColumn<bool>("restarted");
        QTest::newRow("program killed") << false;
        QTest::newRow("machine restarted") << true;
    }
    void claimSettlesUnansweredRequests()
    {
        QFETCH(bool, restarted);
        using State = SendJournal::Batch::State;
        QString path;
        {
            auto journal = SendJournal::Create(
                {QStringLiteral("demo"), QString(), {kShortText}, 100, QStringLiteral("list.txt"), 4, {}});
            path = journal->Path();
            journal->BeginPart(0, QStringLiteral("20260101000000000"));
            const int answered = journal->Planned(0, QStringLiteral("13800000001,13800000002"));
            const int left = journal->Planned(0, QStringLiteral("13800000003"));
            journal->Going(answered);
            journal->Answered(answered, true);
            const int planned = journal->Planned(0, QStringLiteral("13800000004"));
            journal->Going(left);
            Q_UNUSED(planned);
            QVERIFY(!SendJournal::Claim(path));
            QCOMPARE(SendJournal::Waiting(), QStringList());
        }
        QCOMPARE(SendJournal::Waiting(), QStringList{path});
        QFile file(path);
        QVERIFY(file.open(QIODevice::ReadWrite));
        QByteArray bytes = file.readAll();
        if (restarted) {
            const qsizetype at = bytes.indexOf("\"boot\":\"") + 8;
            bytes[at] = bytes[at] == 'x' ? 'y' : 'x';
        }
        file.resize(0);
        file.write(bytes + "{\"t\":\"ans");
        file.close();

        const QList<State> expected{State::Accepted, State::Unknown,
                                    restarted ? State::Unknown : State::Cancelled};
        for (int claim = 0; claim < 2; ++claim) {
            auto claimed = SendJournal::Claim(path);
            QVERIFY(claimed);
            const SendJournal::Contents &contents = claimed->Claimed();
            QCOMPARE(contents.sequences.value(0), QStringLiteral("20260101000000000"));
            QList<State> states;
            for (const SendJournal::Batch &batch : contents.batches)
                states.append(batch.state);
            QCOMPARE(states, expected);
        }
        QFile after(path);
        QVERIFY(after.open(QIODevice::ReadOnly));
        QVERIFY(!after.readAll().contains("\"ans{"));
        auto last = SendJournal::Claim(path);
        last->Finish();
        QVERIFY(!QFileInfo::exists(path));
    }

    // A personalised send of 250 numbers in three texts, 40 numbers a request (requests 1-3 carry the
    // first text, 4-6 the second, 7-9 the third), killed at a chosen request and resumed: every number
    // gets its own text once, only the request on its way at the kill is left unknown, and each text is
    // one row.
    void killedPersonalisedSendResumed_data()
    {
        QTest::addColumn<QString>("mode");
        QTest::addColumn<int>("nth");
        QTest::addColumn<int>("unknown");
        QTest::addColumn<bool>("unknownReachedGateway");
        QTest::newRow("within a text") << "hold" << 2 << 40 << false;
        QTest::newRow("first request of the next text") << "hold" << 4 << 40 << false;
        QTest::newRow("reply of a text's last request lost") << "delay" << 3 << 4 << true;
    }
    void killedPersonalisedSendResumed()
    {
        QFETCH(QString, mode);
        QFETCH(int, nth);
        QFETCH(int, unknown);
        QFETCH(bool, unknownReachedGateway);
        const QStringList recipients = numbersFrom(13900000000, 250);
        // Numbers 0, 3, 6... are 张伟's, 1, 4, 7... 李娜's; the others are not in the address book.
        QHash<QString, QString> expected;
        {
            TdmData data(m_folder->database());
            for (int i = 0; i < recipients.size(); ++i) {
                const QString name = i % 3 == 0   ? QStringLiteral("张伟")
                                     : i % 3 == 1 ? QStringLiteral("李娜")
                                                  : QString();
                if (!name.isEmpty())
                    data.Query(QStringLiteral("insert into customer (name, mobile, sex, fposition, company, "
                                              "customergroupID) values (:n, :m, '', '', '', '(1)')"),
                               {{QStringLiteral(":n"), name}, {QStringLiteral(":m"), recipients.at(i)}});
                expected.insert(recipients.at(i), (name.isEmpty() ? QStringLiteral("客户") : name) +
                                                      QStringLiteral("，周末八折"));
            }
        }
        IniWriteInt(m_folder->configFile(), QStringLiteral("SMS"), QStringLiteral("EashSendCount"), 40);
        fault(nth, mode);
        startSend(QStringLiteral("{姓名}，周末八折"), recipients, false);
        QTRY_COMPARE_WITH_TIMEOUT(sendRequests(), nth, 30000);
        kill();

        const Run resumed = nelvosend({QStringLiteral("--resume")});
        QCOMPARE(resumed.exitCode, 1);
        QVERIFY2(resumed.err.contains(QStringLiteral("%1 个号码的发送结果未知").arg(unknown)),
                 qPrintable(resumed.err));
        const SendAudit result = audit();
        QCOMPARE(result.unreadableFiles, QStringList());
        for (auto it = expected.constBegin(); it != expected.constEnd(); ++it)
            QCOMPARE(result.missing({it.value()}, {it.key()}), 0);
        QCOMPARE(result.recordedTwice(), 0);
        QCOMPARE(result.acceptedTwice(), 0);
        QCOMPARE(result.acceptedButNotAtGateway(), 0);
        // Nobody got another's text.
        for (auto text = result.accepted.constBegin(); text != result.accepted.constEnd(); ++text)
            for (auto number = text->constBegin(); number != text->constEnd(); ++number)
                QCOMPARE(expected.value(number.key()), text.key());
        QCOMPARE(result.count(3, 2), unknown);
        QCOMPARE(result.count(3, 0), 0);
        QCOMPARE(total(result.accepted), 250 - (unknownReachedGateway ? 0 : unknown));
        QCOMPARE(sendRequests(), 9);
        QCOMPARE(rowCount(QStringLiteral("smsfolder = 2")), 3);
        verifyTidy();
    }
};

QTEST_GUILESS_MAIN(TestSendRecovery)
#include "tst_sendrecovery.moc"
