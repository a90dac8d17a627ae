/*
 * Exercises the maintenance functions on a program folder's database. BackupDatabase writes a copy
 * and reports an outcome. RestoreDatabase replaces the database in use after writing a dated
 * safety copy beside it, and leaves the given TdmData open. CompactDatabase shrinks the file and
 * reports its sizes, and KeepIdCountersAboveIds raises the counters held in TgParams. The helpers
 * fill smssendlist, count its rows through a connection or by path, hash a file to prove it
 * unchanged, and overwrite bytes near a file's end to damage it.
 */
#include "DataModule.h"
#include "DatabaseMaintenance.h"
#include "TempProgramFolder.h"
#include "TgParams.h"

#include <QCryptographicHash>
#include <QDir>
#include <QFile>
#include <QSqlDatabase>
#include <QSqlError>
#include <QSqlQuery>
#include <QtTest>

#include <unistd.h>

namespace {

// SHA-256 of the whole file, or an empty array if it cannot be opened.
QByteArray digest(const QString &file)
{
    QFile in(file);
    if (!in.open(QIODevice::ReadOnly))
        return {};
    return QCryptographicHash::hash(in.readAll(), QCryptographicHash::Sha256);
}

// Inserts count rows inside one explicit transaction. Recipient numbers count up from 13800000000,
// and each text is textLength x characters, 300 by default.
void addMessages(TdmData &data, int count, int textLength = 300)
{
    data.ExecuteText(QStringLiteral("begin"));
    for (int i = 0; i < count; ++i)
        data.Query(QStringLiteral("insert into smssendlist (loginid, sendlist, sendtext, smsfolder) "
                                  "values ('demo', :list, :text, 2)"),
                   {{QStringLiteral(":list"), QString::number(13800000000LL + i)},
                    {QStringLiteral(":text"), QString(textLength, QLatin1Char('x'))}});
    data.ExecuteText(QStringLiteral("commit"));
}

int messageCount(TdmData &data)
{
    QSqlQuery query = data.Query(QStringLiteral("select count(*) from smssendlist"));
    // -1 when the count query yields no row.
    return query.next() ? query.value(0).toInt() : -1;
}

int messageCount(const QString &file)
{
    // Opens its own connection on the file; -1 if it will not open, so an unusable copy cannot
    // pass a count check.
    TdmData data(file);
    return data.IsOpen() ? messageCount(data) : -1;
}

// A database whose header and catalogue are sound and whose last page (a page of rows) is not.
void spoilLastPage(const QString &file)
{
    QFile out(file);
    QVERIFY(out.open(QIODevice::ReadWrite));
    // Seeks 8 bytes into the final 4096 bytes and writes 2000 bytes there, leaving the start of
    // the file untouched.
    out.seek(out.size() - 4096 + 8);
    out.write(QByteArray(2000, '\xA5'));
}

void writeFile(const QString &file, const QByteArray &bytes)
{
    QFile out(file);
    QVERIFY(out.open(QIODevice::WriteOnly));
    out.write(bytes);
}

} // namespace

class TestMaintenance : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    // .mdb is appended unless the chosen name already ends in it, compared without case: copy
    // becomes copy.mdb, COPY.MDB stays, copy.db becomes copy.db.mdb.
    void backupWritesACheckedCopy_data()
    {
        QTest::addColumn<QString>("chosen");
        QTest::addColumn<QString>("written");
        QTest::newRow("without extension") << "copy"
                                           << "copy.mdb";
        QTest::newRow("extension in capitals") << "COPY.MDB"
                                               << "COPY.MDB";
        QTest::newRow("another extension") << "copy.db"
                                           << "copy.db.mdb";
    }
    void backupWritesACheckedCopy()
    {
        QFETCH(QString, chosen);
        QFETCH(QString, written);
        TempProgramFolder folder;
        TdmData data;
        addMessages(data, 50);
        const QString target = folder.root() + QLatin1Char('/') + chosen;

        const BackupResult result = BackupDatabase(data.DatabaseFile(), target);
        QCOMPARE(result.outcome, BackupResult::Done);
        QCOMPARE(result.target, folder.root() + QLatin1Char('/') + written);
        // DatabaseFileProblem gives an empty string for a sound file; the copy must pass it and
        // hold all 50 rows.
        QCOMPARE(DatabaseFileProblem(result.target, true), QString());
        QCOMPARE(messageCount(result.target), 50);
        // Only the copy: nothing left over from writing it.
        QCOMPARE(QDir(folder.root()).entryList(QDir::Files | QDir::Hidden), QStringList{written});
    }

    void backupReplacesAnExistingFile()
    {
        TempProgramFolder folder;
        TdmData data;
        addMessages(data, 3);
        const QString target = folder.root() + QStringLiteral("/old.mdb");
        // An unrelated file at the target is overwritten, not refused.
        writeFile(target, "an older file of the same name");
        QCOMPARE(BackupDatabase(data.DatabaseFile(), target).outcome, BackupResult::Done);
        QCOMPARE(messageCount(target), 3);
    }

    void backupRefusesTheDatabaseByAnySpelling_data()
    {
        QTest::addColumn<QString>("spelling");
        // Each row names the live database differently: without the extension, in other letter
        // case, through dot-dot, by symbolic link or by hard link. Every one must be recognised.
        QTest::newRow("itself") << "database/data.mdb";
        QTest::newRow("without extension") << "database/data";
        QTest::newRow("letter case") << "Database/DATA.MDB";
        QTest::newRow("dot-dot") << "ini/../database/data.mdb";
        QTest::newRow("symbolic link") << "link.mdb";
        QTest::newRow("hard link") << "hard.mdb";
    }
    void backupRefusesTheDatabaseByAnySpelling()
    {
        QFETCH(QString, spelling);
        TempProgramFolder folder;
        TdmData data;
        addMessages(data, 5);
        QVERIFY(QFile::link(folder.databaseFile(), folder.root() + QStringLiteral("/link.mdb")));
        // ::link returns 0 when the hard link is made.
        QCOMPARE(::link(QFile::encodeName(folder.databaseFile()).constData(),
                        QFile::encodeName(folder.root() + QStringLiteral("/hard.mdb")).constData()),
                 0);
        const QByteArray before = digest(folder.databaseFile());

        const BackupResult result =
            BackupDatabase(data.DatabaseFile(), folder.root() + QLatin1Char('/') + spelling);
        QCOMPARE(result.outcome, BackupResult::TargetIsDatabase);
        // A refusal leaves the database byte for byte as before, and nothing new in its folder.
        QCOMPARE(digest(folder.databaseFile()), before);
        QCOMPARE(QDir(folder.root() + QStringLiteral("/database")).entryList(QDir::Files | QDir::Hidden),
                 QStringList{QStringLiteral("data.mdb")});
    }

    // The copy holds what was committed when it began; a write still under way elsewhere is not in it.
    void backupWhileAnotherConnectionWrites()
    {
        TempProgramFolder folder;
        TdmData data;
        addMessages(data, 200);
        {
            // A second connection opens a write transaction, inserts 20 rows and keeps it open
            // while the backup runs.
            QSqlDatabase writer =
                QSqlDatabase::addDatabase(QStringLiteral("QSQLITE"), QStringLiteral("writer"));
            writer.setDatabaseName(folder.databaseFile());
            QVERIFY(writer.open());
            QSqlQuery write(writer);
            QVERIFY(write.exec(QStringLiteral("begin immediate")));
            for (int i = 0; i < 20; ++i)
                QVERIFY(write.exec(QStringLiteral("insert into smssendlist (loginid, sendtext) "
                                                  "values ('demo', 'pending')")));

            const QString target = folder.root() + QStringLiteral("/during.mdb");
            const BackupResult result = BackupDatabase(data.DatabaseFile(), target);
            QCOMPARE(result.outcome, BackupResult::Done);
            QCOMPARE(DatabaseFileProblem(target, true), QString());
            // The copy holds the 200 committed rows only.
            QCOMPARE(messageCount(target), 200);

            QVERIFY(write.exec(QStringLiteral("commit")));
            write.finish();
            writer.close();
        }
        QSqlDatabase::removeDatabase(QStringLiteral("writer"));
        // Once the writer commits, the live database holds 220.
        QCOMPARE(messageCount(data), 220);
    }

    // A damaged database gives a damaged copy: that is said, not "backed up".
    void backupOfADamagedDatabaseIsNotReportedAsDone()
    {
        TempProgramFolder folder;
        {
            // The scope closes the connection before the file is damaged.
            TdmData data;
            addMessages(data, 300);
        }
        spoilLastPage(folder.databaseFile());
        const QString target = folder.root() + QStringLiteral("/copy.mdb");
        const BackupResult result = BackupDatabase(folder.databaseFile(), target);
        QCOMPARE(result.outcome, BackupResult::Failed);
        // The detail must mention the integrity check, and nothing may remain at the target.
        QVERIFY2(result.detail.contains(QStringLiteral("完整性检查")), qPrintable(result.detail));
        QVERIFY(!QFileInfo::exists(target));
    }

    void backupFailureSaysWhy()
    {
        TempProgramFolder folder;
        TdmData data;
        // The target lies inside folders that do not exist.
        const BackupResult result =
            BackupDatabase(data.DatabaseFile(), folder.root() + QStringLiteral("/missing/folder/copy"));
        QCOMPARE(result.outcome, BackupResult::Failed);
        QVERIFY(!result.detail.isEmpty());
    }

    void restoreReplacesTheDatabaseAfterASafetyCopy()
    {
        TempProgramFolder folder;
        TdmData data;
        addMessages(data, 10);
        const QString backup = folder.root() + QStringLiteral("/backup.mdb");
        QCOMPARE(BackupDatabase(data.DatabaseFile(), backup).outcome, BackupResult::Done);
        addMessages(data, 5);
        const QDateTime when(QDate(2026, 3, 4), QTime(5, 6, 7));

        // The given moment names the safety copy: the database path followed by that moment's
        // digits, year first, then .bak.
        const RestoreResult result = RestoreDatabase(data, backup, when);
        QCOMPARE(result.outcome, RestoreResult::Restored);
        QCOMPARE(result.safetyCopy, folder.databaseFile() + QStringLiteral("20260304050607.bak"));
        // The safety copy keeps the 15 rows present before the restore; the live file has the
        // backup's 10 and takes writes.
        QCOMPARE(messageCount(result.safetyCopy), 15);
        // The connection is open again, on the restored file.
        QVERIFY(data.IsOpen());
        QCOMPARE(messageCount(data), 10);
        addMessages(data, 1);
        QCOMPARE(messageCount(data), 11);
        QCOMPARE(QDir(folder.root() + QStringLiteral("/database")).entryList(QDir::Files | QDir::Hidden),
                 (QStringList{QStringLiteral("data.mdb"), QStringLiteral("data.mdb20260304050607.bak")}));
    }

    void restoreKeepsTheIdCountersAboveTheRestoredIds()
    {
        TempProgramFolder folder;
        TdmData data;
        // Ids 57 and 23 go into the backup; deleting the groups afterwards means only the restore
        // brings 57 back.
        data.Query(QStringLiteral("insert into customergroup values (57, '客户')"));
        data.Query(QStringLiteral("insert into smsfolder values (23, '旧文件夹', 1)"));
        const QString backup = folder.root() + QStringLiteral("/other.mdb");
        QCOMPARE(BackupDatabase(data.DatabaseFile(), backup).outcome, BackupResult::Done);
        data.Query(QStringLiteral("delete from customergroup"));
        QCOMPARE(RestoreDatabase(data, backup, QDateTime::currentDateTime()).outcome,
                 RestoreResult::Restored);

        TgParams params;
        params.cgroupsequence = 10;
        params.ptypesequence = 10;
        params.psmsfoldersequence = 30;
        // A counter below a restored id rises to one past it: groups go from 10 to 58. The folder
        // counter of 30 already exceeds 23, and the phrase-type counter stays at 10.
        KeepIdCountersAboveIds(data, params);
        QCOMPARE(params.cgroupsequence, 58);
        QCOMPARE(params.ptypesequence, 10);
        QCOMPARE(params.psmsfoldersequence, 30);
    }

    void restoreRefusesWhatIsNotAGoodDatabaseOfThisProgram_data()
    {
        QTest::addColumn<QString>("kind");
        QTest::newRow("missing") << "missing";
        QTest::newRow("text file") << "text";
        QTest::newRow("damaged database") << "damaged";
        QTest::newRow("another program's database") << "foreign";
    }
    void restoreRefusesWhatIsNotAGoodDatabaseOfThisProgram()
    {
        QFETCH(QString, kind);
        TempProgramFolder folder;
        TdmData data;
        addMessages(data, 300);
        const QString source = folder.root() + QStringLiteral("/source.mdb");
        // text is plain bytes, damaged is a real backup with its end overwritten, and foreign is a
        // sound SQLite file without this program's tables. missing writes nothing at all.
        if (kind == QLatin1String("text")) {
            writeFile(source, "这不是数据库\r\n");
        } else if (kind == QLatin1String("damaged")) {
            QCOMPARE(BackupDatabase(data.DatabaseFile(), source).outcome, BackupResult::Done);
            spoilLastPage(source);
        } else if (kind == QLatin1String("foreign")) {
            QSqlDatabase other =
                QSqlDatabase::addDatabase(QStringLiteral("QSQLITE"), QStringLiteral("other"));
            other.setDatabaseName(source);
            QVERIFY(other.open());
            QVERIFY(QSqlQuery(other).exec(QStringLiteral("create table notes (body text)")));
            other.close();
            // The handle is released so removeDatabase finds the connection unused.
            other = QSqlDatabase();
            QSqlDatabase::removeDatabase(QStringLiteral("other"));
        }
        const QByteArray before = digest(folder.databaseFile());

        const RestoreResult result = RestoreDatabase(data, source, QDateTime::currentDateTime());
        QCOMPARE(result.outcome, RestoreResult::SourceRefused);
        // The refusal names the source file, and the live database stays unchanged, alone in its
        // folder and open.
        QVERIFY(result.detail.contains(QStringLiteral("source.mdb")));
        QCOMPARE(digest(folder.databaseFile()), before);
        QCOMPARE(QDir(folder.root() + QStringLiteral("/database")).entryList(QDir::Files | QDir::Hidden),
                 QStringList{QStringLiteral("data.mdb")});
        QVERIFY(data.IsOpen());
        QCOMPARE(messageCount(data), 300);
    }

    // A backup on read-only media: it restores, and the database in use can be written afterwards.
    void restoreFromAReadOnlyFolder()
    {
        TempProgramFolder folder;
        TdmData data;
        addMessages(data, 7);
        const QString media = folder.root() + QStringLiteral("/media");
        QVERIFY(QDir().mkpath(media));
        const QString source = media + QStringLiteral("/backup.mdb");
        QCOMPARE(BackupDatabase(data.DatabaseFile(), source).outcome, BackupResult::Done);
        // The backup and its folder become read-only; restoring must still succeed, and the
        // restored database must be writable.
        QVERIFY(QFile::setPermissions(source, QFile::ReadOwner | QFile::ReadGroup | QFile::ReadOther));
        QVERIFY(QFile::setPermissions(media, QFile::ReadOwner | QFile::ExeOwner));
        addMessages(data, 2);

        const RestoreResult result = RestoreDatabase(data, source, QDateTime::currentDateTime());
        // Write permission is given back before the checks so the temporary folder can be removed
        // whatever happens.
        QFile::setPermissions(media, QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner);
        QCOMPARE(result.outcome, RestoreResult::Restored);
        QVERIFY(QFileInfo(folder.databaseFile()).permissions() & QFile::WriteOwner);
        QCOMPARE(messageCount(data), 7);
        addMessages(data, 1);
        QCOMPARE(messageCount(data), 8);
    }

    // Permission bits do not stop the superuser the tests may run as; a folder of the safety copy's name
    // stops every user alike.
    void restoreStopsWhenTheSafetyCopyCannotBeWritten()
    {
        TempProgramFolder folder;
        TdmData data;
        addMessages(data, 4);
        const QString backup = folder.root() + QStringLiteral("/backup.mdb");
        QCOMPARE(BackupDatabase(data.DatabaseFile(), backup).outcome, BackupResult::Done);
        addMessages(data, 4);
        const QDateTime when(QDate(2026, 1, 2), QTime(3, 4, 5));
        // A directory at the exact safety-copy path blocks writing it for every user. The database
        // must then stay as it was and remain open.
        QVERIFY(QDir().mkpath(SafetyCopyName(folder.databaseFile(), when)));
        const QByteArray before = digest(folder.databaseFile());

        const RestoreResult result = RestoreDatabase(data, backup, when);
        QCOMPARE(result.outcome, RestoreResult::SafetyCopyFailed);
        QCOMPARE(digest(folder.databaseFile()), before);
        QVERIFY(data.IsOpen());
        QCOMPARE(messageCount(data), 8);
    }

    void compactShrinksTheFileAndChecksIt()
    {
        TempProgramFolder folder;
        TdmData data;
        addMessages(data, 2000);
        // Deleting every other row of 2000 frees space. After compacting, the file must be under
        // three quarters of its old size, match the size on disk and keep 1000 rows.
        data.Query(QStringLiteral("delete from smssendlist where 编号 % 2 = 0"));

        const CompactResult result = CompactDatabase(data.DatabaseFile());
        QVERIFY2(result.ok, qPrintable(result.detail));
        QVERIFY(result.sizeAfter < result.sizeBefore * 3 / 4);
        QCOMPARE(result.sizeAfter, QFileInfo(folder.databaseFile()).size());
        QCOMPARE(messageCount(data), 1000);
    }

    void compactReportsADamagedFile()
    {
        TempProgramFolder folder;
        {
            TdmData data;
            addMessages(data, 300);
        }
        spoilLastPage(folder.databaseFile());
        // Opened after the damage; compacting must fail and say why.
        TdmData data;
        const CompactResult result = CompactDatabase(data.DatabaseFile());
        QVERIFY(!result.ok);
        QVERIFY(!result.detail.isEmpty());
    }
};

QTEST_GUILESS_MAIN(TestMaintenance)
#include "tst_maintenance.moc"
