#pragma once

#include <QList>
#include <QString>
#include <QStringList>
#include <QVariant>

#include <utility>

class QSqlQuery;

// What to do with a file that is already where the workbook is to go.
enum class ExistingFile
{
    Keep,
    Replace
};

enum class ExportOutcome
{
    Written,
    // The file was there and was to be kept: nothing was run or written.
    FileExists
};

// The name filters a save dialog for an export offers: .xls first, also .xlsx and .csv.
QStringList ExportFileFilters();

// Writes the result of `sql` to the workbook `path`: column names in row 1 of sheet "sheet1", one row per
// record below, `textColumns` (column C unless told) as text so numbers keep their leading zeros, widths
// fitted. The format follows the extension of `path`. An existing file is replaced when `existing` says
// Replace, and only by a whole new file: a failure leaves it as it was. `query` (on the caller's connection)
// is closed, given `sql`, run, and left open on the result. Failures raise SpreadsheetError (or nelvo::Error)
// and leave no new file behind. Values that come from a user (a type name, a folder name) go in as `params`,
// bound by name into `sql`.
ExportOutcome ExportQueryToFile(const QString &path, ExistingFile existing, const QString &sql,
                                QSqlQuery &query, const QString &textColumns = QStringLiteral("C:C"),
                                const QList<std::pair<QString, QVariant>> &params = {});
