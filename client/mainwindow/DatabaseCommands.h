#pragma once

class TdmData;

// The commands of the menu "数据库" (backup, restore, compact/repair, move to a server) between their
// dialogs and the maintenance of the database file or server.
void BackupDatabaseCommand(TdmData &data);
// True when the database was replaced: the program must end so that every window starts from it.
bool RestoreDatabaseCommand(TdmData &data);
void CompactDatabaseCommand(TdmData &data);
// 迁移到服务器: copies the local data.mdb into the server config.ini names. True when it did: the program
// must end so that every window starts from the copied records.
bool MigrateToServerCommand(TdmData &data);
