#pragma once

#include <QDateTime>
#include <QString>

class TdmData;
struct TgParams;

// Backup, restore and compact of the local database file. Copies are made with SQLite's online backup
// inside one read transaction, so a copy is a state the database really had even while another connection
// writes; a copy replaces its target by rename only after it checks out.

// The backup target as the backup command completes the chosen name: ".mdb" is appended unless the name
// already ends in it (in any letter case).
QString BackupTargetName(const QString &chosen);

// True when both names reach one file: same spelling, another letter case, "..", a symbolic or a hard link.
bool NamesSameFile(const QString &first, const QString &second);

// The safety copy a restore makes first: the database path, the time as yyyyMMddhhmmss, ".bak".
QString SafetyCopyName(const QString &databaseFile, const QDateTime &when);

// Empty text when the file opens as an SQLite database and passes PRAGMA integrity_check (and, with
// `programTables`, holds the tables of this program); otherwise what is wrong, for a person to read.
QString DatabaseFileProblem(const QString &file, bool programTables);

// Copies the database in `source` to `target` and checks the copy before it replaces `target`. Raises
// nelvo::Error with the reason on failure; `target` is then unchanged.
void BackupDatabaseFile(const QString &source, const QString &target);

struct BackupResult
{
    enum Outcome
    {
        Done,
        TargetIsDatabase,
        Failed
    } outcome = Failed;
    QString target; // the name written (with ".mdb" added when it was missing)
    QString detail; // why it failed
};
BackupResult BackupDatabase(const QString &databaseFile, const QString &chosenTarget);

struct RestoreResult
{
    enum Outcome
    {
        Restored,
        SourceRefused,    // not a database, damaged, or not one of this program
        SafetyCopyFailed, // the database in use could not be copied aside; nothing changed
        ReplaceFailed     // the database in use could not be replaced; nothing changed
    } outcome = SourceRefused;
    QString source;     // the file restored from
    QString safetyCopy; // the safety copy, once made
    QString detail;
};
// Checks `chosenSource`, copies the database in use aside (SafetyCopyName at `when`) and replaces it with
// the source by rename while the connection of `data` is closed; the connection is open again afterwards.
RestoreResult RestoreDatabase(TdmData &data, const QString &chosenSource, const QDateTime &when);

// A restored database may hold groups, phrase types or folders with ids at or above the id counters (a copy
// from another installation, or from later than config.ini's counters); the counters are raised above them
// so that the next new one does not collide. Database errors raise nelvo::Error.
void KeepIdCountersAboveIds(TdmData &data, TgParams &params);

struct CompactResult
{
    bool ok = false;
    qint64 sizeBefore = 0;
    qint64 sizeAfter = 0;
    QString detail; // why it failed: the error of VACUUM or the first findings of the integrity check
};
// VACUUM, then PRAGMA integrity_check, on the database file.
CompactResult CompactDatabase(const QString &databaseFile);
