#include "ExportQueryCommand.h"

#include "ExportQueryToExcel.h"
#include "Prompts.h"

#include <QFile>

bool ExportQueryCommand(const QString &sql, const QString &dialogTitle, QSqlQuery &query,
                        const QString &textColumns, const QList<std::pair<QString, QVariant>> &params)
{
    const QString path = nelvo::prompts().saveFileName(dialogTitle, ExportFileFilters(), QString());
    if (path.isEmpty())
        return false;
    ExistingFile existing = ExistingFile::Keep;
    if (QFile::exists(path)) {
        if (AskYesNo(path + QStringLiteral("文件已经存在，您要覆盖这个文件吗？")) != mrYes)
            return false;
        existing = ExistingFile::Replace;
    }
    return ExportQueryToFile(path, existing, sql, query, textColumns, params) == ExportOutcome::Written;
}
