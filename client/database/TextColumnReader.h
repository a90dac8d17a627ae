#pragma once

#include <QByteArrayView>
#include <QString>

#include <functional>

class QSqlDatabase;

// Reads the one text column of a statement with one bound text value ("?"), row by row and as UTF-8, for
// lists of a million values (an opt-out list before every send), where a QString per row would cost more
// than the reading.
// On SQLite the rows come straight from the library; any other driver goes through QSqlQuery. Raises
// nelvo::Error with the database's message.
void ReadTextColumn(QSqlDatabase &db, const QString &sql, const QString &value,
                    const std::function<void(QByteArrayView utf8)> &row);
