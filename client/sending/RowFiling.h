#pragma once

#include <QSqlQuery>
#include <QString>

class TdmData;

// The updates that file a spreadsheet row while a send goes on, prepared once for the connection they
// run on: a send of 10,000 rows runs them 10,000 times. Each raises nelvo::Error when the database
// refuses, and when it changed no row: the row is not in the file any more.
class RowFiling
{
public:
    explicit RowFiling(TdmData &data);

    // The row while its request is out: filed as outcome unknown, so that a crash or a kill before the
    // reply is recorded leaves it there rather than pending, to be sent twice.
    void InFlight(qint64 id);
    // The row after a refusal or a request that never reached the gateway: pending again where it was.
    void BackToPending(qint64 id, int folder);
    // The row after the gateway accepted it: folder 2, status 1, the send's time, schedule and sequence.
    void Sent(qint64 id, const QString &when, const QString &scheduleTime, const QString &sequence);
    // The row after a reply that may hide an accepted message: folder 3, status 2 with the time of the
    // send, never sent again on its own.
    void Unknown(qint64 id, const QString &when, const QString &scheduleTime);

private:
    QSqlQuery prepared(const QString &sql);
    static void run(QSqlQuery &query, qint64 id);

    TdmData &m_data;
    QSqlQuery m_inFlight;
    QSqlQuery m_backToPending;
    QSqlQuery m_sent;
    QSqlQuery m_unknown;
};
