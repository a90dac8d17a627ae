#pragma once

class TdmData;

// The commands of the menu "数据库" (backup, restore, compact/repair) between their dialogs and the
// maintenance of the database file.
void BackupDatabaseCommand(TdmData &data);
// True when the database was replaced: the program must end so that every window starts from it.
bool RestoreDatabaseCommand(TdmData &data);
void CompactDatabaseCommand(TdmData &data);
