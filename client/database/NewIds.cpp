#include "NewIds.h"

#include "NelvoError.h"

#include <algorithm>

QString NewIdExpression(const QString &idColumn)
{
    return QStringLiteral("case when max(%1) >= %2 then max(%1) + 1 else %2 end")
        .arg(idColumn)
        .arg(FirstUserId);
}

int32_t InsertWithNewId(TdmData &data, const QString &insertReturningId, const QList<SqlParam> &params)
{
    QSqlQuery insert = data.Query(insertReturningId, params);
    if (!insert.next())
        throw nelvo::Error(QStringLiteral("新记录没有得到编号"));
    const int32_t id = insert.value(0).toInt();
    // The statement's own transaction ends when it is finished; until then other writers would wait.
    insert.finish();
    return id;
}

void KeepCounterAbove(int32_t &counter, int32_t id)
{
    counter = std::max(counter, id + 1);
}
