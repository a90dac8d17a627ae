/*
 * Tests TdmData, the program's database connection, against whichever store TempProgramFolder
 * prepares: a local SQLite file or a server, as OnServer reports. Tests that only concern the file
 * skip on a server. Each test creates a fresh folder, opens a TdmData, runs SQL through Query or
 * ExecuteText and reads single values with the single helper. Failures surface two ways: Query
 * raises nelvo::Error, and a connection that did not open keeps its reason in OpenError. Further
 * tests read DatabaseSettings from a config file's Database section and bring older layouts up to
 * SchemaVersion.
 */
#include "DataModule.h"
#include "IniFile.h"
#include "NelvoError.h"
#include "Schema.h"
#include "TempProgramFolder.h"

#include <QFile>
#include <QSqlError>
#include <QSqlQuery>
#include <QSqlRecord>
#include <QTcpServer>
#include <QtTest>

class TestDatabase : public QObject
{
    Q_OBJECT

    static QVariant single(TdmData &data, const QString &sql, SqlParams params = {})
    {
        // Returns the first column of the first row, or an invalid QVariant when the statement
        // yields no rows, on which toInt gives 0.
        QSqlQuery q = data.Query(sql, params);
        return q.next() ? q.value(0) : QVariant();
    }

private Q_SLOTS:
    // On a server the first connection to the empty database builds the same.
    void theShippedDatabaseHoldsItsRows()
    {
        TempProgramFolder folder;
        TdmData data;
        QVERIFY2(data.IsOpen(), qPrintable(data.OpenError()));
        // IsServer must agree with how the run was configured, so the same tests cover both
        // stores.
        QCOMPARE(data.IsServer(), TempProgramFolder::OnServer());
        QCOMPARE(single(data, QStringLiteral("select version from schemaversion")).toInt(), SchemaVersion);
        // A new database holds exactly one user row.
        QCOMPARE(single(data, QStringLiteral("select count(*) from \"user\"")).toInt(), 1);
        QSqlQuery folders = data.Query(QStringLiteral(
            "select smsfolderid, smsfoldername, smsfoldertype from smsfolder order by smsfolderid"));
        QStringList rows;
        while (folders.next())
            rows << QStringLiteral("%1 %2 %3")
                        .arg(folders.value(0).toInt())
                        .arg(folders.value(1).toString())
                        .arg(folders.value(2).toInt());
        // The three shipped folders with ids 1 to 3, all of type 0.
        QCOMPARE(rows, (QStringList{QStringLiteral("1 收件箱 0"), QStringLiteral("2 发件箱 0"),
                                    QStringLiteral("3 发送失败 0")}));
        // Every other listed table starts empty.
        for (const char *table :
             {"customer", "customergroup", "phrase", "phrasetype", "smssendlist", "chargeHis"})
            QCOMPARE(single(data, QStringLiteral("select count(*) from ") + QLatin1String(table)).toInt(), 0);
    }

    void insertsTakeTheColumnDefaults()
    {
        TempProgramFolder folder;
        TdmData data;
        data.Query(
            QStringLiteral("insert into smssendlist (loginid, sendlist, sendtext, sendtime, smsfolder, "
                           "sendstatus) values (:id, :list, :text, :time, 2, 1)"),
            {{QStringLiteral(":id"), QStringLiteral("demo")},
             {QStringLiteral(":list"), QStringLiteral("13800138000")},
             {QStringLiteral(":text"), QStringLiteral("你好")},
             {QStringLiteral(":time"), DbDateTime(QDateTime(QDate(2026, 1, 2), QTime(3, 4, 5)))}});
        // 编号, smstype and read are left out of the insert: 编号 numbers the first row 1, and the
        // other two come from column defaults.
        QSqlQuery row = data.Query(QStringLiteral("select 编号, smstype, read, sendtime from smssendlist"));
        QVERIFY(row.next());
        QCOMPARE(row.value(0).toInt(), 1);
        QCOMPARE(row.value(1).toString(), QStringLiteral("发送"));
        QCOMPARE(row.value(2).toInt(), 0);
        // DbDateTime stores the moment as text in year-month-day hour:minute:second form, which
        // DateTimeFromDb reads back to the same QDateTime.
        QCOMPARE(row.value(3).toString(), QStringLiteral("2026-01-02 03:04:05"));
        QCOMPARE(DateTimeFromDb(row.value(3)), QDateTime(QDate(2026, 1, 2), QTime(3, 4, 5)));
        // Stored text compares in time order, so ranges of sendtime work on the text.
        QCOMPARE(single(data, QStringLiteral("select count(*) from smssendlist where sendtime>=:p"),
                        {{QStringLiteral(":p"), DbDateTime(QDateTime(QDate(2026, 1, 2), QTime(3, 4, 0)))}})
                     .toInt(),
                 1);
    }

    void datesGiveMonthAndDay()
    {
        TempProgramFolder folder;
        TdmData data;
        data.Query(QStringLiteral(
                       "insert into customer (name, mobile, birthday) values ('张三', '13800138000', :b)"),
                   {{QStringLiteral(":b"), DbDateTime(QDateTime(QDate(1990, 7, 31), QTime(0, 0)))}});
        // The first customer was given month 7, day 31 as a birthday; the second has a null
        // birthday.
        data.Query(QStringLiteral(
            "insert into customer (name, mobile, birthday) values ('李四', '13900139000', null)"));
        // month() and day() work on the stored text; exactly one row matches 7 and 31.
        QCOMPARE(
            single(data,
                   QStringLiteral("select name from customer where month(birthday)=:m and day(birthday)=:d"),
                   {{QStringLiteral(":m"), 7}, {QStringLiteral(":d"), 31}})
                .toString(),
            QStringLiteral("张三"));
        // A null birthday gives a null month, so only the second row counts.
        QCOMPARE(single(data, QStringLiteral("select count(*) from customer where month(birthday) is null"))
                     .toInt(),
                 1);
    }

    void textComparesWithoutCaseAndGroupsMatchWhole()
    {
        TempProgramFolder folder;
        TdmData data;
        // Group membership is stored as parenthesised ids written one after another.
        data.Query(QStringLiteral(
            "insert into customer (name, mobile, customergroupID) values ('Wang', '1', '(1)(12)')"));
        data.Query(QStringLiteral(
            "insert into customer (name, mobile, customergroupID) values ('Li', '2', '(12)')"));
        // = compares without case, so WANG finds Wang.
        QCOMPARE(single(data, QStringLiteral("select count(*) from customer where name = 'WANG'")).toInt(),
                 1);
        // PostgreSQL matches no pattern under a case-blind collation: a search names the byte-wise one.
        QCOMPARE(
            single(data, QStringLiteral("select count(*) from customer where lower(name collate \"binary\") "
                                        "like lower('w%')"))
                .toInt(),
            1);
        // The parentheses make patterns match whole ids: %(1)% finds only the first row, since
        // (12) does not contain (1), while %(12)% below finds both.
        QCOMPARE(single(data, QStringLiteral("select count(*) from customer where customergroupid like :g"),
                        {{QStringLiteral(":g"), QStringLiteral("%(1)%")}})
                     .toInt(),
                 1);
        QCOMPARE(
            single(data, QStringLiteral("select count(*) from customer where customergroupid like '%(12)%'"))
                .toInt(),
            2);
    }

    void aTakenFolderIdIsRefused()
    {
        TempProgramFolder folder;
        TdmData data;
        // Folder id 3 already exists in a new database, so the insert breaks the key and Query
        // raises instead of returning.
        QVERIFY_THROWS_EXCEPTION(nelvo::Error,
                                 data.Query(QStringLiteral("insert into smsfolder values (3, '重复', 1)")));
    }

    void closeAndReopen()
    {
        TempProgramFolder folder;
        TdmData data;
        // Close drops the connection; the next statement must open it again and find the same
        // three folders.
        data.Close();
        QVERIFY(!data.IsOpen());
        // A statement opens the connection again on demand.
        QCOMPARE(single(data, QStringLiteral("select count(*) from smsfolder")).toInt(), 3);
        QVERIFY(data.IsOpen());
    }

    void anUnusableFileGivesAClearErrorEveryTime()
    {
        if (TempProgramFolder::OnServer())
            QSKIP("a file of the SQLite store");
        // With the Config variant the database cannot be opened. The error must name the file, and
        // the file must not be created. Each later statement must raise with the same text.
        TempProgramFolder folder(TempProgramFolder::Config);
        TdmData data;
        QVERIFY(!data.IsOpen());
        QVERIFY(data.OpenError().contains(folder.databaseFile()));
        QVERIFY(!QFile::exists(folder.databaseFile())); // not created behind the user's back
        try {
            data.Query(QStringLiteral("select 1"));
            QFAIL("a statement without a database must raise");
        } catch (const nelvo::Error &error) {
            // The raised error repeats OpenError word for word.
            QCOMPARE(error.text(), data.OpenError());
        }
    }

    // Another program holding the file past the busy wait is no sign of damage.
    void aLockedFileIsNotCalledDamaged()
    {
        if (TempProgramFolder::OnServer())
            QSKIP("a file of the SQLite store");
        TempProgramFolder folder;
        {
            // A second connection under its own name takes an exclusive lock and keeps a write
            // transaction open while TdmData tries the file.
            QSqlDatabase holder =
                QSqlDatabase::addDatabase(QStringLiteral("QSQLITE"), QStringLiteral("holder"));
            holder.setDatabaseName(folder.databaseFile());
            QVERIFY(holder.open());
            QSqlQuery hold(holder);
            QVERIFY(hold.exec(QStringLiteral("PRAGMA locking_mode=EXCLUSIVE")));
            QVERIFY(hold.exec(QStringLiteral("BEGIN EXCLUSIVE")));
            QVERIFY(hold.exec(QStringLiteral("update smsfolder set smsfoldername=smsfoldername")));

            // Opened while the lock is held: the message must say the file is in use and must not
            // call it damaged.
            TdmData data;
            QVERIFY(!data.IsOpen());
            QVERIFY2(data.OpenError().contains(QStringLiteral("正被另一个程序占用")),
                     qPrintable(data.OpenError()));
            QVERIFY2(!data.OpenError().contains(QStringLiteral("损坏")), qPrintable(data.OpenError()));
            // Rolled back and closed inside the block, so the QSqlDatabase handle is gone before
            // the connection name is removed.
            QVERIFY(hold.exec(QStringLiteral("ROLLBACK")));
            holder.close();
        }
        QSqlDatabase::removeDatabase(QStringLiteral("holder"));
    }

    // Expected text is the driver and file for the local store; for any other driver it is
    // host:port/name, user and ssl mode. The defaults seen are localhost, 5432, nelvodesk, and an
    // empty user and ssl mode. A lowercase driver name comes back in capitals, and a host under
    // the SQLite driver is ignored.
    void settingsComeFromTheDatabaseSection_data()
    {
        QTest::addColumn<QString>("section");
        QTest::addColumn<QString>("expected");
        QTest::newRow("none: the file") << QString() << QStringLiteral("QSQLITE data.mdb");
        QTest::newRow("named SQLite")
            << QStringLiteral("Driver=QSQLITE\nHost=db1") << QStringLiteral("QSQLITE data.mdb");
        QTest::newRow("server, defaults")
            << QStringLiteral("Driver=QPSQL") << QStringLiteral("QPSQL localhost:5432/nelvodesk user= ssl=");
        QTest::newRow("server, every key")
            << QStringLiteral("Driver=qpsql\nHost=db.office\nPort=6543\nName=sms\nUser=zhang\n"
                              "Password=secret\nSslMode=require")
            << QStringLiteral("QPSQL db.office:6543/sms user=zhang ssl=require");
        // Never a silent fall-back to the local file: the driver is kept and opening it says why it fails.
        QTest::newRow("unknown driver") << QStringLiteral("Driver=QMYSQL")
                                        << QStringLiteral("QMYSQL localhost:5432/nelvodesk user= ssl=");
    }
    void settingsComeFromTheDatabaseSection()
    {
        QFETCH(QString, section);
        QFETCH(QString, expected);
        QTemporaryDir dir;
        const QString config = dir.filePath(QStringLiteral("config.ini"));
        QFile file(config);
        QVERIFY(file.open(QIODevice::WriteOnly));
        file.write("[SMS]\nSMSSIGN=x\n");
        // Only rows with settings get a Database group; every file gets the SMS group.
        if (!section.isEmpty())
            file.write("[Database]\n" + section.toUtf8() + "\n");
        file.close();
        // The second argument is the file name used when the local store is chosen.
        const DatabaseSettings settings = DatabaseSettings::FromConfig(config, QStringLiteral("data.mdb"));
        // Server and unknown drivers are shown with every setting, the SQLite store with driver
        // and where() only.
        const QString got = settings.isServer() || settings.driver != QLatin1String("QSQLITE")
                                ? QStringLiteral("%1 %2 user=%3 ssl=%4")
                                      .arg(settings.driver, settings.where(), settings.user, settings.sslMode)
                                : settings.driver + QLatin1Char(' ') + settings.where();
        QCOMPARE(got, expected);
        // Only the row that sets every key also checks the password was read.
        if (expected.contains(QLatin1String("zhang")))
            QCOMPARE(settings.password, QStringLiteral("secret"));
    }

    // A server that does not answer: the message names where the records were looked for and why.
    void anUnreachableServerIsNamed()
    {
        // Listening and then closing yields a local port with nothing behind it, so a connection
        // there is refused.
        QTcpServer probe;
        QVERIFY(probe.listen(QHostAddress::LocalHost));
        const quint16 port = probe.serverPort();
        probe.close(); // nothing listens there now
        DatabaseSettings settings;
        settings.driver = QStringLiteral("QPSQL");
        settings.host = QStringLiteral("127.0.0.1");
        settings.port = port;
        settings.name = QStringLiteral("nelvodesk");
        settings.user = QStringLiteral("nelvo");
        // Explicit settings, not read from any config file.
        TdmData data(settings);
        QVERIFY(!data.IsOpen());
        // The message must name host and port and carry the refusal reason, and any statement then
        // raises.
        QVERIFY2(data.OpenError().contains(QStringLiteral("127.0.0.1")), qPrintable(data.OpenError()));
        QVERIFY2(data.OpenError().contains(QString::number(port)), qPrintable(data.OpenError()));
        QVERIFY2(data.OpenError().contains(QStringLiteral("refused"), Qt::CaseInsensitive),
                 qPrintable(data.OpenError()));
        QVERIFY_THROWS_EXCEPTION(nelvo::Error, data.Query(QStringLiteral("select 1")));
    }

    // A database of the version before received messages without a service time had a key may hold
    // copies of one: bringing it up to date keeps the first and refuses further copies, on either store.
    void copiesOfAnUntimedMessageGoWhenTheDatabaseIsBroughtUpToDate()
    {
        TempProgramFolder folder;
        const QString insert = QStringLiteral(
            "insert into smssendlist (loginid, sendlist, sendtext, listcount, sequence, smsfolder, smstype) "
            "values ('demo', :from, :text, 1, :id, 1, '接收')");
        // Inserts one received row with the given sender, text and sequence.
        const auto receive = [&](TdmData &data, const char *from, const char *text, const char *id) {
            data.Query(insert, {{QStringLiteral(":from"), QString::fromUtf8(from)},
                                {QStringLiteral(":text"), QString::fromUtf8(text)},
                                {QStringLiteral(":id"), QString::fromUtf8(id)}});
        };
        {
            // Dropping the index and setting version 2 make the file look like the earlier
            // version. All five inserts are then accepted, including two copies from one sender
            // with sequence 7 and two rows with an empty sequence.
            TdmData data(folder.database());
            data.ExecuteText(QStringLiteral("drop index smssendlist_received_untimed"));
            data.ExecuteText(QStringLiteral("update schemaversion set version = 2"));
            receive(data, "13800138000", "第一份", "7");
            receive(data, "13800138000", "第二份", "7");
            receive(data, "13800138001", "另一个人", "7");
            receive(data, "13800138000", "旧版本没有编号", "");
            receive(data, "13800138000", "旧版本没有编号", "");
        }
        // Reopening upgrades the schema. The second copy with sequence 7 from the same sender
        // goes, the same sequence from another sender stays, and both rows with an empty sequence
        // stay.
        TdmData data(folder.database());
        QVERIFY2(data.IsOpen(), qPrintable(data.OpenError()));
        QCOMPARE(single(data, QStringLiteral("select version from schemaversion")).toInt(), SchemaVersion);
        QSqlQuery rows = data.ExecuteText(QStringLiteral("select sendtext from smssendlist order by 编号"));
        QStringList texts;
        while (rows.next())
            texts << rows.value(0).toString();
        QCOMPARE(texts, (QStringList{QStringLiteral("第一份"), QStringLiteral("另一个人"),
                                     QStringLiteral("旧版本没有编号"), QStringLiteral("旧版本没有编号")}));
        // That sender already has a row with sequence 7, so a further one is refused.
        QVERIFY_THROWS_EXCEPTION(nelvo::Error, receive(data, "13800138001", "又一份", "7"));
    }

    // A data.mdb of an earlier version: no version table, phrases known by SQLite's rowid. The rows keep
    // their numbers as keys, so what a window held still names the same phrase.
    void anOlderFileIsBroughtUpToDate()
    {
        if (TempProgramFolder::OnServer())
            QSKIP("a file of the SQLite store");
        TempProgramFolder folder;
        {
            // Builds the earlier layout by hand: no schemaversion table and a phrase table without
            // 编号. Three rows of type 1 and one of type 2 go in, then the second row is deleted,
            // leaving rowids 1, 3 and 4.
            QSqlDatabase old = QSqlDatabase::addDatabase(QStringLiteral("QSQLITE"), QStringLiteral("old"));
            old.setDatabaseName(folder.databaseFile());
            QVERIFY(old.open());
            QSqlQuery q(old);
            for (const char *sql :
                 {"DROP TABLE schemaversion", "DROP TABLE phrase",
                  "CREATE TABLE phrase (phrasetypeID INTEGER, phrasetext VARCHAR(160) COLLATE NOCASE)",
                  "CREATE INDEX phrase_type ON phrase (phrasetypeID)",
                  "INSERT INTO phrase VALUES (1, '一'), (1, '二'), (1, '三'), (2, '四')",
                  "DELETE FROM phrase WHERE phrasetext = '二'"})
                QVERIFY2(q.exec(QString::fromUtf8(sql)), qPrintable(q.lastError().text()));
            old.close();
        }
        // Removed only after the block has destroyed its QSqlDatabase handle.
        QSqlDatabase::removeDatabase(QStringLiteral("old"));

        // Opening the old file brings it up to date.
        TdmData data(folder.database());
        QVERIFY2(data.IsOpen(), qPrintable(data.OpenError()));
        QCOMPARE(single(data, QStringLiteral("select version from schemaversion")).toInt(), SchemaVersion);
        QSqlQuery rows = data.Query(QStringLiteral("select 编号, phrasetext from phrase order by 编号"));
        QStringList got;
        while (rows.next())
            got << rows.value(0).toString() + rows.value(1).toString();
        // Keys 1, 3 and 4 with their texts: the gap left by the deleted row is kept.
        QCOMPARE(got, (QStringList{QStringLiteral("1一"), QStringLiteral("3三"), QStringLiteral("4四")}));
        // New phrases number on from there, and the old rows' other tables are as they were.
        QCOMPARE(single(data, QStringLiteral("insert into phrase (phrasetypeID, phrasetext) values (1, '五') "
                                             "returning 编号"))
                     .toInt(),
                 5);
        // The folders table still holds its three rows.
        QCOMPARE(single(data, QStringLiteral("select count(*) from smsfolder")).toInt(), 3);
    }
};

QTEST_GUILESS_MAIN(TestDatabase)
#include "tst_database.moc"
