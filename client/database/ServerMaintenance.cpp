/*
 * Backs up, restores, checks and compacts a PostgreSQL database, and copies a local SQLite file
 * onto an empty server database. Backup and restore run pg_dump and pg_restore through runClient.
 * runClient passes the connection settings in the environment and returns either the program's
 * standard output or its error text. Every backup file is read back with pg_restore --list before
 * it counts. Compacting and migration go through TdmData connections. The migration runs as one
 * DbTransaction on the server, so a failure leaves the server as it was.
 */
#include "ServerMaintenance.h"

#include "DataModule.h"
#include "DbTransaction.h"
#include "NelvoError.h"
#include "Schema.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QProcess>
#include <QSqlError>
#include <QSqlQuery>
#include <QSqlRecord>
#include <QStandardPaths>

#include <atomic>

namespace {

// The newest PostgreSQL client on the machine: a pg_dump older than the server refuses to dump it.
QString pgProgram(const QString &name)
{
    // Each subfolder of /usr/lib/postgresql is taken as a version, sorted by number and tried from
    // the highest down, so 16 comes before 14. Without a match the program is looked up on PATH,
    // and an empty result means it was not found.
    const QDir versions(QStringLiteral("/usr/lib/postgresql"));
    QStringList found = versions.entryList(QDir::Dirs | QDir::NoDotAndDotDot);
    std::sort(found.begin(), found.end(),
              [](const QString &a, const QString &b) { return a.toInt() < b.toInt(); });
    for (auto version = found.crbegin(); version != found.crend(); ++version) {
        const QString program = versions.filePath(*version + QStringLiteral("/bin/") + name);
        if (QFileInfo(program).isExecutable())
            return program;
    }
    return QStandardPaths::findExecutable(name);
}

// Runs a PostgreSQL client program against `database`; the password goes through the environment, never
// the command line that every user of the machine can read.
ServerJobResult runClient(const DatabaseSettings &database, const QString &name, const QStringList &arguments)
{
    const QString program = pgProgram(name);
    if (program.isEmpty())
        return {false, QStringLiteral("找不到 %1（请安装 postgresql-client）").arg(name)};
    QProcess process;
    QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
    // PGHOST, PGPORT and PGDATABASE are always set; user, password and SSL mode are set only when
    // given, so libpq's own defaults apply otherwise.
    environment.insert(QStringLiteral("PGHOST"), database.host);
    environment.insert(QStringLiteral("PGPORT"), QString::number(database.port));
    environment.insert(QStringLiteral("PGDATABASE"), database.name);
    if (!database.user.isEmpty())
        environment.insert(QStringLiteral("PGUSER"), database.user);
    if (!database.password.isEmpty())
        environment.insert(QStringLiteral("PGPASSWORD"), database.password);
    if (!database.sslMode.isEmpty())
        environment.insert(QStringLiteral("PGSSLMODE"), database.sslMode);
    process.setProcessEnvironment(environment);
    // Standard error is kept apart from the output, which for pg_restore --list is the listing the
    // caller reads.
    process.setProcessChannelMode(QProcess::SeparateChannels);
    process.start(program, arguments);
    if (!process.waitForStarted())
        return {false, QStringLiteral("无法启动 %1：%2").arg(program, process.errorString())};
    process.closeWriteChannel();
    // Waits without a time limit; both output channels are buffered until the program ends.
    process.waitForFinished(-1);
    const QString errors = QString::fromLocal8Bit(process.readAllStandardError()).trimmed();
    // A crash or a non-zero exit fails with the program's error output, or with a generic text
    // when it wrote none.
    if (process.exitStatus() != QProcess::NormalExit || process.exitCode() != 0)
        return {false, errors.isEmpty() ? QStringLiteral("%1 失败").arg(name) : errors};
    return {true, QString::fromLocal8Bit(process.readAllStandardOutput())};
}

qint64 databaseSize(TdmData &data)
{
    QSqlQuery query = data.ExecuteText(QStringLiteral("select pg_database_size(current_database())"));
    // 0 when the query gives no row.
    return query.next() ? query.value(0).toLongLong() : 0;
}

// Written in lower case: that is how PostgreSQL stores the names the schema gives without quotes, and
// SQLite matches names in any case.
QString quotedTable(const QString &table)
{
    // Example: customerGroup becomes "customergroup" with the quotes.
    return QLatin1Char('"') + table.toLower() + QLatin1Char('"');
}

} // namespace

QString ServerBackupTargetName(const QString &chosen)
{
    // "site" becomes "site.backup"; "site.BACKUP" is kept as it is.
    return chosen.endsWith(QLatin1String(".backup"), Qt::CaseInsensitive)
               ? chosen
               : chosen + QStringLiteral(".backup");
}

QString ServerBackupProblem(const DatabaseSettings &database, const QString &file)
{
    if (!QFileInfo(file).isFile())
        return QStringLiteral("文件不存在：") + file;
    // pg_restore --list only reads the archive's table of contents; a file it cannot read fails
    // with its error text.
    const ServerJobResult listed =
        runClient(database, QStringLiteral("pg_restore"), {QStringLiteral("--list"), file});
    if (!listed.ok)
        return listed.detail;
    // The listing must hold table data and name smssendlist, a table of this program's schema.
    if (!listed.detail.contains(QLatin1String("TABLE DATA")) ||
        !listed.detail.contains(QLatin1String("smssendlist")))
        return QStringLiteral("这个文件不是本程序数据库的备份：") + file;
    return {};
}

ServerJobResult BackupServerDatabase(const DatabaseSettings &database, const QString &target)
{
    // One number shared by all calls, so two backups to the same target running at once write
    // different part files.
    static std::atomic<int> counter{0};
    const QString temporary = target + QStringLiteral(".part%1").arg(counter++);
    // A part file with the same name, left from an earlier run, is removed first.
    QFile::remove(temporary);
    ServerJobResult result = runClient(database, QStringLiteral("pg_dump"),
                                       {QStringLiteral("--format=custom"), QStringLiteral("--no-owner"),
                                        QStringLiteral("--file"), temporary});
    if (result.ok) {
        // "成功" only for a file that reads back as a backup.
        const QString problem = ServerBackupProblem(database, temporary);
        if (!problem.isEmpty())
            result = {false, problem};
    }
    if (result.ok) {
        // QFile::rename does not overwrite, so an existing target is removed first.
        QFile::remove(target);
        if (!QFile::rename(temporary, target))
            result = {false, QStringLiteral("无法写入 ") + target};
    }
    // Removes the part file after any failure; after a successful rename nothing is left under
    // that name.
    QFile::remove(temporary);
    return result;
}

ServerJobResult RestoreServerDatabase(const DatabaseSettings &database, const QString &backup)
{
    // The file is checked before anything on the server changes.
    if (const QString problem = ServerBackupProblem(database, backup); !problem.isEmpty())
        return {false, problem};
    // --clean with --if-exists drops each object before recreating it, without an error for
    // objects that are absent. --single-transaction with --exit-on-error makes the first error
    // undo the whole restore.
    return runClient(database, QStringLiteral("pg_restore"),
                     {QStringLiteral("--clean"), QStringLiteral("--if-exists"), QStringLiteral("--no-owner"),
                      QStringLiteral("--single-transaction"), QStringLiteral("--exit-on-error"),
                      QStringLiteral("--dbname"), database.name, backup});
}

ServerCompactResult CompactServerDatabase(TdmData &data)
{
    ServerCompactResult result;
    try {
        result.sizeBefore = databaseSize(data);
        // VACUUM (ANALYZE) reclaims space and refreshes planner statistics; the sizes before and
        // after show the change. A nelvo::Error from any step leaves ok false and its text in
        // detail.
        data.ExecuteText(QStringLiteral("VACUUM (ANALYZE)"));
        result.sizeAfter = databaseSize(data);
        result.ok = true;
    } catch (const nelvo::Error &error) {
        result.detail = error.text();
    }
    return result;
}

namespace {

// The rows an empty database gets at its first connection do not count as records.
QString recordsOnServer(TdmData &target)
{
    // Tables are checked in schema order and the first holding a record is named; schemaversion is
    // skipped.
    for (const QString &table : SchemaTables()) {
        if (table == QLatin1String("schemaversion"))
            continue;
        QString sql = QStringLiteral("select count(*) from ") + quotedTable(table);
        // The admin/admin user row and folders with ids up to 3 are not counted, so a database
        // holding only those counts as empty.
        if (table == QLatin1String("user"))
            sql += QStringLiteral(" where not (defaultname = 'admin' and defaultpwd = 'admin')");
        else if (table == QLatin1String("smsfolder"))
            sql += QStringLiteral(" where smsfolderid > 3");
        QSqlQuery count = target.ExecuteText(sql);
        if (count.next() && count.value(0).toLongLong() > 0)
            return table;
    }
    return {};
}

qint64 rowCount(const QSqlDatabase &db, const QString &table)
{
    QSqlQuery count(db);
    // A count that fails to run or returns no row raises the query's error.
    if (!count.exec(QStringLiteral("select count(*) from ") + quotedTable(table)) || !count.next())
        throw nelvo::Error(count.lastError().text());
    return count.value(0).toLongLong();
}

} // namespace

ServerJobResult MigrateToServer(const QString &sqliteFile, const DatabaseSettings &server)
{
    // Refused unless the settings name a PostgreSQL server, as isServer tests.
    if (!server.isServer())
        return {false, QStringLiteral("config.ini 的 [Database] 没有指定数据库服务器（Driver=QPSQL）")};
    const QString sourceName = QStringLiteral("migrate_source");
    ServerJobResult result;
    {
        // Read only, and without the data module, which would bring an older file's schema up to date.
        QSqlDatabase source = QSqlDatabase::addDatabase(QStringLiteral("QSQLITE"), sourceName);
        source.setDatabaseName(sqliteFile);
        source.setConnectOptions(QStringLiteral("QSQLITE_OPEN_READONLY"));
        // target and source both live in this block, so both are gone before removeDatabase runs
        // below.
        TdmData target(server);
        try {
            if (!QFileInfo(sqliteFile).isFile() || !source.open())
                throw nelvo::Error(QStringLiteral("无法打开数据库文件：") + sqliteFile);
            if (!target.IsOpen())
                throw nelvo::Error(target.OpenError());
            // Everything from the emptiness check to the last copied table is one transaction.
            // Leaving by a throw rolls it back, so the server keeps its earlier state.
            DbTransaction transaction(target);
            if (const QString table = recordsOnServer(target); !table.isEmpty())
                throw nelvo::Error(
                    QStringLiteral("服务器上的数据库已有记录（表 %1），没有迁移。请指定一个空数据库。")
                        .arg(table));
            // The initial user and folder rows are deleted, so only the file's rows end up in
            // these tables.
            target.ExecuteText(QStringLiteral("delete from \"user\""));
            target.ExecuteText(QStringLiteral("delete from smsfolder"));
            QStringList copied;
            for (const QString &table : SchemaTables()) {
                // Tables the file lacks are skipped, so an older file copies what it has;
                // schemaversion stays the server's own.
                if (table == QLatin1String("schemaversion") ||
                    !source.tables().contains(table, Qt::CaseInsensitive))
                    continue;
                const QSqlRecord from = source.record(table);
                const QSqlRecord to = target.conData().record(table.toLower());
                QStringList columns;
                QStringList selected;
                // Columns follow the server's table: a column the file lacks is left out of the
                // insert, and a column only the file has is not read.
                for (int i = 0; i < to.count(); ++i) {
                    const QString column = to.fieldName(i);
                    if (from.contains(column)) {
                        columns << column;
                        selected << column;
                    } else if (table == QLatin1String("phrase") && column == QLatin1String("编号")) {
                        // A file from before the phrase library had a key: its rowid is that key.
                        columns << column;
                        selected << QStringLiteral("rowid");
                    }
                }
                QSqlQuery read(source);
                // Forward-only, so rows are read one at a time and none are kept for moving back.
                read.setForwardOnly(true);
                if (!read.exec(QStringLiteral("select %1 from %2")
                                   .arg(selected.join(QLatin1Char(',')), quotedTable(table))))
                    throw nelvo::Error(read.lastError().text());
                QStringList marks;
                for (int i = 0; i < columns.size(); ++i)
                    marks << QStringLiteral("?");
                QStringList quotedColumns;
                for (const QString &column : columns)
                    quotedColumns << QLatin1Char('"') + column.toLower() + QLatin1Char('"');
                QSqlQuery write(target.conData());
                if (!write.prepare(QStringLiteral("insert into %1 (%2) values (%3)")
                                       .arg(quotedTable(table), quotedColumns.join(QLatin1Char(',')),
                                            marks.join(QLatin1Char(',')))))
                    throw nelvo::Error(write.lastError().text());
                while (read.next()) {
                    for (int i = 0; i < columns.size(); ++i)
                        write.bindValue(i, read.value(i));
                    if (!write.exec())
                        throw nelvo::Error(table + QStringLiteral("：") + write.lastError().text());
                }
                // Counts are compared after each table, inside the transaction, so a mismatch
                // undoes the whole migration.
                const qint64 expected = rowCount(source, table);
                const qint64 got = rowCount(target.conData(), table);
                if (expected != got)
                    throw nelvo::Error(QStringLiteral("表 %1 的行数不一致：文件 %2 行，服务器 %3 行")
                                           .arg(table)
                                           .arg(expected)
                                           .arg(got));
                if (to.contains(QStringLiteral("编号")))
                    // The server numbers the next row after the copied ones.
                    target.ExecuteText(QStringLiteral("select setval(pg_get_serial_sequence('%1', '编号'), "
                                                      "coalesce(max(编号), 0) + 1, false) from %1")
                                           .arg(quotedTable(table)));
                copied << QStringLiteral("%1 %2 行").arg(table).arg(got);
            }
            transaction.commit();
            result = {true, copied.join(QStringLiteral("，"))};
        } catch (const nelvo::Error &error) {
            result = {false, error.text()};
        }
        // Closed here, so no query holds the connection when removeDatabase runs.
        source.close();
    }
    // Called after the block, once source is out of scope, because QSqlDatabase::removeDatabase
    // expects no QSqlDatabase object to still use the connection.
    QSqlDatabase::removeDatabase(sourceName);
    return result;
}
