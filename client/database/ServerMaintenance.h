#pragma once

#include "DatabaseSettings.h"

#include <QString>

class TdmData;

// The 数据库 menu's work when the records live on a PostgreSQL server: backup with pg_dump's custom format,
// restore with pg_restore, compact with VACUUM (ANALYZE); and the move of a data.mdb onto a server. The
// programs come from the PostgreSQL client (postgresql-client, or the server's own folder).

struct ServerJobResult
{
    bool ok = false;
    QString detail; // why it failed, or what was done
};

// The backup target as the command completes the chosen name: ".backup" is appended unless it is there.
QString ServerBackupTargetName(const QString &chosen);

// pg_dump -Fc of the whole database to `target`, written beside it first and renamed only once
// pg_restore --list reads it back.
ServerJobResult BackupServerDatabase(const DatabaseSettings &database, const QString &target);

// Whether `file` is a backup pg_restore can read; empty when it is, else why not.
QString ServerBackupProblem(const DatabaseSettings &database, const QString &file);

// Replaces every table of the database with the backup's, in one transaction: all of the backup or, when
// anything fails, the records as they were.
ServerJobResult RestoreServerDatabase(const DatabaseSettings &database, const QString &backup);

// VACUUM (ANALYZE); the sizes are the database's before and after.
struct ServerCompactResult
{
    bool ok = false;
    qint64 sizeBefore = 0;
    qint64 sizeAfter = 0;
    QString detail;
};
ServerCompactResult CompactServerDatabase(TdmData &data);

// Copies every table of the SQLite file `sqliteFile` into the server database `server` in one transaction
// and compares the row counts. The file is only read. A server database that holds records already (more
// than the initial rows an empty one gets) is refused. `detail` tells the rows copied per table.
ServerJobResult MigrateToServer(const QString &sqliteFile, const DatabaseSettings &server);
