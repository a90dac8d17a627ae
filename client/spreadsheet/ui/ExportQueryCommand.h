#pragma once

#include <QList>
#include <QString>
#include <QVariant>

#include <utility>

class QSqlQuery;

// A window's export of a query to a workbook: asks for the file in a save dialog titled `dialogTitle`
// (which itself asks before an existing file is chosen), then writes it as ExportQueryToFile does,
// replacing an existing file only once the new one is whole. False when the user cancels the dialog;
// failures raise SpreadsheetError (or nelvo::Error) and leave an existing file as it was.
bool ExportQueryCommand(const QString &sql, const QString &dialogTitle, QSqlQuery &query,
                        const QString &textColumns = QStringLiteral("C:C"),
                        const QList<std::pair<QString, QVariant>> &params = {});
