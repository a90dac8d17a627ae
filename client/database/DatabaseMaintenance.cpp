/*
 * Checks, copies, restores and compacts the local SQLite database file. It talks to SQLite's C
 * interface on connections of its own rather than through the program's Qt connection. Every copy
 * is written into a hidden scratch file made by scratchBeside in the target's folder, filled by
 * copyPages (or by copyBytes for an unreadable database in use), and reaches its target only
 * through renameOver, so a failure leaves the target as it was. Helpers report failure by throwing
 * nelvo::Error; the public functions catch it and return an outcome with a readable detail.
 * RestoreDatabase works in this order: check the source, write the safety copy, fill the scratch,
 * close the connection of data, rename, reopen.
 */
#include "DatabaseMaintenance.h"

#include "BusyIndicator.h"
#include "DataModule.h"
#include "NelvoError.h"
#include "ProgramFolder.h"
#include "TgParams.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QSqlQuery>
#include <QStringList>
#include <QTemporaryFile>

#include <sqlite3.h>
#include <sys/stat.h>

#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <cstring>
#include <memory>

namespace {

// The tables every database of this program has had; a file without them is some other program's.
const char *const kProgramTables[] = {"user",       "customer",    "customergroup", "phrase",
                                      "phrasetype", "smssendlist", "smsfolder",     "chargeHis"};

// Each connection opened here waits up to this long for another connection's lock before a call
// gives up with SQLITE_BUSY.
constexpr int kBusyTimeoutMs = 5000;
// Pages copied per backup step. The source is released between steps, so a smaller number lets
// other writers in more often, and a larger one finishes in fewer steps.
constexpr int kPagesPerStep = 256;

// Lets a Connection close its handle on every way out of a function, exceptions included.
struct ConnectionCloser
{
    void operator()(sqlite3 *db) const { sqlite3_close_v2(db); }
};
using Connection = std::unique_ptr<sqlite3, ConnectionCloser>;

// sqlite3_open_v2 leaves the handle null only when it could not allocate one, hence the fixed text
// for a null db.
QString errorText(sqlite3 *db)
{
    return db ? QString::fromUtf8(sqlite3_errmsg(db)) : QStringLiteral("out of memory");
}

Connection openConnection(const QString &file, int flags)
{
    sqlite3 *raw = nullptr;
    const int rc = sqlite3_open_v2(QFile::encodeName(file).constData(), &raw, flags, nullptr);
    // Wrapped before rc is checked: SQLite hands back a handle even when opening fails, and that
    // handle must still be closed, which the throw below does through the Connection.
    Connection db(raw);
    if (rc != SQLITE_OK)
        throw nelvo::Error(errorText(raw));
    sqlite3_busy_timeout(raw, kBusyTimeoutMs);
    return db;
}

// Runs statements that return no rows. SQLite's own message is freed with sqlite3_free before the
// throw, and the connection's last error stands in when SQLite gave no message.
void execute(sqlite3 *db, const char *sql)
{
    char *message = nullptr;
    if (sqlite3_exec(db, sql, nullptr, nullptr, &message) != SQLITE_OK) {
        const QString text = message ? QString::fromUtf8(message) : errorText(db);
        sqlite3_free(message);
        throw nelvo::Error(text);
    }
}

// The rows of a statement's first column as text.
QStringList firstColumn(sqlite3 *db, const char *sql)
{
    sqlite3_stmt *raw = nullptr;
    if (sqlite3_prepare_v2(db, sql, -1, &raw, nullptr) != SQLITE_OK)
        throw nelvo::Error(errorText(db));
    // Finalized on every way out, also when stepping fails and throws.
    std::unique_ptr<sqlite3_stmt, int (*)(sqlite3_stmt *)> statement(raw, sqlite3_finalize);
    QStringList rows;
    int rc;
    while ((rc = sqlite3_step(raw)) == SQLITE_ROW)
        rows.append(QString::fromUtf8(reinterpret_cast<const char *>(sqlite3_column_text(raw, 0))));
    // Stepping stops at the first result other than a row; only SQLITE_DONE means all rows were
    // read.
    if (rc != SQLITE_DONE)
        throw nelvo::Error(errorText(db));
    return rows;
}

// Empty when the integrity check finds nothing; else its first findings.
QString integrityFindings(sqlite3 *db)
{
    // A clean database yields exactly one row, "ok". Otherwise each row is one finding and only
    // the first three are kept, so five findings give three lines joined by newlines.
    const QStringList findings = firstColumn(db, "PRAGMA integrity_check");
    if (findings == QStringList{QStringLiteral("ok")})
        return {};
    return findings.mid(0, 3).join(QLatin1Char('\n'));
}

bool hasSqliteHeader(const QString &file)
{
    QFile in(file);
    // Reads the first 16 bytes; a file that cannot be opened or is shorter than 16 bytes does not
    // match.
    return in.open(QIODevice::ReadOnly) && in.read(16) == QByteArray("SQLite format 3\0", 16);
}

// A file beside `target` that a finished copy is renamed from, so that the target changes in one step.
std::unique_ptr<QTemporaryFile> scratchBeside(const QString &target)
{
    const QFileInfo info(target);
    // In the target's own folder, so the later rename stays within one file system. For
    // /d/data.mdb the scratch is /d/.data.mdb. followed by six random characters.
    auto scratch = std::make_unique<QTemporaryFile>(info.absolutePath() + QLatin1Char('/') +
                                                    QStringLiteral(".%1.XXXXXX").arg(info.fileName()));
    if (!scratch->open())
        throw nelvo::Error(QStringLiteral("无法在%1中写入文件（%2）")
                               .arg(QDir::toNativeSeparators(info.absolutePath()), scratch->errorString()));
    // Closed again at once: opening only reserved a unique name, and SQLite or QFile later open
    // the file by that name. The QTemporaryFile still removes it when destroyed unless renameOver
    // has run.
    scratch->close();
    return scratch;
}

// Page by page through the backup interface. Between steps the source is free, so another program's writes
// go on; a write from elsewhere makes SQLite start the copy over, and after a second such restart the rest
// is copied under one read transaction, which keeps writers waiting until the copy is complete.
void copyPages(const QString &source, const QString &destination)
{
    Connection from = openConnection(source, SQLITE_OPEN_READONLY);
    // Opened without SQLITE_OPEN_CREATE, so the destination must already exist, as the scratch
    // file does.
    Connection to = openConnection(destination, SQLITE_OPEN_READWRITE);
    sqlite3_backup *backup = sqlite3_backup_init(to.get(), "main", from.get(), "main");
    if (!backup)
        throw nelvo::Error(errorText(to.get()));
    bool holdingSource = false;
    int restarts = 0;
    // -1 until the first step has reported how many pages are left.
    int remaining = -1;
    int busyWaitsMs = 0;
    int rc;
    do {
        rc = sqlite3_backup_step(backup, kPagesPerStep);
        // Busy or locked: wait 20 ms and try the same step again. Continue goes to the loop
        // condition, so all waits together stop at 60000 ms (3000 waits).
        if (rc == SQLITE_BUSY || rc == SQLITE_LOCKED) {
            sqlite3_sleep(20);
            busyWaitsMs += 20;
            continue;
        }
        if (rc != SQLITE_OK)
            break;
        const int left = sqlite3_backup_remaining(backup);
        // More pages left than after the last step means the copy started over, for example 900
        // left and then 1200. A deferred BEGIN takes no lock, so the SELECT is what takes and
        // holds the read lock. If it fails, later restarts try again.
        if (remaining >= 0 && left > remaining && !holdingSource && ++restarts >= 2) {
            if (sqlite3_exec(from.get(), "BEGIN; SELECT count(*) FROM sqlite_master;", nullptr, nullptr,
                             nullptr) == SQLITE_OK)
                holdingSource = true;
        }
        remaining = left;
    } while ((rc == SQLITE_OK || rc == SQLITE_BUSY || rc == SQLITE_LOCKED) && busyWaitsMs < 60000);
    // The backup is finished before COMMIT, so the read transaction ends only after the last page
    // has been read.
    sqlite3_backup_finish(backup);
    if (holdingSource)
        sqlite3_exec(from.get(), "COMMIT", nullptr, nullptr, nullptr);
    // A loop that ended while still busy reports that the database stayed in use; other errors
    // take the destination connection's message.
    if (rc != SQLITE_DONE)
        throw nelvo::Error(rc == SQLITE_BUSY || rc == SQLITE_LOCKED ? QStringLiteral("数据库一直被占用")
                                                                    : errorText(to.get()));
}

void renameOver(QTemporaryFile &scratch, const QString &target)
{
    // On POSIX, std::rename replaces an existing target in one step, while QFile::rename fails
    // when the new name already exists.
    if (std::rename(QFile::encodeName(scratch.fileName()).constData(),
                    QFile::encodeName(target).constData()) != 0)
        throw nelvo::Error(
            QStringLiteral("无法写入%1（%2）")
                .arg(QDir::toNativeSeparators(target), QString::fromLocal8Bit(strerror(errno))));
    // Only after success: until then a throw lets the QTemporaryFile remove the scratch.
    // Afterwards the file lives on under the target's name and must not be removed by its old one.
    scratch.setAutoRemove(false);
}

// A byte copy for a database in use that the backup interface cannot read (its header is spoilt): the
// safety copy must not stand in the way of replacing exactly such a file.
void copyBytes(const QString &source, const QString &destination)
{
    QFile in(source);
    QFile out(destination);
    // The destination is truncated, so a scratch that already exists starts empty.
    if (!in.open(QIODevice::ReadOnly) || !out.open(QIODevice::WriteOnly | QIODevice::Truncate))
        throw nelvo::Error(in.isOpen() ? out.errorString() : in.errorString());
    while (!in.atEnd()) {
        // Reads 1 MiB at a time. An empty chunk without an error only happens at the end, which
        // atEnd then sees.
        const QByteArray chunk = in.read(1 << 20);
        if (chunk.isEmpty() && in.error() != QFileDevice::NoError)
            throw nelvo::Error(in.errorString());
        if (out.write(chunk) != chunk.size())
            throw nelvo::Error(out.errorString());
    }
    // Buffered data is written out here, so a full disk surfaces as an error before the copy is
    // renamed.
    if (!out.flush())
        throw nelvo::Error(out.errorString());
}

QString describe(const QString &file, const QString &reason)
{
    // Joins the path, in native separators, and the reason with a full-width colon.
    return QStringLiteral("%1：%2").arg(QDir::toNativeSeparators(file), reason);
}

} // namespace

QString BackupTargetName(const QString &chosen)
{
    // Examples: "save" becomes "save.mdb", "save.MDB" stays, and "save.mdb.bak" becomes
    // "save.mdb.bak.mdb".
    if (chosen.right(4).toUpper() != QLatin1String(".MDB"))
        return chosen + QStringLiteral(".mdb");
    return chosen;
}

bool NamesSameFile(const QString &first, const QString &second)
{
    const QString a = nelvo::resolvePath(first);
    const QString b = nelvo::resolvePath(second);
    struct stat sa;
    struct stat sb;
    // When both names exist, stat follows symbolic links, and device plus inode identify the file,
    // so links, ".." and other spellings compare equal.
    if (::stat(QFile::encodeName(a).constData(), &sa) == 0 &&
        ::stat(QFile::encodeName(b).constData(), &sb) == 0)
        return sa.st_dev == sb.st_dev && sa.st_ino == sb.st_ino;
    // A name that does not exist yet names the file its folder and name would reach, compared without
    // regard to case as the program treats names everywhere.
    auto reached = [](const QString &path) {
        const QFileInfo info(path);
        // The folder is made canonical when it exists: "/a/b/../x.mdb" with /a/b present becomes
        // "/a/x.mdb". A folder that does not exist falls back to its absolute path.
        const QString folder = QFileInfo(info.absolutePath()).canonicalFilePath();
        return (folder.isEmpty() ? info.absolutePath() : folder) + QLatin1Char('/') + info.fileName();
    };
    return reached(a).compare(reached(b), Qt::CaseInsensitive) == 0;
}

QString SafetyCopyName(const QString &databaseFile, const QDateTime &when)
{
    // For /d/data.mdb the name is /d/data.mdb followed by the fourteen digits of the time and
    // ".bak", so copies made in different seconds get different names.
    return databaseFile + when.toString(QStringLiteral("yyyyMMddhhmmss")) + QStringLiteral(".bak");
}

QString DatabaseFileProblem(const QString &file, bool programTables)
{
    // Checks go from cheap to costly: a regular file (a folder fails), then the header, then a
    // read-only open with a full integrity check.
    if (!QFileInfo(file).isFile())
        return QStringLiteral("文件不存在");
    if (!hasSqliteHeader(file))
        return QStringLiteral("不是短信数据库文件");
    try {
        Connection db = openConnection(file, SQLITE_OPEN_READONLY);
        const QString findings = integrityFindings(db.get());
        if (!findings.isEmpty())
            return QStringLiteral("数据库文件已损坏（%1）").arg(findings);
        if (programTables) {
            const QStringList present =
                firstColumn(db.get(), "SELECT name FROM sqlite_master WHERE type='table'");
            // Table names are compared without regard to case; the first missing table is named.
            for (const char *table : kProgramTables) {
                if (!present.contains(QString::fromLatin1(table), Qt::CaseInsensitive))
                    return QStringLiteral("不是本程序的短信数据库（缺少表 %1）")
                        .arg(QString::fromLatin1(table));
            }
        }
    } catch (const nelvo::Error &error) {
        // Any nelvo::Error from opening or querying is reported as damage, with SQLite's message.
        return QStringLiteral("数据库文件已损坏（%1）").arg(error.text());
    }
    return {};
}

void BackupDatabaseFile(const QString &source, const QString &target)
{
    // If any step below throws, the scratch is destroyed and removed, and target stays untouched.
    std::unique_ptr<QTemporaryFile> scratch = scratchBeside(target);
    copyPages(source, scratch->fileName());
    // The copy is checked read-only on a connection of its own. That connection is closed by reset
    // before the rename, so the file is not held open while it moves.
    Connection copy = openConnection(scratch->fileName(), SQLITE_OPEN_READONLY);
    const QString findings = integrityFindings(copy.get());
    copy.reset();
    if (!findings.isEmpty())
        throw nelvo::Error(QStringLiteral("备份副本未通过完整性检查（%1）").arg(findings));
    renameOver(*scratch, target);
}

BackupResult BackupDatabase(const QString &databaseFile, const QString &chosenTarget)
{
    BackupResult result;
    result.target = BackupTargetName(chosenTarget);
    // Checked on the completed name. Renaming the copy onto the database file itself would replace
    // the database in use, so nothing is copied.
    if (NamesSameFile(databaseFile, result.target)) {
        result.outcome = BackupResult::TargetIsDatabase;
        return result;
    }
    nelvo::BusyScope busy;
    try {
        // A nelvo::Error from any step becomes Failed with its text; the outcome defaults to
        // Failed as well.
        BackupDatabaseFile(databaseFile, result.target);
        result.outcome = BackupResult::Done;
    } catch (const nelvo::Error &error) {
        result.outcome = BackupResult::Failed;
        result.detail = error.text();
    }
    return result;
}

RestoreResult RestoreDatabase(TdmData &data, const QString &chosenSource, const QDateTime &when)
{
    RestoreResult result;
    const QString database = data.DatabaseFile();
    // The name as chosen in the file dialog is the file meant; ".mdb" is only tried when it does not exist.
    result.source = chosenSource;
    // Example: chosen "old" when only "old.mdb" exists uses "old.mdb". When "old" exists it is
    // used even if it is not a database, and the check below then refuses it.
    if (!QFileInfo::exists(result.source) && QFileInfo::exists(BackupTargetName(chosenSource)))
        result.source = BackupTargetName(chosenSource);

    nelvo::BusyScope busy;
    // programTables is true: a restore accepts only a database that holds this program's tables.
    result.detail = DatabaseFileProblem(result.source, true);
    if (!result.detail.isEmpty()) {
        result.outcome = RestoreResult::SourceRefused;
        // detail first holds the bare problem and is then prefixed with the file's path.
        result.detail = describe(result.source, result.detail);
        return result;
    }

    const QString safety = SafetyCopyName(database, when);
    try {
        std::unique_ptr<QTemporaryFile> scratch = scratchBeside(safety);
        try {
            copyPages(database, scratch->fileName());
        } catch (const nelvo::Error &) {
            // Writes the same scratch again from its start, since copyBytes truncates whatever the
            // failed page copy left.
            copyBytes(database, scratch->fileName());
        }
        // The safety copy is complete before anything touches the database; if it fails, the
        // function returns with the database unchanged.
        renameOver(*scratch, safety);
    } catch (const nelvo::Error &error) {
        result.outcome = RestoreResult::SafetyCopyFailed;
        result.detail = describe(safety, error.text());
        return result;
    }
    result.safetyCopy = safety;

    try {
        std::unique_ptr<QTemporaryFile> scratch = scratchBeside(database);
        // The source is copied while the connection is still open, so the connection is closed
        // only for the rename itself.
        copyPages(result.source, scratch->fileName());
        data.Close();
        try {
            renameOver(*scratch, database);
        } catch (const nelvo::Error &) {
            // On a failed rename, the connection is reopened on the unchanged database before the
            // error goes on to ReplaceFailed.
            data.Open();
            throw;
        }
    } catch (const nelvo::Error &error) {
        result.outcome = RestoreResult::ReplaceFailed;
        result.detail = describe(database, error.text());
        return result;
    }
    // Reopened on the replaced file; safetyCopy stays set so the caller can name it.
    data.Open();
    result.outcome = RestoreResult::Restored;
    return result;
}

void KeepIdCountersAboveIds(TdmData &data, TgParams &params)
{
    // Reads the highest id of a table; an empty table gives NULL and leaves the counter alone.
    // With counter 15 and highest id 20 the counter becomes 21; with counter 30 it stays 30.
    auto raise = [&data](int32_t &counter, const QString &sql) {
        QSqlQuery query = data.Query(sql);
        if (query.next() && !query.value(0).isNull())
            counter = std::max<int32_t>(counter, query.value(0).toInt() + 1);
    };
    raise(params.cgroupsequence, QStringLiteral("select max(customergroupID) from customergroup"));
    raise(params.ptypesequence, QStringLiteral("select max(phrasetypeID) from phrasetype"));
    raise(params.psmsfoldersequence, QStringLiteral("select max(smsfolderid) from smsfolder"));
}

CompactResult CompactDatabase(const QString &databaseFile)
{
    CompactResult result;
    // Sizes are read outside the try, so a failed VACUUM still reports both.
    result.sizeBefore = QFileInfo(databaseFile).size();
    nelvo::BusyScope busy;
    try {
        // A file without the SQLite header is refused before it is opened for writing.
        if (!hasSqliteHeader(databaseFile))
            throw nelvo::Error(QStringLiteral("不是短信数据库文件"));
        Connection db = openConnection(databaseFile, SQLITE_OPEN_READWRITE);
        // VACUUM rebuilds the whole file, which is where the size change comes from.
        execute(db.get(), "VACUUM");
        result.detail = integrityFindings(db.get());
        // ok only when VACUUM ran and the integrity check afterwards found nothing.
        result.ok = result.detail.isEmpty();
    } catch (const nelvo::Error &error) {
        result.detail = error.text();
    }
    result.sizeAfter = QFileInfo(databaseFile).size();
    return result;
}
