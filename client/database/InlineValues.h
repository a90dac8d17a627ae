#pragma once

#include <QString>
#include <QVariantMap>

class QSqlDatabase;

// `statement` with each named placeholder (":name", a key of `values` without the colon) replaced by its
// value as the connection's driver quotes it. For a statement whose rows must stream: PostgreSQL runs a
// prepared statement to its end before it sends the first row.
QString InlineValues(const QSqlDatabase &db, const QString &statement, const QVariantMap &values);
