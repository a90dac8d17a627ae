#include "AutoReceive.h"
#include "Clock.h"
#include "DataModule.h"
#include "LocalCodec.h"
#include "LogMgr.h"
#include "OptOutList.h"
#include "ProgramFolder.h"
#include "ReceivedReply.h"
#include "SmsReceiver.h"
#include "TempProgramFolder.h"
#include "TgParams.h"

#include <QDir>
#include <QFile>
#include <QSqlError>
#include <QSqlQuery>
#include <QtTest>

#include <csignal>
#include <memory>
#include <sys/resource.h>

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
    TdmData data{folder.database()};
    TLogMgr log{10};
    QStringList replies;
    int fetches = 0;
    QStringList statuses;
    std::function<void()> whilePainting;
    TSmsReceiver receiver{data,
                          &log,
                          QStringLiteral("demo"),
                          [this] { return fetch(); },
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
    // Each sender of the account's inbox with the number of its rows.
    QMap<QString, int> inboxBySender()
    {
        QMap<QString, int> senders;
        QSqlQuery q = data.Query(QStringLiteral("select sendlist from smssendlist where smsfolder=1 and "
                                                "smstype='接收' and loginid='demo'"));
        while (q.next())
            ++senders[q.value(0).toString()];
        return senders;
    }
    // The program ended and started again: a new connection and a new receiver over the same folder.
    struct Restarted
    {
        explicit Restarted(ReceiverFixture &f)
            : data(f.folder.database()), receiver(
                                             data, &f.log, QStringLiteral("demo"), [&f] { return f.fetch(); },
                                             [&f](const QString &text) { f.statuses << text; })
        {
        }
        TdmData data;
        TSmsReceiver receiver;
    };
    QString fetch()
    {
        ++fetches;
        return replies.isEmpty() ? QString() : replies.takeFirst();
    }
    QStringList spooled(const QString &pattern = QStringLiteral("*.reply")) const
    {
        return QDir(folder.sendlist() + QStringLiteral("received")).entryList({pattern}, QDir::Files);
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

// What keeps the receiver from storing: another program holding data.mdb, or a database that has filled
// the disk (SQLite's page limit gives the very error a full disk does).
class StoreBlocker
{
public:
    StoreBlocker(const QString &kind, ReceiverFixture &f) : m_kind(kind)
    {
        if (kind == QLatin1String("held lock")) {
            QSqlDatabase holder = QSqlDatabase::addDatabase(QStringLiteral("QSQLITE"), holderName);
            holder.setDatabaseName(f.folder.databaseFile());
            QVERIFY(holder.open());
            QSqlQuery begin(holder);
            QVERIFY2(begin.exec(QStringLiteral("BEGIN EXCLUSIVE")), qPrintable(begin.lastError().text()));
            // The receiver's connection waits for the lock as the program's does, only not for seconds.
            f.data.ExecuteText(QStringLiteral("PRAGMA busy_timeout = 100"));
        } else {
            QSqlQuery pages = f.data.ExecuteText(QStringLiteral("PRAGMA page_count"));
            QVERIFY(pages.next());
            f.data.ExecuteText(QStringLiteral("PRAGMA max_page_count = ") + pages.value(0).toString());
            QSqlQuery filler(f.data.conData());
            QVERIFY(filler.prepare(QStringLiteral("insert into smssendlist (loginid, sendtext) values "
                                                  "('filler', :text)")));
            // Ever smaller rows until not even the smallest fits anywhere.
            for (const int length : {500, 50, 1}) {
                filler.bindValue(QStringLiteral(":text"), QString(length, QLatin1Char('x')));
                for (int i = 0; i < 100000 && filler.exec(); ++i) {
                }
            }
            QCOMPARE(filler.lastError().nativeErrorCode(), QStringLiteral("13"));
        }
        m_ok = !QTest::currentTestFailed();
    }
    ~StoreBlocker() { release(); }
    bool ok() const { return m_ok; }
    // The lock ends; a full database stays full for the connection that hit the limit.
    void release()
    {
        if (m_kind != QLatin1String("held lock") || !QSqlDatabase::contains(holderName))
            return;
        {
            QSqlDatabase holder = QSqlDatabase::database(holderName);
            QSqlQuery(holder).exec(QStringLiteral("ROLLBACK"));
            holder.close();
        }
        QSqlDatabase::removeDatabase(holderName);
    }

private:
    static inline const QString holderName = QStringLiteral("otherProgram");
    QString m_kind;
    bool m_ok = false;
};

class TestReceiver : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    // An answer that is an opt-out word puts its sender on the account's list once, beside the inbox row;
    // a near miss is just a message.
    void optOutAnswers()
    {
        ReceiverFixture f;
        f.replies << records({record(1, QStringLiteral("13800138000"), QString(), QStringLiteral("ＴＤ。")),
                              record(2, QStringLiteral("13900139000"), QString(), QStringLiteral("不退订")),
                              record(3, QStringLiteral("13800138000"), QString(), QStringLiteral("td"))});
        QCOMPARE(f.receiver.Receive(0), 3);
        QCOMPARE(f.inboxRows(), 3);
        OptOutList list(f.data, QStringLiteral("demo"));
        const QList<OptOutEntry> entries = list.Find(QString());
        QCOMPARE(entries.size(), 1);
        QCOMPARE(entries.first().number, QStringLiteral("13800138000"));
        QCOMPARE(entries.first().source, QStringLiteral("ＴＤ。"));
        QCOMPARE(entries.first().when, QStringLiteral("2026-12-12 13:15:26"));
        QCOMPARE(OptOutList(f.data, QStringLiteral("other")).Count(), 0);
    }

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
        // A run that took messages shows the date; every other outcome the date and the time; both in the
        // interface's own form, whatever the desktop's locale.
        const QString date = fixedNow.toString(QStringLiteral("yyyy-MM-dd"));
        const QString dateTime = fixedNow.toString(QStringLiteral("yyyy-MM-dd hh:mm:ss"));
        QCOMPARE(status, (stored > 0 ? date : dateTime) + statusEnd);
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
        // Messages of their own in every round: the service's numbers go on from round to round.
        int nextId = 0;
        const auto batch = [&nextId](int count) {
            QStringList list;
            for (int i = 0; i < count; ++i, ++nextId)
                list << record(nextId, QStringLiteral("1380013800%1").arg(i), QString(),
                               QStringLiteral("第%1条").arg(i));
            return records(list);
        };
        {
            ReceiverFixture f;
            f.replies << batch(10) << batch(3);
            QCOMPARE(f.receiver.Receive(0), 13);
            QCOMPARE(f.fetches, 2);
            QVERIFY(f.statuses.last().endsWith(QStringLiteral("接收到短信13条")));
        }
        {
            // A service that always has a full batch does not keep the run going for ever.
            ReceiverFixture f;
            for (int i = 0; i < TSmsReceiver::MaxRounds + 5; ++i)
                f.replies << batch(10);
            QCOMPARE(f.receiver.Receive(0), 10 * TSmsReceiver::MaxRounds);
            QCOMPARE(f.fetches, TSmsReceiver::MaxRounds);
        }
        {
            // A later round that fails keeps what the first took and reports it.
            ReceiverFixture f;
            f.replies << batch(10) << QStringLiteral("-88");
            QCOMPARE(f.receiver.Receive(0), 10);
            QVERIFY(f.statuses.last().endsWith(QStringLiteral("接收到短信10条")));
        }
    }

    // A message the service hands out twice (to two desktops of one account at the same moment, or again
    // after a crash) is one row: its number, sender and time are its key. Another desktop's connection
    // sees the same rows. A message the service gives no time is no exception.
    void aMessageHandedOutTwiceIsStoredOnce_data()
    {
        QTest::addColumn<QString>("time");
        QTest::newRow("service time") << QStringLiteral("2026/12/1 8:05:09");
        QTest::newRow("no service time") << QString();
    }
    void aMessageHandedOutTwiceIsStoredOnce()
    {
        QFETCH(QString, time);
        ReceiverFixture f;
        const QString twice = records({record(7, QStringLiteral("13800138000"), time, QStringLiteral("一")),
                                       record(8, QStringLiteral("13800138001"), time, QStringLiteral("二"))});
        f.replies << twice;
        QCOMPARE(f.receiver.Receive(0), 2);
        TdmData otherDesktop(f.folder.database());
        TLogMgr otherLog(10);
        QStringList otherReplies{
            twice, records({record(7, QStringLiteral("13800138009"), time, QStringLiteral("另一个号码"))})};
        TSmsReceiver other(
            otherDesktop, &otherLog, QStringLiteral("demo"),
            [&] { return otherReplies.isEmpty() ? QString() : otherReplies.takeFirst(); },
            [](const QString &) {});
        QCOMPARE(other.Receive(0), 0);
        QCOMPARE(other.Receive(0), 1); // the same number from another sender is another message
        QCOMPARE(f.inboxBySender(), (QMap<QString, int>{{QStringLiteral("13800138000"), 1},
                                                        {QStringLiteral("13800138001"), 1},
                                                        {QStringLiteral("13800138009"), 1}}));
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
        if (TempProgramFolder::OnServer())
            QSKIP("the failure is made with a SQLite trigger");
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
        // Refused for good, not held up: it is set aside for a person to look at and receiving goes on.
        QCOMPARE(f.spooled(QStringLiteral("*.unstored")).size(), 1);
        QCOMPARE(f.spooled().size(), 0);
        QVERIFY(f.receiver.LastingError().isEmpty());
        f.replies << record(3, QStringLiteral("13800138002"), QString(), QStringLiteral("好"));
        QCOMPARE(f.receiver.Receive(0), 1);
    }

    // The service hands a message out once: a reply that cannot be stored waits on the disk, holds back
    // further fetching, and is stored exactly once when storing works again, even after a restart.
    void fetchedRepliesOutliveAStoreThatFails_data()
    {
        QTest::addColumn<QString>("blocker");
        QTest::addColumn<QString>("reason");
        QTest::newRow("held lock") << QStringLiteral("held lock") << QStringLiteral("数据库被其他程序占用");
        QTest::newRow("database full") << QStringLiteral("database full") << QStringLiteral("磁盘已满");
    }

    void fetchedRepliesOutliveAStoreThatFails()
    {
        if (TempProgramFolder::OnServer())
            QSKIP("the failure is made with a SQLite pragma");
        QFETCH(QString, blocker);
        QFETCH(QString, reason);
        ReceiverFixture f;
        f.replies << records({record(1, QStringLiteral("13800138000"), QString(), QStringLiteral("一")),
                              record(2, QStringLiteral("13800138001"), QString(), QStringLiteral("二"))});
        StoreBlocker block(blocker, f);
        QVERIFY(block.ok());

        QCOMPARE(f.receiver.Receive(0), 0);
        QCOMPARE(f.fetches, 1);
        QVERIFY(f.statuses.last().endsWith(QStringLiteral("接收短信失败！")));
        QVERIFY2(f.receiver.LastingError().contains(reason), qPrintable(f.receiver.LastingError()));
        QCOMPARE(f.spooled().size(), 1);

        // While the kept reply cannot be stored, the service is not asked again: it keeps the next one.
        f.replies << record(3, QStringLiteral("13800138002"), QString(), QStringLiteral("三"));
        QCOMPARE(f.receiver.Receive(0), 0);
        QCOMPARE(f.fetches, 1);
        QVERIFY(f.receiver.LastingError().contains(reason));

        block.release();
        QCOMPARE(f.inboxRows(), 0);
        auto restarted = std::make_unique<ReceiverFixture::Restarted>(f);
        QCOMPARE(restarted->receiver.Receive(0), 3);
        QCOMPARE(f.fetches, 2);
        QVERIFY(restarted->receiver.LastingError().isEmpty());
        QVERIFY(f.spooled(QStringLiteral("*")).isEmpty());
        QCOMPARE(restarted->receiver.Receive(0), 0);
        const QMap<QString, int> once{{QStringLiteral("13800138000"), 1},
                                      {QStringLiteral("13800138001"), 1},
                                      {QStringLiteral("13800138002"), 1}};
        QCOMPARE(f.inboxBySender(), once);
        // Received when the service handed them out, not when they could be stored.
        QSqlQuery times =
            f.data.Query(QStringLiteral("select distinct sendtime from smssendlist where smsfolder=1"));
        QVERIFY(times.next());
        QCOMPARE(times.value(0).toString(), QStringLiteral("2026-12-12 13:15:26"));
    }

    // A disk with no room left: nothing is fetched, so nothing handed out can be lost, until there is room.
    void aFullDiskStopsTheRunBeforeTheServiceIsAsked()
    {
        ReceiverFixture f;
        f.replies << record(1, QStringLiteral("13800138000"), QString(), QStringLiteral("一"));
        rlimit normal{};
        QCOMPARE(getrlimit(RLIMIT_FSIZE, &normal), 0);
        {
            // Files may not grow beyond a few bytes: every write that needs room fails as on a full disk.
            const auto previous = std::signal(SIGXFSZ, SIG_IGN);
            rlimit full = normal;
            full.rlim_cur = 512;
            QCOMPARE(setrlimit(RLIMIT_FSIZE, &full), 0);
            const int received = f.receiver.Receive(0);
            setrlimit(RLIMIT_FSIZE, &normal);
            std::signal(SIGXFSZ, previous);
            QCOMPARE(received, 0);
        }
        QCOMPARE(f.fetches, 0);
        QVERIFY(f.statuses.last().endsWith(QStringLiteral("接收短信失败！")));
        QVERIFY2(f.receiver.LastingError().startsWith(QStringLiteral("无法暂存接收的短信")),
                 qPrintable(f.receiver.LastingError()));

        QCOMPARE(f.receiver.Receive(0), 1);
        QCOMPARE(f.fetches, 1);
        QCOMPARE(f.inboxRows(), 1);
        QVERIFY(f.receiver.LastingError().isEmpty());
        QVERIFY(f.spooled(QStringLiteral("*")).isEmpty());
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
