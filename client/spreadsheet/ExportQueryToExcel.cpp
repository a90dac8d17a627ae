/*
 * Runs an export query on the caller's QSqlQuery and writes its result to a spreadsheet file
 * through nelvo::Workbook. It also offers the matching save-dialog filters. The query runs
 * directly when there are no parameters, and is prepared and bound by name otherwise. A failed
 * prepare or run raises SpreadsheetError with the database's text.
 */
#include "ExportQueryToExcel.h"

#include "SpreadsheetError.h"
#include "Workbook.h"

#include <QFile>
#include <QSqlError>
#include <QSqlQuery>

QStringList ExportFileFilters()
{
    return {QStringLiteral("Excel 文件 (*.xls)"), QStringLiteral("Excel 2007 文件 (*.xlsx)"),
            QStringLiteral("CSV 文件 (*.csv)")};
}

ExportOutcome ExportQueryToFile(const QString &path, ExistingFile existing, const QString &sql,
                                QSqlQuery &query, const QString &textColumns,
                                const QList<std::pair<QString, QVariant>> &params)
{
    // A file to be replaced stays until the new one is whole: every writer writes beside it and renames.
    if (existing == ExistingFile::Keep && QFile::exists(path))
        return ExportOutcome::FileExists;

    // Releases any earlier result so the query can take the new statement.
    query.finish();
    bool ran = false;
    if (params.isEmpty()) {
        ran = query.exec(sql);
    } else if (query.prepare(sql)) {
        for (const auto &[name, value] : params)
            query.bindValue(name, value);
        ran = query.exec();
    }
    if (!ran)
        throw nelvo::SpreadsheetError(QStringLiteral("查询数据失败：%1").arg(query.lastError().text()));

    nelvo::Workbook workbook;
    nelvo::Worksheet &sheet = workbook.sheet(1);
    // The text format is set on the columns before the data is placed into them.
    sheet.setColumnFormat(textColumns, QStringLiteral("@"));
    sheet.placeQueryResult(query, QStringLiteral("A1"));
    workbook.saveAs(path);
    return ExportOutcome::Written;
}
