#pragma once

#include <QList>
#include <QString>
#include <QVariant>

#include <utility>

class QSqlQuery;

// Writes the result of `sql` to a workbook file the user picks: column names in row 1 of sheet "sheet1",
// one row per record below, `textColumns` (column C unless told) as text so numbers keep their leading zeros,
// widths fitted. The save
// dialog, titled `dialogTitle`, offers .xls first, also .xlsx and .csv; the format follows the chosen
// name's extension. An existing file is deleted only after the user agrees to overwrite it.
// `query` (on the caller's connection) is closed, given `sql`, run, and left open on the result.
// Returns false when the user cancels the dialog or declines to overwrite; failures raise
// SpreadsheetError (or nelvo::Error) and leave no file behind.
// Values that come from a user (a type name, a folder name) go in as `params`, bound by name into `sql`.
bool ExportQueryToExcel(const QString &sql, const QString &dialogTitle, QSqlQuery &query,
                        const QString &textColumns = QStringLiteral("C:C"),
                        const QList<std::pair<QString, QVariant>> &params = {});
