/*
 * Gives new rows ids read from their own table in the same statement, and tries an insert again
 * when it is refused for a taken key.
 */
#include "NewIds.h"

#include "NelvoError.h"

#include <QSqlError>

#include <algorithm>

QString NewIdExpression(const QString &idColumn)
{
    // max() of an empty table is NULL, so the comparison is not true and the else gives
    // FirstUserId. A highest id of 3 also gives 10; a highest id of 12 gives 13.
    return QStringLiteral("case when max(%1) >= %2 then max(%1) + 1 else %2 end")
        .arg(idColumn)
        .arg(FirstUserId);
}

namespace {

bool isTakenKey(const QSqlError &error)
{
    return error.nativeErrorCode() == QLatin1String("23505"); // PostgreSQL's unique_violation
}

} // namespace

int32_t InsertWithNewId(TdmData &data, const QString &insertReturningId, const QList<SqlParam> &params)
{
    if (!data.Open())
        throw nelvo::Error(data.OpenError());
    QSqlQuery insert(data.conData());
    if (!insert.prepare(insertReturningId))
        throw nelvo::Error(insert.lastError().text());
    // Values are bound again before each try. Only PostgreSQL's unique_violation is tried again,
    // up to 51 runs in all, after which its error is raised.
    for (int attempt = 0;; ++attempt) {
        for (const SqlParam &param : params)
            insert.bindValue(param.first, param.second);
        if (insert.exec())
            break;
        if (!isTakenKey(insert.lastError()) || attempt >= 50)
            throw nelvo::Error(insert.lastError().text());
    }
    if (!insert.next())
        throw nelvo::Error(QStringLiteral("新记录没有得到编号"));
    const int32_t id = insert.value(0).toInt();
    // The statement's own transaction ends when it is finished; until then other writers would wait.
    insert.finish();
    return id;
}

void KeepCounterAbove(int32_t &counter, int32_t id)
{
    // Counter 15 and id 20 give 21; counter 30 stays 30.
    counter = std::max(counter, id + 1);
}
