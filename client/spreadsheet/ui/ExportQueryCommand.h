#pragma once

#include <QList>
#include <QString>
#include <QVariant>

#include <utility>

class QSqlQuery;

// A window's export of a query to a workbook: asks for the file in a save dialog titled `dialogTitle`,
// asks before an existing file is overwritten, then writes it as ExportQueryToFile does. False when the
// user cancels the dialog or declines to overwrite; failures raise SpreadsheetError (or nelvo::Error).
bool ExportQueryCommand(const QString &sql, const QString &dialogTitle, QSqlQuery &query,
                        const QString &textColumns = QStringLiteral("C:C"),
                        const QList<std::pair<QString, QVariant>> &params = {});
