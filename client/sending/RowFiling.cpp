#include "RowFiling.h"

#include "DataModule.h"
#include "NelvoError.h"

#include <QSqlError>
#include <QVariant>

namespace {

QString orEmpty(const QString &text)
{
    return text.isNull() ? QStringLiteral("") : text;
}

} // namespace

RowFiling::RowFiling(TdmData &data)
    : m_data(data),
      m_inFlight(prepared(QStringLiteral("update smssendlist set sendstatus=2, smsfolder=3 where 编号=?"))),
      m_backToPending(
          prepared(QStringLiteral("update smssendlist set sendstatus=0, smsfolder=? where 编号=?"))),
      m_sent(prepared(QStringLiteral("update smssendlist set sendstatus=1, smsfolder=2, sendtime=?, "
                                     "committime=?, schetime=?, sequence=? where 编号=?"))),
      m_unknown(prepared(QStringLiteral("update smssendlist set sendstatus=2, smsfolder=3, sendtime=?, "
                                        "schetime=?, sequence='' where 编号=?")))
{
}

QSqlQuery RowFiling::prepared(const QString &sql)
{
    if (!m_data.Open())
        throw nelvo::Error(m_data.OpenError());
    QSqlQuery query(m_data.conData());
    if (!query.prepare(sql))
        throw nelvo::Error(query.lastError().text());
    return query;
}

void RowFiling::run(QSqlQuery &query, qint64 id)
{
    const bool done = query.exec();
    const QString reason = done ? QString() : query.lastError().text();
    const int changed = done ? query.numRowsAffected() : 0;
    // Let go of the statement at once: a statement left open keeps its read lock on the file.
    query.finish();
    if (!done)
        throw nelvo::Error(reason);
    // The row is gone from the file being written (a backup restored over it, the row deleted): a record
    // that lands nowhere must stop the send rather than let it count as done.
    if (changed != 1)
        throw nelvo::Error(
            QStringLiteral("要记录的短信（编号 %1）已不在数据库中，数据库文件可能已被替换").arg(id));
}

void RowFiling::InFlight(qint64 id)
{
    m_inFlight.bindValue(0, id);
    run(m_inFlight, id);
}

void RowFiling::BackToPending(qint64 id, int folder)
{
    m_backToPending.bindValue(0, folder);
    m_backToPending.bindValue(1, id);
    run(m_backToPending, id);
}

void RowFiling::Sent(qint64 id, const QString &when, const QString &scheduleTime, const QString &sequence)
{
    m_sent.bindValue(0, when);
    m_sent.bindValue(1, when);
    m_sent.bindValue(2, orEmpty(scheduleTime));
    m_sent.bindValue(3, sequence);
    m_sent.bindValue(4, id);
    run(m_sent, id);
}

void RowFiling::Unknown(qint64 id, const QString &when, const QString &scheduleTime)
{
    m_unknown.bindValue(0, when);
    m_unknown.bindValue(1, orEmpty(scheduleTime));
    m_unknown.bindValue(2, id);
    run(m_unknown, id);
}
