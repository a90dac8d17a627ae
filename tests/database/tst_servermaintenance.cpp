/*
 * Checks, on the PostgreSQL store only, that a server backup restores whole, that a non-backup
 * file is refused and changes nothing, that compaction reports sizes, and that a desktop SQLite
 * file moves onto the server exactly once. Each test builds a TempProgramFolder whose database()
 * settings point at the server and opens a TdmData on them. It then calls free functions that each
 * return a result carrying ok and a detail text, which the QVERIFY2 calls print when a check
 * fails. The helpers read one scalar, the numbered customer list, or a file's SHA-256 digest.
 */
#include "DataModule.h"
#include "NelvoError.h"
#include "ServerMaintenance.h"
#include "TempProgramFolder.h"

#include <QCryptographicHash>
#include <QFile>
#include <QSqlQuery>
#include <QTemporaryDir>
#include <QtTest>

// The 数据库 menu's work on a shared server, and the move of a desktop's data.mdb onto one.
class TestServerMaintenance : public QObject
{
    Q_OBJECT

    static QVariant single(TdmData &data, const QString &sql)
    {
        // Gives the first column of the first row, or a null QVariant when the query yields no
        // row, so a caller's toInt() or toString() sees 0 or an empty string.
        QSqlQuery q = data.Query(sql);
        return q.next() ? q.value(0) : QVariant();
    }
    static QStringList names(TdmData &data)
    {
        // Each entry joins the number to the name, e.g. "1张三", so one comparison checks both the
        // row's identity number and its text. Ordering by 编号 keeps the list comparable.
        QSqlQuery q = data.Query(QStringLiteral("select 编号, name from customer order by 编号"));
        QStringList result;
        while (q.next())
            result << q.value(0).toString() + q.value(1).toString();
        return result;
    }
    static QByteArray digest(const QString &file)
    {
        QFile f(file);
        // An unopenable file hashes to an empty array instead of failing, so the caller only ever
        // compares byte arrays.
        return f.open(QIODevice::ReadOnly) ? QCryptographicHash::hash(f.readAll(), QCryptographicHash::Sha256)
                                           : QByteArray();
    }

private Q_SLOTS:
    void init()
    {
        // init runs before every test function, so every test here is skipped when the folder does
        // not use the server store.
        if (!TempProgramFolder::OnServer())
            QSKIP("the PostgreSQL store");
    }

    void aBackupComesBackWhole()
    {
        TempProgramFolder folder;
        QTemporaryDir dir;
        TdmData data(folder.database());
        data.Query(QStringLiteral("insert into customer (name, mobile) values ('张三', '13800138000')"));
        // A name without an extension gets ".backup" added, as the comparison on the next line
        // requires.
        const QString target = ServerBackupTargetName(dir.filePath(QStringLiteral("周一")));
        QCOMPARE(target, dir.filePath(QStringLiteral("周一.backup")));
        const ServerJobResult backup = BackupServerDatabase(folder.database(), target);
        QVERIFY2(backup.ok, qPrintable(backup.detail));
        // An empty string from ServerBackupProblem means the file passed its check.
        QCOMPARE(ServerBackupProblem(folder.database(), target), QString());
        // The backup leaves exactly one file in the directory, with no side files.
        QCOMPARE(QDir(dir.path()).entryList(QDir::Files), QStringList{QStringLiteral("周一.backup")});

        // Changing the rows after the backup gives the restore something to undo.
        data.Query(QStringLiteral("delete from customer"));
        data.Query(QStringLiteral("insert into customer (name, mobile) values ('李四', '13900139000')"));
        data.Close();
        const ServerJobResult restore = RestoreServerDatabase(folder.database(), target);
        QVERIFY2(restore.ok, qPrintable(restore.detail));
        // 李四 is gone and 张三 is back with his original number 1.
        QCOMPARE(names(data), QStringList{QStringLiteral("1张三")});
        // The numbering goes on after the restored rows.
        data.Query(QStringLiteral("insert into customer (name, mobile) values ('王五', '13700137000')"));
        // The insert succeeded after the restore, so the table holds two rows.
        QCOMPARE(names(data).size(), 2);
    }

    void whatIsNotABackupChangesNothing_data()
    {
        QTest::addColumn<QByteArray>("content");
        QTest::newRow("text") << QByteArray("not a backup\n");
        // A zero-byte file must be refused just like a text file.
        QTest::newRow("empty") << QByteArray();
    }
    void whatIsNotABackupChangesNothing()
    {
        QFETCH(QByteArray, content);
        TempProgramFolder folder;
        QTemporaryDir dir;
        TdmData data(folder.database());
        data.Query(QStringLiteral("insert into customer (name, mobile) values ('张三', '13800138000')"));
        const QString file = dir.filePath(QStringLiteral("x.backup"));
        QFile f(file);
        QVERIFY(f.open(QIODevice::WriteOnly));
        f.write(content);
        f.close();
        // The check reports a problem before any restore is tried. The restore itself then fails
        // with a reason, and the data stays as it was.
        QVERIFY(!ServerBackupProblem(folder.database(), file).isEmpty());
        const ServerJobResult restore = RestoreServerDatabase(folder.database(), file);
        QVERIFY(!restore.ok);
        QVERIFY(!restore.detail.isEmpty());
        QCOMPARE(names(data), QStringList{QStringLiteral("1张三")});
    }

    void compactTellsTheSizes()
    {
        TempProgramFolder folder;
        TdmData data(folder.database());
        // Compaction takes the open TdmData, while backup and restore take the connection
        // settings.
        const ServerCompactResult result = CompactServerDatabase(data);
        QVERIFY2(result.ok, qPrintable(result.detail));
        // Only positive sizes are required; nothing here demands that the size shrinks.
        QVERIFY(result.sizeBefore > 0);
        QVERIFY(result.sizeAfter > 0);
    }

    // Every table comes over with its rows and numbers; the file stays as it was; a second move is refused.
    void aDesktopsFileMovesToTheServerOnce()
    {
        TempProgramFolder folder; // its server database is the target, its data.mdb the source
        // The path of the folder's data.mdb, used as the SQLite source.
        const QString file = folder.databaseFile();
        {
            // The inner block closes the SQLite connection before the file is hashed and migrated.
            // Inserting 张三 and then deleting him leaves number 1 unused, so 李四 keeps number 2.
            TdmData local(DatabaseSettings::Sqlite(file));
            QVERIFY2(local.IsOpen(), qPrintable(local.OpenError()));
            for (const char *sql :
                 {"insert into customergroup values (12, '客户')",
                  "insert into customer (name, mobile, customergroupID) values ('张三', '13800138000', "
                  "'(12)')",
                  "insert into customer (name, mobile) values ('李四', '13900139000')",
                  "delete from customer where name = '张三'", "insert into phrasetype values (10, '问候')",
                  "insert into phrase (phrasetypeID, phrasetext) values (10, '您好')",
                  "insert into smsfolder values (10, '存档', 1)",
                  "insert into smssendlist (loginid, sendlist, sendtext, smsfolder) values ('demo', '1', "
                  "'一', 2)",
                  "insert into chargeHis (sn, cardnum, balance, chargetime) values ('demo', 'C1', 9.5, "
                  "'2026-01-02 03:04:05')",
                  "update \"user\" set defaultpwd = 'secret'"})
                local.Query(QString::fromUtf8(sql));
        }
        // This hash is taken before the move, to prove afterwards that migration leaves the source
        // file byte for byte unchanged.
        const QByteArray before = digest(file);

        const ServerJobResult moved = MigrateToServer(file, folder.database());
        QVERIFY2(moved.ok, qPrintable(moved.detail));
        QCOMPARE(digest(file), before);

        TdmData server(folder.database());
        // "2李四" shows the copied rows keep their source numbers rather than being renumbered from
        // 1.
        QCOMPARE(names(server), QStringList{QStringLiteral("2李四")});
        // Four folders means the one inserted above plus those the source file already held.
        QCOMPARE(single(server, QStringLiteral("select count(*) from smsfolder")).toInt(), 4);
        QCOMPARE(single(server, QStringLiteral("select defaultpwd from \"user\"")).toString(),
                 QStringLiteral("secret"));
        QCOMPARE(single(server, QStringLiteral("select phrasetext from phrase where phrasetypeID = 10"))
                     .toString(),
                 QStringLiteral("您好"));
        QCOMPARE(single(server, QStringLiteral("select balance from chargeHis")).toDouble(), 9.5);
        // The server numbers on after the copied rows.
        QCOMPARE(single(server, QStringLiteral("insert into customer (name) values ('王五') returning 编号"))
                     .toInt(),
                 3);

        // A second move into a server that already has rows is refused with a detail naming 已有记录.
        // The customer table still holds only 李四 and 王五.
        const ServerJobResult again = MigrateToServer(file, folder.database());
        QVERIFY(!again.ok);
        QVERIFY2(again.detail.contains(QStringLiteral("已有记录")), qPrintable(again.detail));
        QCOMPARE(names(server).size(), 2);
    }
};

// The non-GUI test main is enough here, since no widgets are used.
QTEST_GUILESS_MAIN(TestServerMaintenance)
#include "tst_servermaintenance.moc"
