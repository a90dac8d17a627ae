#include "ExportQueryCommand.h"

#include "ExportQueryToExcel.h"
#include "Prompts.h"

bool ExportQueryCommand(const QString &sql, const QString &dialogTitle, QSqlQuery &query,
                        const QString &textColumns, const QList<std::pair<QString, QVariant>> &params)
{
    // The save dialog has asked before handing back a file that exists: the user chose to replace it.
    const QString path = nelvo::prompts().saveFileName(dialogTitle, ExportFileFilters(), QString());
    if (path.isEmpty())
        return false;
    return ExportQueryToFile(path, ExistingFile::Replace, sql, query, textColumns, params) ==
           ExportOutcome::Written;
}
