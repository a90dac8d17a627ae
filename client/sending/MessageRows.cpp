#include "MessageRows.h"

#include "Clock.h"
#include "CommonHelpers.h"
#include "MessageText.h"
#include "NelvoError.h"
#include "uit_DataBase.h"

#include <QSqlError>
#include <QSqlQuery>
#include <QVariant>

const QString kMessageTemplateSql =
    QStringLiteral("SELECT sendlist as 手机号码,sendtext as 短信内容  FROM smssendList   where 1=2");

namespace {

const QString kPendingCondition = QStringLiteral(" where loginid=:pid and sendstatus = 0 and listcount =1 ");

} // namespace

MessageRowCheck CheckMessageRow(int sheetRow, const QString &numberCell, const QString &textCell,
                                const std::array<int32_t, 4> &lengths)
{
    MessageRowCheck check;
    check.number = numberCell.trimmed();
    if (check.number.isEmpty())
        return check;
    check.text = WithCrLf(textCell);
    check.kind = MessageRowCheck::Kind::Rejected;
    const int limit = lengths[size_t(CarrierClass(check.number))];
    if (MessageLength(check.text) > limit) {
        check.reason = QStringLiteral("第%1行短信超出可发送长度，无法导入！").arg(sheetRow);
        return check;
    }
    if (!IsMobileNumber(check.number)) {
        check.reason = QStringLiteral("第%1行短信号码无效,无法导入！").arg(sheetRow);
        return check;
    }
    // A row without text would be refused by the gateway at every press of the send button.
    if (!HasVisibleText(check.text)) {
        check.reason = QStringLiteral("第%1行短信内容为空,无法导入！").arg(sheetRow);
        return check;
    }
    if (ContainsNul(check.text)) {
        check.reason = QStringLiteral("第%1行短信内容含有空字符（NUL），无法导入！").arg(sheetRow);
        return check;
    }
    check.kind = MessageRowCheck::Kind::Accepted;
    return check;
}

QString RowScheduleTimeText(const QDate &date, const QString &hour, const QString &minute)
{
    return date.toString(QStringLiteral("yyyy-MM-dd")) + QLatin1Char(' ') + hour + QLatin1Char(':') + minute +
           QStringLiteral(":00");
}

PendingRowWriter::PendingRowWriter(TdmData &data, const QString &loginId)
    : m_insert(data.conData()), m_loginId(loginId)
{
    if (!data.Open() ||
        !m_insert.prepare(QStringLiteral("insert into smssendlist "
                                         "(loginid,sendlist,sendtext,listcount,sendstatus,smsfolder) "
                                         "values (:pid,:number,:text,1,0,4)")))
        throw nelvo::Error(data.OpenError().isEmpty() ? m_insert.lastError().text() : data.OpenError());
}

qint64 PendingRowWriter::Append(const QString &number, const QString &text)
{
    m_insert.bindValue(QStringLiteral(":pid"), m_loginId);
    m_insert.bindValue(QStringLiteral(":number"), number);
    m_insert.bindValue(QStringLiteral(":text"), text.isNull() ? QStringLiteral("") : text);
    if (!m_insert.exec())
        throw nelvo::Error(m_insert.lastError().text());
    return m_insert.lastInsertId().toLongLong();
}

RecentRowMatcher::RecentRowMatcher(TdmData &data, const QString &loginId)
    : m_query(data.conData()), m_loginId(loginId), m_since(DbDateTime(nelvo::now().addDays(-kRecentRowDays)))
{
    if (!data.Open())
        throw nelvo::Error(data.OpenError());
    // Rows an import adds while it checks are no repeats: only what was there before counts.
    QSqlQuery last(data.conData());
    if (!last.exec(QStringLiteral("select max(编号) from smssendlist")) || !last.next())
        throw nelvo::Error(last.lastError().text());
    m_before = last.value(0).toLongLong();
    // A row filed as in flight by a send that was killed has no time yet: it may have gone just now.
    if (!m_query.prepare(QStringLiteral(
            "select 1 from smssendlist where sendlist=:number and loginid=:pid and listcount=1 and "
            "sendtext=:text and 编号<=:before and "
            "(sendstatus=0 or (sendstatus=2 and sendtime is null) or sendtime>=:since) limit 1")))
        throw nelvo::Error(m_query.lastError().text());
}

bool RecentRowMatcher::Matches(const QString &number, const QString &text)
{
    m_query.bindValue(QStringLiteral(":number"), number);
    m_query.bindValue(QStringLiteral(":pid"), m_loginId);
    m_query.bindValue(QStringLiteral(":text"), text.isNull() ? QStringLiteral("") : text);
    m_query.bindValue(QStringLiteral(":since"), m_since);
    m_query.bindValue(QStringLiteral(":before"), m_before);
    if (!m_query.exec())
        throw nelvo::Error(m_query.lastError().text());
    const bool found = m_query.next();
    m_query.finish();
    return found;
}

QString SheetRowList(const QList<int> &rows)
{
    constexpr int named = 20;
    QStringList numbers;
    for (int i = 0; i < rows.size() && i < named; ++i)
        numbers.append(QString::number(rows.at(i)));
    QString text = QStringLiteral("第") + numbers.join(QStringLiteral("、")) + QStringLiteral("行");
    if (rows.size() > named)
        text += QStringLiteral("等 %1 行").arg(rows.size());
    return text;
}

QList<PendingRow> LoadPendingRows(TdmData &data, const QString &loginId)
{
    QSqlQuery query =
        data.Query(QStringLiteral("select 编号, sendlist, sendtext, smsfolder from smssendlist") +
                       kPendingCondition + QStringLiteral("order by 编号"),
                   {{QStringLiteral(":pid"), loginId}});
    QList<PendingRow> rows;
    while (query.next())
        rows.append({query.value(0).toLongLong(), query.value(1).toString(), query.value(2).toString(),
                     query.value(3).toInt()});
    return rows;
}

QList<PendingRow> LoadUnsentRows(TdmData &data, const QList<qint64> &ids)
{
    QList<PendingRow> rows;
    rows.reserve(ids.size());
    for (const qint64 id : ids) {
        QSqlQuery query = data.Query(
            QStringLiteral("select sendlist, sendtext, smsfolder from smssendlist where 编号=:id and "
                           "sendstatus = 0"),
            {{QStringLiteral(":id"), id}});
        if (query.next())
            rows.append({id, query.value(0).toString(), query.value(1).toString(), query.value(2).toInt()});
    }
    return rows;
}

int DeleteUnsentRows(TdmData &data, const QList<qint64> &ids)
{
    QSqlDatabase db = data.conData();
    if (!data.Open() || !db.transaction())
        throw nelvo::Error(data.OpenError().isEmpty() ? db.lastError().text() : data.OpenError());
    int deleted = 0;
    try {
        for (const qint64 id : ids)
            deleted += data.Query(QStringLiteral("delete from smssendlist where 编号=:id and sendstatus = 0"),
                                  {{QStringLiteral(":id"), id}})
                           .numRowsAffected();
    } catch (const nelvo::Error &) {
        db.rollback();
        throw;
    }
    if (!db.commit()) {
        const QString reason = db.lastError().text();
        db.rollback();
        throw nelvo::Error(reason);
    }
    return deleted;
}
