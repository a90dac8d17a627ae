/*
 * Reads one text column row by row. When the Qt driver exposes a SQLite handle, the statement is
 * prepared, bound and stepped through the SQLite C API, and each row's bytes go to the callback as
 * a view. Otherwise QSqlQuery runs it and each value is converted to UTF-8. A failed prepare, exec
 * or step raises nelvo::Error.
 */
#include "TextColumnReader.h"

#include "NelvoError.h"

#include <QSqlDatabase>
#include <QSqlDriver>
#include <QSqlError>
#include <QSqlQuery>
#include <QVariant>

#include <cstring>
#include <sqlite3.h>

namespace {

sqlite3 *sqliteHandle(QSqlDatabase &db)
{
    const QVariant handle = db.driver()->handle();
    // Only a handle whose type is named sqlite3* holds a connection pointer. Any other driver gets
    // nullptr and takes the QSqlQuery path.
    if (!handle.isValid() || std::strcmp(handle.typeName(), "sqlite3*") != 0)
        return nullptr;
    return *static_cast<sqlite3 *const *>(handle.data());
}

} // namespace

void ReadTextColumn(QSqlDatabase &db, const QString &sql, const QString &value,
                    const std::function<void(QByteArrayView utf8)> &row)
{
    sqlite3 *connection = sqliteHandle(db);
    if (!connection) {
        QSqlQuery query(db);
        query.setForwardOnly(true);
        if (!query.prepare(sql))
            throw nelvo::Error(query.lastError().text());
        query.addBindValue(value);
        if (!query.exec())
            throw nelvo::Error(query.lastError().text());
        while (query.next())
            row(query.value(0).toString().toUtf8());
        return;
    }
    const QByteArray text = sql.toUtf8();
    sqlite3_stmt *statement = nullptr;
    if (sqlite3_prepare_v2(connection, text.constData(), int(text.size()), &statement, nullptr) != SQLITE_OK)
        throw nelvo::Error(QString::fromUtf8(sqlite3_errmsg(connection)));
    const QByteArray bound = value.toUtf8();
    // SQLITE_TRANSIENT has SQLite copy the bytes when they are bound.
    sqlite3_bind_text(statement, 1, bound.constData(), int(bound.size()), SQLITE_TRANSIENT);
    int step = SQLITE_ROW;
    while ((step = sqlite3_step(statement)) == SQLITE_ROW) {
        const auto *data = reinterpret_cast<const char *>(sqlite3_column_text(statement, 0));
        const int bytes = sqlite3_column_bytes(statement, 0);
        // A NULL column gives a null pointer, which is passed on as an empty view. The view is
        // valid only until the next step.
        row(QByteArrayView(data, data ? bytes : 0));
    }
    const bool done = step == SQLITE_DONE;
    // The message is read before sqlite3_finalize, so the failed step's error is the one reported.
    const QString error = done ? QString() : QString::fromUtf8(sqlite3_errmsg(connection));
    sqlite3_finalize(statement);
    if (!done)
        throw nelvo::Error(error);
}
