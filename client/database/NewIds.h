#pragma once

#include "DataModule.h"

#include <QList>

#include <cstdint>

// Groups, phrase types and folders take their ids from the table they go into. The insert itself reads the
// highest id, so reading and writing are one statement: neither a counter left behind by a run that was
// killed nor another desktop sharing the database can hand out an id that is taken. On a server two desktops
// can still read the same highest id at the same moment; the key refuses the second insert, which then
// reads again.

// The ids below this were never handed out to the user's own groups, types and folders (the counters of a
// new installation start here); built-in rows keep them.
constexpr int32_t FirstUserId = 10;

// The new id as a select-list expression over the table the row goes into: one above the highest, at least
// FirstUserId. For "insert into t (id, ...) select <this>, ... from t returning id".
QString NewIdExpression(const QString &idColumn);

// Runs such an insert and returns the id it gave the row. Call it outside a transaction: on PostgreSQL a
// refused insert ends the transaction it is part of, so there would be nothing to try again in.
int32_t InsertWithNewId(TdmData &data, const QString &insertReturningId, const QList<SqlParam> &params);

// The config.ini counters are still written for older clients: they never fall behind an id handed out.
void KeepCounterAbove(int32_t &counter, int32_t id);
