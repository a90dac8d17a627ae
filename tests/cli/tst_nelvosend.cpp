/*
 * Black-box tests of the nelvosend program. Each test copies the built program and its gateway
 * library into a fresh temporary program folder and may start a fake service process, whose host
 * and port reach the child through environment variables. The test runs nelvosend with arguments,
 * then checks four things: the exit code, the text on stdout and stderr, the service's journal of
 * taken sends (or its raw gateway requests), and the rows left in the smssendlist table. Across
 * the tests, exit 0 means everything was sent, 1 means a partial or uncertain result, and 2 means
 * a usage or setup error with nothing sent.
 */
#include "DataModule.h"
#include "FakeServiceProcess.h"
#include "IniFile.h"
#include "LocalCodec.h"
#include "OptOutList.h"
#include "SendLockHolderProcess.h"
#include "TempProgramFolder.h"
#include "Workbook.h"

#include <QJsonArray>
#include <QSqlRecord>
#include <QTcpServer>
#include <QtTest>

#include <cstdio>

namespace {

// Result of one finished nelvosend run. exitCode keeps -1 when the run timed out or did not exit
// normally, so an exit-code comparison then fails instead of passing by accident.
struct Run
{
    int exitCode = -1;
    QString out;
    QString err;
};

// An unopenable or missing file gives an empty QByteArray, so comparing with QByteArray() accepts
// an absent file as well as an empty one.
QByteArray readFile(const QString &path)
{
    QFile file(path);
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
}

} // namespace

// nelvosend runs from a copy of the program folder, as an installation would hold it, against the
// loopback service.
class TestNelvoSend : public QObject
{
    Q_OBJECT

    std::unique_ptr<TempProgramFolder> m_folder;
    // Null until startService runs. Tests that never start it launch nelvosend without the
    // NELVOGATE_HOST and NELVOGATE_PORT overrides.
    std::unique_ptr<FakeServiceProcess> m_service;

    // Starts the child asynchronously with the system environment, plus the fake service's address
    // when one is running. The working directory is the folder root, so relative file arguments
    // such as "rows.csv" resolve to files the tests write there.
    void launch(QProcess &process, const QStringList &arguments)
    {
        QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
        if (m_service) {
            env.insert(QStringLiteral("NELVOGATE_HOST"), m_service->host());
            env.insert(QStringLiteral("NELVOGATE_PORT"), QString::number(m_service->port()));
        }
        process.setProcessEnvironment(env);
        process.setWorkingDirectory(m_folder->root());
        process.start(m_folder->bin() + QStringLiteral("nelvosend"), arguments);
    }

    // Runs nelvosend to the end and waits at most 120 seconds. A timeout returns a default Run,
    // and a crash also maps the exit code to -1. Both streams are decoded as UTF-8, which the
    // Chinese message checks depend on.
    Run nelvosend(const QStringList &arguments)
    {
        QProcess process;
        launch(process, arguments);
        if (!process.waitForFinished(120000))
            return {};
        return {process.exitStatus() == QProcess::NormalExit ? process.exitCode() : -1,
                QString::fromUtf8(process.readAllStandardOutput()),
                QString::fromUtf8(process.readAllStandardError())};
    }

    // Replaces any earlier service. The arguments go to FakeServiceProcess unchanged; for example,
    // "--balance 0.10" lets the tests below run out of money after one message.
    void startService(const QStringList &arguments = {})
    {
        m_service = std::make_unique<FakeServiceProcess>(arguments);
        QVERIFY(m_service->start());
    }

    // Opens the database afresh on each call and splices columns verbatim into the query. Every
    // value is turned into a string, so tests compare lists such as {"2", "1"}. Ordering by 编号
    // gives each comparison a fixed order, and an empty list means the table has no rows.
    QList<QStringList> rows(const QString &columns)
    {
        TdmData data(m_folder->database());
        QSqlQuery query = data.Query(QStringLiteral("select ") + columns +
                                     QStringLiteral(" from smssendlist order by 编号"));
        QList<QStringList> out;
        while (query.next()) {
            QStringList row;
            for (int i = 0; i < query.record().count(); ++i)
                row.append(query.value(i).toString());
            out.append(row);
        }
        return out;
    }

private Q_SLOTS:
    // Runs before every test function and every data row, so each gets its own folder. The program
    // and library come from the paths in the NELVOSEND_PATH and NELVO_GATEWAY_LIBRARY macros and
    // are placed side by side in bin.
    void init()
    {
        m_folder = std::make_unique<TempProgramFolder>();
        QVERIFY(QFile::copy(QStringLiteral(NELVOSEND_PATH), m_folder->bin() + QStringLiteral("nelvosend")));
        QVERIFY(QFile::copy(QStringLiteral(NELVO_GATEWAY_LIBRARY),
                            m_folder->bin() + QStringLiteral("libnelvogate.so")));
    }
    // Drops the service and then the folder, so the next test starts with neither.
    void cleanup()
    {
        m_service.reset();
        m_folder.reset();
    }

    // Each row pairs an argument list with a fragment that stderr must contain. None of these rows
    // starts a service, and every one must end with exit 2 and an empty smssendlist.
    void badUsage_data()
    {
        QTest::addColumn<QStringList>("arguments");
        QTest::addColumn<QString>("message");
        QTest::newRow("nothing") << QStringList{} << QStringLiteral("缺少 --text");
        QTest::newRow("no numbers") << QStringList{"--text", "hi"} << QStringLiteral("--to 或 --numbers");
        QTest::newRow("both number sources")
            << QStringList{"--text", "hi", "--to", "13800138000", "--numbers", "a.txt"}
            << QStringLiteral("--to 或 --numbers");
        QTest::newRow("not a mobile number") << QStringList{"--text", "hi", "--to", "13800138000,1380013800"}
                                             << QStringLiteral("不是手机号码：“1380013800”");
        QTest::newRow("empty item") << QStringList{"--text", "hi", "--to", "13800138000,"}
                                    << QStringLiteral("不是手机号码");
        // The --at form is yyyyMMddhhmm, so this value asks for minute 60.
        QTest::newRow("bad time") << QStringList{"--text",      "hi",   "--to",
                                                 "13800138000", "--at", "202405011260"}
                                  << QStringLiteral("--at");
        QTest::newRow("time in the past")
            << QStringList{"--text", "hi", "--to", "13800138000", "--at", "202001010800"}
            << QStringLiteral("--at 的时间已经过去：202001010800");
        QTest::newRow("rows at a time in the past")
            << QStringList{"--rows", "rows.csv", "--at", "202001010800"}
            << QStringLiteral("--at 的时间已经过去");
        QTest::newRow("only invisible marks")
            << QStringList{"--text", QStringLiteral("\u200B\uFEFF"), "--to", "13800138000"}
            << QStringLiteral("短信没有发送");
        // --page-numbers without --split is refused, and the message names --split.
        QTest::newRow("page numbers alone")
            << QStringList{"--text", "hi", "--to", "13800138000", "--page-numbers"}
            << QStringLiteral("--split");
        QTest::newRow("unknown option")
            << QStringList{"--text", "hi", "--to", "13800138000", "--bcc", "x"} << QStringLiteral("bcc");
        QTest::newRow("no signature stored")
            << QStringList{"--text", "hi", "--to", "13800138000", "--sign"} << QStringLiteral("SMSSIGN");
        // 71 characters without --split cannot go as one message; numbersFileSplitAndSigned takes
        // the limit as 70.
        QTest::newRow("too long for one message")
            << QStringList{"--text", QString(71, QLatin1Char('x')), "--to", "13800138000"}
            << QStringLiteral("短信没有发送");
        QTest::newRow("unreadable numbers file")
            << QStringList{"--text", "hi", "--numbers", "missing.txt"} << QStringLiteral("missing.txt");
        QTest::newRow("rows with a text") << QStringList{"--rows", "rows.xlsx", "--text", "hi"}
                                          << QStringLiteral("--rows 不能与 --text 同用");
        QTest::newRow("unreadable rows file")
            << QStringList{"--rows", "missing.xlsx"} << QStringLiteral("missing.xlsx");
    }
    // The last check proves that no usage error writes a record before refusing.
    void badUsage()
    {
        QFETCH(QStringList, arguments);
        QFETCH(QString, message);
        const Run run = nelvosend(arguments);
        QCOMPARE(run.exitCode, 2);
        QVERIFY2(run.err.contains(message), qPrintable(run.err));
        QVERIFY(rows(QStringLiteral("sendlist")).isEmpty());
    }

    void missingDatabase()
    {
        // A server-backed store has no local data.mdb to delete.
        if (TempProgramFolder::OnServer())
            QSKIP("data.mdb of the SQLite store");
        QVERIFY(QFile::remove(m_folder->databaseFile()));
        const Run run = nelvosend({"--text", "hi", "--to", "13800138000"});
        QCOMPARE(run.exitCode, 2);
        QVERIFY2(run.err.contains(QStringLiteral("data.mdb")), qPrintable(run.err));
    }

    // A server that does not answer ends the run before anything is sent, naming where it looked; it
    // never falls back to the local data.mdb.
    void unreachableServer()
    {
        startService();
        // Binding a loopback port and closing it at once yields a port number that most likely has
        // no listener, so connecting to it fails quickly. The config then points a QPSQL driver at
        // that address, and the error must name both host and port.
        QTcpServer probe;
        QVERIFY(probe.listen(QHostAddress::LocalHost));
        const quint16 port = probe.serverPort();
        probe.close();
        const QString config = m_folder->configFile();
        IniWriteStr(config, QStringLiteral("Database"), QStringLiteral("Driver"), QStringLiteral("QPSQL"));
        IniWriteStr(config, QStringLiteral("Database"), QStringLiteral("Host"), QStringLiteral("127.0.0.1"));
        IniWriteInt(config, QStringLiteral("Database"), QStringLiteral("Port"), port);
        const Run run = nelvosend({"--text", "hi", "--to", "13800138000"});
        QCOMPARE(run.exitCode, 2);
        QVERIFY2(run.err.contains(QStringLiteral("127.0.0.1")) && run.err.contains(QString::number(port)),
                 qPrintable(run.err));
        // An empty journal shows nothing was sent, even though the fake gateway was up.
        QVERIFY(m_service->journal().isEmpty());
    }

    void everyNumberAccepted()
    {
        // Both numbers go in a single request, joined by a comma. The --at value 203105010830
        // comes out as schtime 20310501083000, with seconds appended. The one row records
        // listcount 2, smsfolder 2 and sendstatus 1, which this file expects for a taken send.
        startService();
        const Run run =
            nelvosend({"--text", "会议改到三点", "--to", "13800138000,13900139000", "--at", "203105010830"});
        QCOMPARE(run.exitCode, 0);
        const QList<QJsonObject> journal = m_service->journal();
        QCOMPARE(journal.size(), 1);
        QCOMPARE(journal.first().value("phone").toString(), QStringLiteral("13800138000,13900139000"));
        QCOMPARE(journal.first().value("schtime").toString(), QStringLiteral("20310501083000"));
        const QList<QStringList> written =
            rows(QStringLiteral("sendtext, schetime, listcount, smsfolder, sendstatus"));
        QCOMPARE(written,
                 (QList<QStringList>{{QStringLiteral("会议改到三点"), "20310501083000", "2", "2", "1"}}));
        QVERIFY2(run.out.contains(QStringLiteral("成功 2 个号码次")), qPrintable(run.out));
    }

    // Every way numbers reach nelvosend leaves the account's opted-out ones out, names them on stderr
    // and exits 1.
    void optedOutNumbersLeftOut_data()
    {
        // Only the arguments vary; the test body writes both numbers.txt and rows.csv, so every
        // row finds its input file.
        QTest::addColumn<QStringList>("arguments");
        QTest::newRow("--to") << QStringList{"--text", "hi", "--to", "13800138000,13900139000"};
        QTest::newRow("--numbers") << QStringList{"--text", "hi", "--numbers", "numbers.txt"};
        QTest::newRow("--rows") << QStringList{"--rows", "rows.csv"};
    }
    void optedOutNumbersLeftOut()
    {
        QFETCH(QStringList, arguments);
        // 13900139000 is opted out, so each way of giving numbers must send only 13800138000.
        startService();
        QFile numbers(m_folder->root() + QStringLiteral("/numbers.txt"));
        QVERIFY(numbers.open(QIODevice::WriteOnly));
        numbers.write("13800138000\r\n13900139000\r\n");
        numbers.close();
        QFile csv(m_folder->root() + QStringLiteral("/rows.csv"));
        QVERIFY(csv.open(QIODevice::WriteOnly));
        csv.write("13800138000,first\r\n13900139000,second\r\n");
        csv.close();
        {
            // The scope closes this connection before nelvosend opens the same database. The
            // opt-out is stored for the account read from the config's Account/LoginID.
            TdmData data(m_folder->database());
            const QString account =
                IniReadStr(m_folder->configFile(), QStringLiteral("Account"), QStringLiteral("LoginID"));
            QVERIFY(OptOutList(data, account).Add(QStringLiteral("13900139000"), QStringLiteral("TD")));
        }

        const Run run = nelvosend(arguments);
        QCOMPARE(run.exitCode, 1);
        QVERIFY2(run.err.contains(QStringLiteral("已排除退订号码 1 个")), qPrintable(run.err));
        // The surrounding newlines check that the excluded number sits on a line of its own in
        // stderr.
        QVERIFY2(run.err.contains(QStringLiteral("\n13900139000\n")), qPrintable(run.err));
        QCOMPARE(m_service->journal().size(), 1);
        QCOMPARE(m_service->journal().first().value("phone").toString(), QStringLiteral("13800138000"));
        // The excluded numbers are also written to one *optout*.txt file in the send-list folder,
        // one per line with CRLF endings.
        const QStringList files =
            QDir(m_folder->sendlist()).entryList({QStringLiteral("*optout*.txt")}, QDir::Files);
        QCOMPARE(files.size(), 1);
        QCOMPARE(readFile(m_folder->sendlist() + files.first()), QByteArray("13900139000\r\n"));
    }

    // Each row's text from the template and the row's titled cells; a row lacking a used value is not
    // sent at all, and is named.
    void rowsFromATemplate()
    {
        // The CSV has a title row, so 手机号码 names the number column and 姓名 and 积分 feed the
        // template. Row 3, counting the title as row 1, has an empty 姓名; it is reported and
        // skipped, which makes the exit 1.
        startService();
        QFile csv(m_folder->root() + QStringLiteral("/rows.csv"));
        QVERIFY(csv.open(QIODevice::WriteOnly));
        csv.write(
            QStringLiteral("手机号码,姓名,积分\r\n13800138000,王五,120\r\n13900139000,,80\r\n").toUtf8());
        csv.close();

        const Run run =
            nelvosend({"--rows", "rows.csv", "--template", QStringLiteral("尊敬的{姓名}，您的积分为{积分}")});
        QCOMPARE(run.exitCode, 1);
        QVERIFY2(run.err.contains(QStringLiteral("第3行没有“姓名”，没有导入")), qPrintable(run.err));
        const QList<QJsonObject> journal = m_service->journal();
        QCOMPARE(journal.size(), 1);
        QCOMPARE(journal.first().value("phone").toString(), QStringLiteral("13800138000"));
        QCOMPARE(journal.first().value("content").toString(), QStringLiteral("尊敬的王五，您的积分为120"));

        // A placeholder with no matching column is a usage error (exit 2), and the message repeats
        // the placeholder.
        const Run unknown = nelvosend({"--rows", "rows.csv", "--template", QStringLiteral("{等级}会员")});
        QCOMPARE(unknown.exitCode, 2);
        QVERIFY2(unknown.err.contains(QStringLiteral("{等级}")), qPrintable(unknown.err));
    }

    // One number a request and money for one: the second is refused, the send still completes.
    void someNumbersFailed()
    {
        // EashSendCount 1 puts one number in each request, and a balance of 0.10 pays for one. The
        // expected rows file 13800138000 as taken (2) and 13900139000 as failed (3), although
        // 13900139000 came first in --to.
        startService({QStringLiteral("--balance"), QStringLiteral("0.10")});
        IniWriteInt(m_folder->configFile(), QStringLiteral("SMS"), QStringLiteral("EashSendCount"), 1);
        const Run run = nelvosend({"--text", "hi", "--to", "13900139000,13800138000"});
        QCOMPARE(run.exitCode, 1);
        QCOMPARE(m_service->journal().size(), 1);
        QCOMPARE(rows(QStringLiteral("sendlist, smsfolder")),
                 (QList<QStringList>{{"13800138000", "2"}, {"13900139000", "3"}}));
        QVERIFY2(run.err.contains(QStringLiteral("到短信管理中检查发送失败的短信！")), qPrintable(run.err));
    }

    // The balance used up on the second of three messages: the send stops there, exit 1, the reason on
    // standard error; the third is not tried (filed as not sent, or left pending as a row).
    void accountRefusalStopsTheSend_data()
    {
        // Shadows the rows() method inside the test, which is why the check at the end calls
        // this->rows.
        QTest::addColumn<bool>("rows");
        QTest::addColumn<QList<QStringList>>("filed");
        // After one taken message, the refused one and the untried one are both filed 3/0 for
        // --to. For --rows they stay pending as 4/0, like rows not yet sent.
        QTest::newRow("--to") << false << QList<QStringList>{{"2", "1"}, {"3", "0"}, {"3", "0"}};
        QTest::newRow("--rows") << true << QList<QStringList>{{"2", "1"}, {"4", "0"}, {"4", "0"}};
    }
    void accountRefusalStopsTheSend()
    {
        QFETCH(bool, rows);
        QFETCH(QList<QStringList>, filed);
        startService({QStringLiteral("--balance"), QStringLiteral("0.10")});
        IniWriteInt(m_folder->configFile(), QStringLiteral("SMS"), QStringLiteral("EashSendCount"), 1);
        QFile csv(m_folder->root() + QStringLiteral("/rows.csv"));
        QVERIFY(csv.open(QIODevice::WriteOnly));
        csv.write("13800138001,hi\r\n13800138002,hi\r\n13800138003,hi\r\n");
        csv.close();

        const Run run = rows ? nelvosend({"--rows", "rows.csv"})
                             : nelvosend({"--text", "hi", "--to", "13800138001,13800138002,13800138003"});
        QCOMPARE(run.exitCode, 1);
        QVERIFY2(run.err.contains(QStringLiteral("发送已停止：余额不足")), qPrintable(run.err));
        // Only sendSMS.jsp requests are counted, so a count of 2 proves the third number was never
        // tried.
        int requests = 0;
        for (const QByteArray &request : m_service->gatewayRequests())
            requests += request.contains("/sendSMS.jsp?");
        QCOMPARE(requests, 2);
        QCOMPARE(this->rows(QStringLiteral("smsfolder, sendstatus")), filed);
    }

    // The gateway takes the request and the answer is lost: the numbers may have gone out, so they are
    // filed as outcome unknown (never as failed, which 重新发送 would send twice), and the exit is 1.
    void lostReplyIsFiledAsOutcomeUnknown()
    {
        startService();
        // The first request reaches the service, which records it but loses its reply.
        QVERIFY(m_service->failNth(1, QStringLiteral("lost-reply")));
        const Run run = nelvosend({"--text", "hi", "--to", "13800138001,13800138002"});
        QCOMPARE(run.exitCode, 1);
        QCOMPARE(m_service->journal().size(), 1);
        // Both numbers share one row, with listcount 2, smsfolder 3 and sendstatus 2, the filing
        // for an unknown outcome.
        QCOMPARE(rows(QStringLiteral("listcount, smsfolder, sendstatus")),
                 (QList<QStringList>{{"2", "3", "2"}}));
        QVERIFY2(run.err.contains(QStringLiteral("2 个号码的发送结果未知")), qPrintable(run.err));
        QVERIFY2(run.out.contains(QStringLiteral("结果未知 2 个号码次")), qPrintable(run.out));
    }

    // The text-file import, split with page numbers and the stored signature.
    void numbersFileSplitAndSigned()
    {
        startService();
        // The signature is 4 characters long and is added only because --sign is given.
        IniWriteStr(m_folder->configFile(), QStringLiteral("SMS"), QStringLiteral("SMSSIGN"),
                    QStringLiteral("【本店】"));
        QFile numbers(m_folder->root() + QStringLiteral("/numbers.txt"));
        QVERIFY(numbers.open(QIODevice::WriteOnly));
        // A comma (with or without a blank after it) splits numbers on one line. The repeated
        // 13800138000 is sent once, which is why each part carries 2 numbers.
        numbers.write("13800138000, 13900139000\r\nabc\r\n13800138000\r\n");
        numbers.close();
        // 100 characters at 61 per part give parts of 61 and 39.
        const QString text = QString(100, QChar(u'好'));

        const Run run =
            nelvosend({"--text", text, "--numbers", "numbers.txt", "--split", "--page-numbers", "--sign"});
        QCOMPARE(run.exitCode, 1); // "abc" was no number
        QCOMPARE(readFile(m_folder->sendlist() + QStringLiteral("InputError.txt")), QByteArray("abc\r\n"));
        const QList<QJsonObject> journal = m_service->journal();
        QCOMPARE(journal.size(), 2);
        // Limit 70, signature 4, reserve 5: 61 characters a part.
        QCOMPARE(journal[0].value("content").toString(),
                 QString(61, QChar(u'好')) + QStringLiteral("【本店】(1/2)"));
        QCOMPARE(journal[1].value("content").toString(),
                 QString(39, QChar(u'好')) + QStringLiteral("【本店】(2/2)"));
        QCOMPARE(journal[0].value("numbers").toArray().size(), 2);
        // Each part is its own row, and each row records both numbers.
        QCOMPARE(rows(QStringLiteral("listcount")), (QList<QStringList>{{"2"}, {"2"}}));
    }

    // The same sheet is saved in three formats. The upper-case XLSX extension checks that the
    // extension is matched regardless of case.
    void numbersFromAWorkbook_data()
    {
        QTest::addColumn<QString>("file");
        QTest::newRow("xls") << "numbers.xls";
        QTest::newRow("xlsx") << "numbers.XLSX";
        QTest::newRow("csv") << "numbers.csv";
    }
    void numbersFromAWorkbook()
    {
        QFETCH(QString, file);
        startService();
        // Only the first sheet's first column is read. The title cell is neither sent nor
        // reported, a number cell stored as a double reads as a phone, the padded text is trimmed,
        // "abc" is rejected, and the second sheet is ignored.
        nelvo::Workbook book;
        nelvo::Worksheet &sheet = book.sheet(1);
        sheet.setText(1, 1, QStringLiteral("手机号码"));
        sheet.setNumber(2, 1, 13800138000.0);
        sheet.setText(3, 1, QStringLiteral(" 13900139000 "));
        sheet.setText(4, 1, QStringLiteral("abc"));
        sheet.setText(5, 1, QStringLiteral("075512345678"));
        sheet.setText(5, 2, QStringLiteral("13700137000")); // only the first column counts
        book.addSheet(QStringLiteral("other")).setText(1, 1, QStringLiteral("13600136000"));
        book.saveAs(m_folder->root() + QLatin1Char('/') + file);

        const Run run = nelvosend({"--text", "hi", "--numbers", file});
        QCOMPARE(run.exitCode, 1); // "abc" was no number
        const QList<QJsonObject> journal = m_service->journal();
        QCOMPARE(journal.size(), 1);
        // The numbers come back in ascending order rather than sheet order.
        QCOMPARE(journal.first().value("phone").toString(),
                 QStringLiteral("075512345678,13800138000,13900139000"));
        QCOMPARE(readFile(m_folder->sendlist() + QStringLiteral("InputError.txt")), QByteArray("abc\r\n"));
    }

    // A scheduled job started while another program sends waits for it rather than fail or interleave.
    void waitsForAnotherSend()
    {
        // Skipped for a server store, because the holder only takes the lock of the SQLite file.
        if (TempProgramFolder::OnServer())
            QSKIP("the lock file of the SQLite store; tst_sending_sendlock holds the server lock");
        startService();
        // The holder keeps the send lock on the database file until release(), so nelvosend must
        // wait for it.
        SendLockHolderProcess holder;
        QVERIFY(holder.start(m_folder->databaseFile()));
        QProcess process;
        launch(process, {"--text", "hi", "--to", "13800138000"});
        QString out;
        // Reads stdout piece by piece until the waiting message appears. Each read may wait 15
        // seconds, and a failure reports the output gathered so far.
        while (!out.contains(QStringLiteral("等待它发送结束"))) {
            QVERIFY2(process.waitForReadyRead(15000), qPrintable(out));
            out += QString::fromUtf8(process.readAllStandardOutput());
        }
        // The waiting message names the holder program and its process id.
        QVERIFY2(out.contains(QStringLiteral("sendlock_holder（进程 %1）").arg(holder.pid())),
                 qPrintable(out));
        // While nelvosend waits, nothing may reach the gateway or the table.
        QVERIFY(m_service->gatewayRequests().isEmpty());
        QVERIFY(rows(QStringLiteral("sendlist")).isEmpty());

        // Once the lock is released, the waiting run proceeds and sends its single message.
        holder.release();
        QVERIFY(process.waitForFinished(60000));
        QCOMPARE(process.exitCode(), 0);
        QCOMPARE(m_service->journal().size(), 1);
    }

    void rowsChecked_data()
    {
        QTest::addColumn<QString>("file");
        QTest::newRow("xls") << "rows.xls";
        QTest::newRow("xlsx") << "rows.xlsx";
        QTest::newRow("csv") << "rows.csv";
    }
    // Checked as the window's import checks them; accepted rows go one request each and are filed as
    // the window files them; a rejected row makes the exit code 1.
    void rowsChecked()
    {
        QFETCH(QString, file);
        startService();
        // Row 1 is the title. Row 2 is valid, row 3's number is one digit short, and row 4 has no
        // number. Row 5 has 57 characters, which the test expects to be too long. Row 6 has the
        // same landline as row 5 and a valid text.
        nelvo::Workbook book;
        nelvo::Worksheet &sheet = book.sheet(1);
        sheet.setText(1, 1, QStringLiteral("手机号码"));
        sheet.setText(1, 2, QStringLiteral("短信内容"));
        sheet.setNumber(2, 1, 13800138000.0);
        sheet.setText(2, 2, QStringLiteral("张先生，您的快递已到"));
        sheet.setText(3, 1, QStringLiteral("1380013800"));
        sheet.setText(3, 2, QStringLiteral("号码少一位"));
        sheet.setText(4, 2, QStringLiteral("没有号码"));
        sheet.setText(5, 1, QStringLiteral("075512345678"));
        sheet.setText(5, 2, QString(57, QChar(u'长')));
        sheet.setText(6, 1, QStringLiteral("075512345678"));
        sheet.setText(6, 2, QStringLiteral("李女士，会议改到三点"));
        book.saveAs(m_folder->root() + QLatin1Char('/') + file);

        // Each accepted row goes out as its own request.
        const Run run = nelvosend({"--rows", file, "--at", "203105010830"});
        QCOMPARE(run.exitCode, 1);
        QVERIFY2(run.err.contains(QStringLiteral("第3行短信号码无效,无法导入！")), qPrintable(run.err));
        QVERIFY2(run.err.contains(QStringLiteral("第5行短信超出可发送长度，无法导入！")),
                 qPrintable(run.err));
        // A row with no number is skipped silently rather than reported.
        QVERIFY2(!run.err.contains(QStringLiteral("第4行")), qPrintable(run.err));
        const QList<QJsonObject> journal = m_service->journal();
        QCOMPARE(journal.size(), 2);
        QCOMPARE(journal[0].value("phone").toString(), QStringLiteral("13800138000"));
        QCOMPARE(journal[1].value("content").toString(), QStringLiteral("李女士，会议改到三点"));
        // In rows mode the schedule is written as "2031-05-01 08:30:00", unlike the compact form
        // used with --to.
        QCOMPARE(journal[1].value("schtime").toString(), QStringLiteral("2031-05-01 08:30:00"));
        const QList<QStringList> written =
            rows(QStringLiteral("sendlist, listcount, smsfolder, sendstatus, schetime, sequence"));
        QCOMPARE(written.size(), 2);
        QCOMPARE(written[0].mid(0, 5),
                 (QStringList{"13800138000", "1", "2", "1", QStringLiteral("2031-05-01 08:30:00")}));
        QCOMPARE(written[1].mid(0, 4), (QStringList{"075512345678", "1", "2", "1"}));
        // Consecutive accepted rows get consecutive sequence values.
        QCOMPARE(written[1][5].toLongLong(), written[0][5].toLongLong() + 1);
    }

    // Without a title row every row counts; a refused row stays pending for the window.
    void rowsSent_data()
    {
        QTest::addColumn<QString>("balance");
        QTest::addColumn<int>("exitCode");
        QTest::addColumn<QList<QStringList>>("filed");
        // With no title row the first line is also sent. When the balance covers only one message,
        // the refused row stays pending (4/0) and the exit is 1.
        QTest::newRow("all accepted") << "100" << 0 << QList<QStringList>{{"2", "1"}, {"2", "1"}};
        QTest::newRow("one refused") << "0.10" << 1 << QList<QStringList>{{"2", "1"}, {"4", "0"}};
    }
    void rowsSent()
    {
        QFETCH(QString, balance);
        QFETCH(int, exitCode);
        QFETCH(QList<QStringList>, filed);
        startService({QStringLiteral("--balance"), balance});
        QFile csv(m_folder->root() + QStringLiteral("/rows.csv"));
        QVERIFY(csv.open(QIODevice::WriteOnly));
        csv.write("13800138000,first\r\n13900139000,second\r\n");
        csv.close();

        const Run run = nelvosend({"--rows", "rows.csv"});
        QCOMPARE(run.exitCode, exitCode);
        QCOMPARE(rows(QStringLiteral("smsfolder, sendstatus")), filed);
    }

    // Killed while the gateway has taken a row and not yet answered: that row must not be left pending,
    // to be sent twice from the window; it is filed as outcome unknown. So is the next row, filed ahead
    // while the request was out; the rows after it stay pending.
private:
    // Private and not a slot, so QtTest does not run it as a test; two tests share it. The control
    // call delays the third request by 60 seconds, and a non-empty reply is taken as the fault
    // being set. The five rows hold 13800138000 to 13800138004.
    void killRowSendWhileRowThreeIsOut()
    {
        startService();
        QVERIFY(!m_service
                     ->control(QStringLiteral("fault"),
                               QUrlQuery{{QStringLiteral("mode"), QStringLiteral("delay")},
                                         {QStringLiteral("nth"), QStringLiteral("3")},
                                         {QStringLiteral("ms"), QStringLiteral("60000")}})
                     .isEmpty());
        QFile csv(m_folder->root() + QStringLiteral("/rows.csv"));
        QVERIFY(csv.open(QIODevice::WriteOnly));
        for (int i = 0; i < 5; ++i)
            csv.write(QByteArray::number(13800138000LL + i) + ",hi\r\n");
        csv.close();
        QProcess process;
        launch(process, {"--rows", "rows.csv"});
        // The journal reaches 3 while the third request is still held, so the service records a
        // request when it arrives.
        QTRY_COMPARE_WITH_TIMEOUT(m_service->journal().size(), 3, 15000);
        // The commit that files the row before and the row ahead runs while the request is out.
        QTRY_COMPARE_WITH_TIMEOUT(rows(QStringLiteral("smsfolder")).value(3), QStringList{"3"}, 15000);
        // The kill lands while the third request still has no answer.
        process.kill();
        QVERIFY(process.waitForFinished(15000));
    }

private Q_SLOTS:
    // Rows 1 and 2 were taken, rows 3 and 4 are unknown (3/2), and row 5 is still pending (4/0).
    void killedWhileARowIsOut()
    {
        killRowSendWhileRowThreeIsOut();
        QCOMPARE(rows(QStringLiteral("sendlist, smsfolder, sendstatus")),
                 (QList<QStringList>{{"13800138000", "2", "1"},
                                     {"13800138001", "2", "1"},
                                     {"13800138002", "3", "2"},
                                     {"13800138003", "3", "2"},
                                     {"13800138004", "4", "0"}}));
    }

    // The rest of a killed row send goes from the command line; until then no new send starts beside it,
    // and the rows on their way at the kill are never sent again.
    void killedRowSendFinishedFromTheCommandLine_data()
    {
        // Both rows end with the same summary: two sent, two unknown, one left. They differ in
        // what happens to row 5.
        QTest::addColumn<bool>("resume");
        QTest::addColumn<QList<QStringList>>("filed");
        QTest::addColumn<QString>("told");
        QTest::newRow("resumed")
            << true << QList<QStringList>{{"2", "1"}, {"2", "1"}, {"3", "2"}, {"3", "2"}, {"2", "1"}}
            << QStringLiteral("已继续发送 1 条：成功 1 条，失败 0 条，结果未知 0 条");
        QTest::newRow("abandoned")
            << false << QList<QStringList>{{"2", "1"}, {"2", "1"}, {"3", "2"}, {"3", "2"}, {"4", "0"}}
            << QStringLiteral("未发送的短信留在“发Excel短信”的待发送短信中");
    }
    void killedRowSendFinishedFromTheCommandLine()
    {
        QFETCH(bool, resume);
        QFETCH(QList<QStringList>, filed);
        QFETCH(QString, told);
        killRowSendWhileRowThreeIsOut();

        // After the kill, a new rows send (even with --again) and a plain --to send are both
        // refused with exit 2, and the message points to --resume.
        for (const QStringList &another : {QStringList{"--rows", "rows.csv", "--again"},
                                           QStringList{"--text", "hi", "--to", "13700137000"}}) {
            const Run refused = nelvosend(another);
            QCOMPARE(refused.exitCode, 2);
            QVERIFY2(refused.err.contains(QStringLiteral("--resume")), qPrintable(refused.err));
        }
        QCOMPARE(m_service->journal().size(), 3);

        // Resuming sends row 5, so it is filed 2/1 and the journal grows to 4. Abandoning leaves
        // row 5 pending at 4/0.
        const Run finished = nelvosend({resume ? "--resume" : "--abandon"});
        // Rows 3 and 4 may or may not have gone out: no script may take that for success.
        QCOMPARE(finished.exitCode, 1);
        QVERIFY2((finished.out + finished.err)
                     .contains(QStringLiteral("已发送 2 条，2 条结果未知，还有 1 条未发送")),
                 qPrintable(finished.out + finished.err));
        QVERIFY2((finished.out + finished.err).contains(told), qPrintable(finished.out + finished.err));
        QCOMPARE(rows(QStringLiteral("smsfolder, sendstatus")), filed);
        QCOMPARE(m_service->journal().size(), resume ? 4 : 3);
        // Once resumed or abandoned, the send-list journal folder holds no files, so a further
        // --resume reports that no send was interrupted.
        QCOMPARE(QDir(m_folder->sendlist() + QStringLiteral("journal")).entryList(QDir::Files),
                 QStringList());
        QCOMPARE(nelvosend({"--resume"}).out.trimmed(), QStringLiteral("没有中断的发送。"));
    }

    // The same file a second time is refused with the rows that repeat, unless --again says so; rows
    // repeated inside one file are no repeats.
    void repeatedRowsNeedAgain()
    {
        startService();
        QFile csv(m_folder->root() + QStringLiteral("/rows.csv"));
        QVERIFY(csv.open(QIODevice::WriteOnly));
        // The file has a title row and repeats 13900139000 inside it, yet all three rows go out on
        // the first run.
        csv.write("手机号码,短信内容\r\n13800138000,first\r\n13900139000,second\r\n13900139000,second\r\n");
        csv.close();
        QCOMPARE(nelvosend({"--rows", "rows.csv"}).exitCode, 0);
        QCOMPARE(m_service->journal().size(), 3);

        // Rows are reported by file line, counting the title, so rows 2, 3 and 4 all repeat the
        // earlier send. The refusal sends nothing and adds no rows.
        const Run again = nelvosend({"--rows", "rows.csv"});
        QCOMPARE(again.exitCode, 2);
        QVERIFY2(again.err.contains(QStringLiteral("第2、3、4行与待发送或 3 天内已发送的短信相同")),
                 qPrintable(again.err));
        QVERIFY2(again.err.contains(QStringLiteral("--again")), qPrintable(again.err));
        QCOMPARE(m_service->journal().size(), 3);
        QCOMPARE(rows(QStringLiteral("sendlist")).size(), 3);

        // --again sends all three rows once more.
        QCOMPARE(nelvosend({"--rows", "rows.csv", "--again"}).exitCode, 0);
        QCOMPARE(m_service->journal().size(), 6);
    }

    // A quote left open would carry the lines after it into one row's text.
    void rowsWithAQuoteLeftOpenAreNotSent()
    {
        startService();
        QFile csv(m_folder->root() + QStringLiteral("/rows.csv"));
        QVERIFY(csv.open(QIODevice::WriteOnly));
        csv.write("13800000001,\"unterminated\r\n13800000002,x\r\n");
        csv.close();
        const Run run = nelvosend({"--rows", "rows.csv"});
        QCOMPARE(run.exitCode, 2);
        QVERIFY2(run.err.contains(QStringLiteral("第 1 行的引号没有结束")), qPrintable(run.err));
        QVERIFY(m_service->gatewayRequests().isEmpty());
        QVERIFY(rows(QStringLiteral("sendlist")).isEmpty());
    }

    // A backup restored while nelvosend waited for the lock: the rows go into the file there now, and are
    // filed there.
    void rowsGoIntoTheDatabaseThereOnceTheLockIsHeld()
    {
        if (TempProgramFolder::OnServer())
            QSKIP("the lock file of the SQLite store");
        startService();
        QFile csv(m_folder->root() + QStringLiteral("/rows.csv"));
        QVERIFY(csv.open(QIODevice::WriteOnly));
        csv.write("13800138000,first\r\n13900139000,second\r\n");
        csv.close();
        // The copy is made before the holder starts, so it is the database as it was before the
        // run.
        const QString restored = m_folder->databaseFile() + QStringLiteral(".restored");
        QVERIFY(QFile::copy(m_folder->databaseFile(), restored));

        SendLockHolderProcess holder;
        QVERIFY(holder.start(m_folder->databaseFile()));
        QProcess process;
        launch(process, {"--rows", "rows.csv"});
        QString out;
        while (!out.contains(QStringLiteral("等待它发送结束"))) {
            QVERIFY2(process.waitForReadyRead(15000), qPrintable(out));
            out += QString::fromUtf8(process.readAllStandardOutput());
        }
        // The copy replaces the database file while nelvosend waits for the lock. The rows checked
        // below are read from the file now at that path, so they are only found if nelvosend opens
        // the database after it gets the lock.
        QVERIFY(std::rename(QFile::encodeName(restored).constData(),
                            QFile::encodeName(m_folder->databaseFile()).constData()) == 0);
        holder.release();
        QVERIFY(process.waitForFinished(60000));
        QCOMPARE(process.exitCode(), 0);
        QCOMPARE(rows(QStringLiteral("sendlist, smsfolder, sendstatus")),
                 (QList<QStringList>{{"13800138000", "2", "1"}, {"13900139000", "2", "1"}}));
    }

    // Lists as people write them: a byte order mark, a name after the number, empty cells. A wrong
    // number goes to the send-list folder's InputError.txt and makes the exit code 1.
    void numbersFileAsPeopleWriteIt_data()
    {
        // Each row gives the file bytes, the joined phone string the service must see, the exit
        // code, and the expected InputError.txt content.
        QTest::addColumn<QByteArray>("content");
        QTest::addColumn<QString>("phones");
        QTest::addColumn<int>("exitCode");
        QTest::addColumn<QByteArray>("rejected");
        // Encoded with the local codec, with a blank before one name and a tab before the other.
        const QByteArray names =
            nelvo::encodeLocal(QStringLiteral("13900000002 王五\r\n13900000003\t李四\r\n"));
        QTest::newRow("utf-8 byte order mark") << QByteArray("\xEF\xBB\xBF"
                                                             "13800000001\r\n13800000002\r\n")
                                               << "13800000001,13800000002" << 0 << QByteArray();
        QTest::newRow("name after the number") << names << "13900000002,13900000003" << 0 << QByteArray();
        // Extra commas and a blank line add no numbers and no errors.
        QTest::newRow("empty cells") << QByteArray("13800000001,,\r\n,13800000002\r\n\r\n")
                                     << "13800000001,13800000002" << 0 << QByteArray();
        // A ten-digit number is rejected and written to InputError.txt exactly as read.
        QTest::newRow("a wrong number") << QByteArray("13800000001\r\n1380000000\r\n") << "13800000001" << 1
                                        << QByteArray("1380000000\r\n");
        // A blank does not split numbers the way a comma does, so the whole first line is rejected
        // verbatim.
        QTest::newRow("two numbers with a blank between")
            << QByteArray("13800000001 13800000002\r\n13800000003\r\n") << "13800000003" << 1
            << QByteArray("13800000001 13800000002\r\n");
    }
    void numbersFileAsPeopleWriteIt()
    {
        QFETCH(QByteArray, content);
        QFETCH(QString, phones);
        QFETCH(int, exitCode);
        QFETCH(QByteArray, rejected);
        startService();
        QFile numbers(m_folder->root() + QStringLiteral("/numbers.txt"));
        QVERIFY(numbers.open(QIODevice::WriteOnly));
        numbers.write(content);
        numbers.close();

        const Run run = nelvosend({"--text", "hi", "--numbers", "numbers.txt"});
        QCOMPARE(run.exitCode, exitCode);
        // Every row sends one request. An empty rejected value means InputError.txt must be absent
        // or empty.
        QCOMPARE(m_service->journal().size(), 1);
        QCOMPARE(m_service->journal().first().value("phone").toString(), phones);
        QCOMPARE(readFile(m_folder->sendlist() + QStringLiteral("InputError.txt")), rejected);
        // Errors are written to the send-list folder, never to the folder root that is the working
        // directory.
        QVERIFY(!QFile::exists(m_folder->root() + QStringLiteral("/InputError.txt")));
    }

    // A database that cannot take the records costs no message: nothing goes out.
    void databaseWithoutItsTablesSendsNothing()
    {
        startService();
        {
            // The scope closes this connection before nelvosend runs.
            TdmData data(m_folder->database());
            data.ExecuteText(QStringLiteral("drop table smssendlist"));
        }
        const Run run = nelvosend({"--text", "hi", "--to", "13800138000"});
        QCOMPARE(run.exitCode, 2);
        QVERIFY2(run.err.contains(QStringLiteral("smssendlist")), qPrintable(run.err));
        // The missing table is found before any request, so the failure costs no message.
        QVERIFY(m_service->gatewayRequests().isEmpty());
    }

    // A file of a kind nelvosend cannot read is named, with the kinds it can, instead of a bare refusal.
    void aFileOfAnotherKindNamesTheReadableKinds_data()
    {
        QTest::addColumn<QString>("file");
        QTest::addColumn<QByteArray>("content");
        QTest::newRow("word document") << "numbers.docx" << QByteArray("PK\x03\x04\x14\x00\x06\x00word/", 13);
        QTest::newRow("old word document")
            << "numbers.doc" << QByteArray("\xD0\xCF\x11\xE0\xA1\xB1\x1A\xE1", 8);
        QTest::newRow("picture") << "numbers.png" << QByteArray("\x89PNG\r\n\x1A\n\x00\x00\x00\rIHDR", 16);
    }
    // No service is started, and the file is refused before any sending.
    void aFileOfAnotherKindNamesTheReadableKinds()
    {
        QFETCH(QString, file);
        QFETCH(QByteArray, content);
        QFile other(m_folder->root() + QLatin1Char('/') + file);
        QVERIFY(other.open(QIODevice::WriteOnly));
        other.write(content);
        other.close();
        const Run run = nelvosend({"--text", "hi", "--numbers", file});
        QCOMPARE(run.exitCode, 2);
        QVERIFY2(run.err.contains(file), qPrintable(run.err));
        // The message must name every readable kind: .txt, .xls, .xlsx, .ods and .csv.
        for (const char *kind : {".txt", ".xls", ".xlsx", ".ods", ".csv"})
            QVERIFY2(run.err.contains(QLatin1String(kind)), qPrintable(run.err));
    }

    // A .xlsx file that does not parse is a setup error (exit 2) naming the file, not a list of
    // rejected numbers (exit 1).
    void anUnreadableWorkbookIsASetUpError()
    {
        QFile broken(m_folder->root() + QStringLiteral("/broken.xlsx"));
        QVERIFY(broken.open(QIODevice::WriteOnly));
        broken.write("not a workbook at all");
        broken.close();
        const Run run = nelvosend({"--text", "hi", "--numbers", "broken.xlsx"});
        QCOMPARE(run.exitCode, 2);
        QVERIFY2(run.err.contains(QStringLiteral("broken.xlsx")), qPrintable(run.err));
    }
};

// Builds a main with a non-GUI application object. The moc include is needed because the Q_OBJECT
// class is declared in this .cpp.
QTEST_GUILESS_MAIN(TestNelvoSend)
#include "tst_nelvosend.moc"
