#include "AutoReceive.h"
#include "Clock.h"
#include "LocalCodec.h"
#include "LogMgr.h"
#include "ProgramFolder.h"
#include "ReceivedReply.h"
#include "SmsReceiver.h"
#include "TempProgramFolder.h"
#include "TgParams.h"
#include "uit_DataBase.h"

#include <QDir>
#include <QFile>
#include <QSqlQuery>
#include <QtTest>

namespace {

const QDateTime fixedNow(QDate(2026, 12, 12), QTime(13, 15, 26));

QString records(const QStringList &list)
{
    return list.join(QStringLiteral("#####"));
}

QString record(int id, const QString &from, const QString &time, const QString &text)
{
    return QStringLiteral("%1|%2|10657|1|%3|%4").arg(id).arg(from, time, text);
}

} // namespace

// A throw-away database and log, the run's account, and a receiver whose service answers from a list.
struct ReceiverFixture
{
    TempProgramFolder folder;
    TdmData data{folder.databaseFile()};
    TLogMgr log{10};
    QStringList replies;
    int fetches = 0;
    QStringList statuses;
    std::function<void()> whilePainting;
    TSmsReceiver receiver{data, &log,
                          [this] {
                              ++fetches;
                              return replies.isEmpty() ? QString() : replies.takeFirst();
                          },
                          [this](const QString &text) { statuses << text; },
                          [this] {
                              if (whilePainting)
                                  whilePainting();
                          }};

    ReceiverFixture()
    {
        gParams = TgParams{};
        gParams.LoginID = QStringLiteral("demo");
        nelvo::setClock([] { return fixedNow; });
    }
    ~ReceiverFixture() { nelvo::setClock({}); }

    int inboxRows()
    {
        QSqlQuery q = data.Query(QStringLiteral("select count(*) from smssendlist where smsfolder=1 and "
                                                "smstype='接收' and loginid='demo'"));
        return q.next() ? q.value(0).toInt() : -1;
    }
    QString logText() const
    {
        QString all;
        for (const QFileInfo &file :
             QDir(ProgramFolder() + QStringLiteral("Log")).entryInfoList(QDir::Files)) {
            QFile f(file.filePath());
            f.open(QIODevice::ReadOnly);
            all += nelvo::decodeLocal(f.readAll());
        }
        return all;
    }
};

class TestReceiver : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    void replies_data()
    {
        QTest::addColumn<QString>("reply");
        QTest::addColumn<int>("stored");
        QTest::addColumn<QString>("statusEnd");
        QTest::addColumn<bool>("logged");

        const QString good1 = record(1, QStringLiteral("13800138000"), QStringLiteral("2026-12-12 09:00:00"),
                                     QStringLiteral("收到，谢谢"));
        const QString good2 = record(2, QStringLiteral("13900139000"), QString(), QStringLiteral("明天见"));
        QTest::newRow("nothing waiting") << QString() << 0 << QStringLiteral("接收到短信0条") << false;
        QTest::newRow("null") << QStringLiteral("null") << 0 << QStringLiteral("接收到短信0条") << false;
        QTest::newRow("network") << QStringLiteral("-88") << 0 << QStringLiteral("无法连接到网络！") << true;
        QTest::newRow("time-out") << QStringLiteral("-11") << 0 << QStringLiteral("接收短信失败！") << true;
        QTest::newRow("no result element")
            << QStringLiteral("0") << 0 << QStringLiteral("接收短信失败！") << true;
        QTest::newRow("unexpected reply")
            << QStringLiteral("-999") << 0 << QStringLiteral("接收短信失败！") << true;
        QTest::newRow("transport text")
            << QStringLiteral("Content-Length字段非整数") << 0 << QStringLiteral("接收短信失败！") << true;
        QTest::newRow("two records") << records({good1, good2}) << 2 << QStringLiteral("接收到短信2条")
                                     << false;
        QTest::newRow("short six-field record")
            << QStringLiteral("1|13800138000||||好") << 1 << QStringLiteral("接收到短信1条") << false;
        QTest::newRow("five fields between good ones")
            << records({good1, QStringLiteral("9|13700137000|10657|1|被截断的短信内容"), good2}) << 2
            << QStringLiteral("接收到短信2条") << true;
        QTest::newRow("padding after the last record")
            << records({good1, QStringLiteral("  \r\n")}) << 1 << QStringLiteral("接收到短信1条") << false;
    }

    void replies()
    {
        QFETCH(QString, reply);
        QFETCH(int, stored);
        QFETCH(QString, statusEnd);
        QFETCH(bool, logged);
        ReceiverFixture f;
        f.replies << reply;

        QCOMPARE(f.receiver.Receive(0), stored);
        QCOMPARE(f.inboxRows(), stored);
        QCOMPARE(f.statuses.first(), QStringLiteral("正在接收短信..."));
        QCOMPARE(f.statuses.size(), 2);
        const QString status = f.statuses.last();
        QVERIFY2(status.endsWith(statusEnd), qPrintable(status));
        // A run that took messages shows the date; every other outcome the date and the time.
        const QString date = TSmsReceiver::StatusDate();
        QCOMPARE(status, (stored > 0 ? date : TSmsReceiver::StatusDateTime()) + statusEnd);
        QCOMPARE(f.logText().contains(QStringLiteral("RecvSMS")), logged);
        if (logged && stored == 0)
            QVERIFY(f.logText().contains(reply));
    }

    void storedRowsUseTheDatabaseForms()
    {
        ReceiverFixture f;
        f.replies << records(
            {record(1, QStringLiteral("13800138000"), QStringLiteral("2026/12/1 8:05:09"),
                    QStringLiteral("一")),
             record(2, QStringLiteral("13800138001"), QStringLiteral("昨天下午"), QStringLiteral("二")),
             record(3, QStringLiteral("13800138002"), QString(), QStringLiteral("三"))});
        QCOMPARE(f.receiver.Receive(0), 3);
        QSqlQuery q = f.data.Query(QStringLiteral(
            "select loginid, sendlist, sendtext, sendtime, schetime, listcount, committime, sequence, read "
            "from smssendlist order by 编号"));
        const QStringList committimes{QStringLiteral("2026-12-01 08:05:09"), QStringLiteral("昨天下午"),
                                      QString()};
        for (int i = 0; i < 3; ++i) {
            QVERIFY(q.next());
            QCOMPARE(q.value(0).toString(), QStringLiteral("demo"));
            QCOMPARE(q.value(1).toString(), QStringLiteral("1380013800%1").arg(i));
            QCOMPARE(q.value(3).toString(), QStringLiteral("2026-12-12 13:15:26"));
            QCOMPARE(q.value(4).toString(), QString());
            QVERIFY(!q.value(4).isNull());
            QCOMPARE(q.value(5).toInt(), 1);
            QCOMPARE(q.value(6).toString(), committimes.at(i));
            QCOMPARE(q.value(6).isNull(), i == 2);
            QCOMPARE(q.value(8).toInt(), 0);
        }
    }

    void aFullBatchAsksAgainWithinABound()
    {
        QStringList ten;
        for (int i = 0; i < 10; ++i)
            ten << record(i, QStringLiteral("1380013800%1").arg(i), QString(),
                          QStringLiteral("第%1条").arg(i));
        {
            ReceiverFixture f;
            f.replies << records(ten) << records(ten.mid(0, 3));
            QCOMPARE(f.receiver.Receive(0), 13);
            QCOMPARE(f.fetches, 2);
            QVERIFY(f.statuses.last().endsWith(QStringLiteral("接收到短信13条")));
        }
        {
            // A service that always has a full batch does not keep the run going for ever.
            ReceiverFixture f;
            for (int i = 0; i < TSmsReceiver::MaxRounds + 5; ++i)
                f.replies << records(ten);
            QCOMPARE(f.receiver.Receive(0), 10 * TSmsReceiver::MaxRounds);
            QCOMPARE(f.fetches, TSmsReceiver::MaxRounds);
        }
        {
            // A later round that fails keeps what the first took and reports it.
            ReceiverFixture f;
            f.replies << records(ten) << QStringLiteral("-88");
            QCOMPARE(f.receiver.Receive(0), 10);
            QVERIFY(f.statuses.last().endsWith(QStringLiteral("接收到短信10条")));
        }
    }

    void aTickDuringARunStartsNoSecondRun()
    {
        ReceiverFixture f;
        f.replies << record(1, QStringLiteral("13800138000"), QString(), QStringLiteral("一"))
                  << record(2, QStringLiteral("13800138001"), QString(), QStringLiteral("二"));
        int nested = -1;
        f.whilePainting = [&] { nested = f.receiver.Receive(0); };
        QCOMPARE(f.receiver.Receive(0), 1);
        QCOMPARE(nested, 0);
        QCOMPARE(f.fetches, 1);
        QVERIFY(!f.receiver.IsRunning());
    }

    void aFailingInsertStoresNothingOfTheReply()
    {
        ReceiverFixture f;
        f.data.ExecuteText(
            QStringLiteral("create trigger refuse before insert on smssendlist "
                           "when new.sendtext = '坏' begin select raise(abort, 'refused'); end"));
        const QString reply =
            records({record(1, QStringLiteral("13800138000"), QString(), QStringLiteral("好")),
                     record(2, QStringLiteral("13800138001"), QString(), QStringLiteral("坏"))});
        f.replies << reply;
        QCOMPARE(f.receiver.Receive(0), 0);
        QCOMPARE(f.inboxRows(), 0);
        QVERIFY(f.statuses.last().endsWith(QStringLiteral("接收短信失败！")));
        // The messages the service handed out are not lost: the raw reply is in the log.
        QVERIFY(f.logText().contains(reply));
    }

    void theIntervalIsStored_data()
    {
        QTest::addColumn<QString>("stored");
        QTest::addColumn<int>("timerMs");
        QTest::newRow("missing") << QString() << 10000;
        QTest::newRow("zero") << QStringLiteral("0") << 10000;
        QTest::newRow("thirty") << QStringLiteral("30") << 30000;
    }

    void theIntervalIsStored()
    {
        QFETCH(QString, stored);
        QFETCH(int, timerMs);
        TempProgramFolder folder;
        if (!stored.isNull())
            StoreAutoRecInterval(stored.toInt());
        TgParams params;
        LoadParamsFromConfig(params);
        QCOMPARE(params.AutoRecInterval, stored.toInt());
        QCOMPARE(ReceiveTimerMs(params.AutoRecInterval), timerMs);
    }
};

QTEST_GUILESS_MAIN(TestReceiver)
#include "tst_receiver.moc"
