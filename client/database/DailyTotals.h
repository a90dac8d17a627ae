#pragma once

#include <QSqlDatabase>
#include <QStringList>

// Per-day totals of smssendlist, per account, kept by the database itself: triggers of the store add and take
// away each row as it is written, changed or deleted, whoever does it (the sends, the receive run, folder
// moves, deletes, an older client sharing a server). The statistics read a few hundred of these rows instead
// of a year of messages. One row per (loginid, sendday, kind, carrier, textlen):
//   loginid  the account in lower case (the statistics ask for lower(account));
//   sendday  the first ten characters of sendtime, "yyyy-MM-dd";
//   kind     0 failed, 1 accepted, 2 outcome unknown (the sendstatus of a sent row), 3 received;
//   carrier  the carrier class of a row's one number (0 Unicom, 1 Mobile, 2 Telecom, 3 PHS, as CarrierClass),
//            4 for a row of several numbers (their file), 0 for received rows;
//   textlen  the length of the row's text in characters (0 for received rows), so that the parts can be
//            counted against the lengths of the day the statistics are asked for;
//   numbers  the sum of listcount; rowcount the rows.
// Counted are rows with a sendtime that are received (smstype '接收'), or sent with sendstatus 0, 1 or 2
// outside folder 4 (spreadsheet rows waiting to be sent are not sent).

// The table, its key, the triggers of the store of `db`, and a rebuild of the totals from the rows already
// there; run with the schema in its transaction (a database of an older version gets its totals at once).
QStringList DailyTotalStatements(const QSqlDatabase &db);
