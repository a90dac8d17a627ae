/*
 * Checks imported spreadsheet rows, stores them as pending rows of smssendlist, and reads or
 * deletes them for the send window. CheckMessageRow settles a row before anything is written;
 * PendingRowWriter then stores accepted rows with one prepared insert, and RecentRowMatcher loads
 * the account's existing rows once so repeats can be recognised. LoadPendingRows, LoadUnsentRows
 * and DeleteUnsentRows all act only on rows whose sendstatus is still 0, so rows a send has moved
 * off 0 are neither shown nor deleted. Database failures surface as nelvo::Error.
 */
#include "MessageRows.h"

#include "Clock.h"
#include "CommonHelpers.h"
#include "DataModule.h"
#include "MessageText.h"
#include "NelvoError.h"

#include <QSqlError>
#include <QSqlQuery>
#include <QVariant>

// "where 1=2" matches no row, so the statement yields only the two aliased column titles.
const QString kMessageTemplateSql =
    QStringLiteral("SELECT sendlist as 手机号码,sendtext as 短信内容  FROM smssendList   where 1=2");

namespace {

// The spaces on both sides let it sit between the select and the "order by" it is joined with.
const QString kPendingCondition = QStringLiteral(" where loginid=:pid and sendstatus = 0 and listcount =1 ");

} // namespace

MessageRowCheck CheckMessageRow(int sheetRow, const QString &numberCell, const QString &textCell,
                                const std::array<int32_t, 4> &lengths)
{
    MessageRowCheck check;
    check.number = numberCell.trimmed();
    // A blank number leaves the kind at Skipped with no reason, so the row is passed over
    // silently.
    if (check.number.isEmpty())
        return check;
    check.text = WithCrLf(textCell);
    // Rejected is set before the checks so each early return below is a rejection; only passing
    // all four reaches Accepted.
    check.kind = MessageRowCheck::Kind::Rejected;
    const int limit = lengths[size_t(CarrierClass(check.number))];
    // Measured on the CR LF text, so each line break counts as two characters against the carrier
    // limit.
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
    // Hour and minute are inserted as given, not padded: "09" and "30" end the text in "
    // 09:30:00".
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
    // A null QString would bind as SQL NULL; the empty string keeps the text column filled.
    m_insert.bindValue(QStringLiteral(":text"), text.isNull() ? QStringLiteral("") : text);
    if (!m_insert.exec())
        throw nelvo::Error(m_insert.lastError().text());
    return m_insert.lastInsertId().toLongLong();
}

RecentRowMatcher::RecentRowMatcher(TdmData &data, const QString &loginId)
{
    if (!data.Open())
        throw nelvo::Error(data.OpenError());
    // Read once: an import checks every row of a file, and one look-up a row would cost more than the
    // import itself. Rows the import adds meanwhile are no repeats, and are not in this set.
    // A row filed as in flight by a send that was killed has no time yet: it may have gone just now.
    QSqlQuery query(data.conData());
    // Forward-only lets the rows stream once into the set without the driver keeping them for
    // scrolling back.
    query.setForwardOnly(true);
    if (!query.prepare(QStringLiteral(
            "select sendlist, sendtext from smssendlist where loginid=:pid and listcount=1 and "
            "(sendstatus=0 or (sendstatus=2 and sendtime is null) or sendtime>=:since)")))
        throw nelvo::Error(query.lastError().text());
    query.bindValue(QStringLiteral(":pid"), loginId);
    query.bindValue(QStringLiteral(":since"), DbDateTime(nelvo::now().addDays(-kRecentRowDays)));
    if (!query.exec())
        throw nelvo::Error(query.lastError().text());
    while (query.next())
        m_rows.insert(key(query.value(0).toString(), query.value(1).toString()));
}

QString RecentRowMatcher::key(const QString &number, const QString &text)
{
    // The 0x1f separator keeps number and text apart: "1" with "23" and "12" with "3" make
    // different keys.
    return number + QChar(0x1f) + text;
}

bool RecentRowMatcher::Matches(const QString &number, const QString &text) const
{
    return m_rows.contains(key(number, text));
}

QString SheetRowList(const QList<int> &rows)
{
    // At most 20 row numbers are listed; with 25 rows the text names the first 20 and adds the
    // total of 25.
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
    // One query per id keeps the caller's order; an id that is gone or no longer unsent is dropped
    // without a gap.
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
        // Any failed delete undoes the earlier ones, so either all eligible rows go or none.
        db.rollback();
        throw;
    }
    if (!db.commit()) {
        // The commit's reason is taken before rollback, so the error reported is the commit's own.
        const QString reason = db.lastError().text();
        db.rollback();
        throw nelvo::Error(reason);
    }
    return deleted;
}
