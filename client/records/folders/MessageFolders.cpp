/*
 * Runs the folder table's commands and the message commands that act on folders. Each is one
 * statement through TdmData::Query, except moving or deleting a list of messages, which goes
 * through forEachInTransaction so the list changes wholly or not at all. A new folder takes the id
 * its insert returns, and the caller's counter is then kept above that id.
 */
#include "MessageFolders.h"

#include "DataModule.h"
#include "NelvoError.h"
#include "NewIds.h"

#include <QSqlError>
#include <QSqlQuery>

namespace folders {

namespace {

// The first column of the first row as an int, or 0 when the query gives no row.
int countOf(QSqlQuery query)
{
    return query.next() ? query.value(0).toInt() : 0;
}

// Runs `apply` once per id inside one transaction, so a failure part-way leaves every row as it was.
template <typename Apply>
void forEachInTransaction(TdmData &data, const QList<qint64> &ids, const QString &sql, Apply bind)
{
    // An empty list opens no transaction and runs nothing.
    if (ids.isEmpty())
        return;
    QSqlDatabase db = data.conData();
    if (!db.transaction())
        throw nelvo::Error(db.lastError().text());
    QSqlQuery statement(db);
    // The statement is prepared once and only rebound for each id. The loop stops at the first
    // failure, so later ids are never tried.
    bool ok = statement.prepare(sql);
    for (qsizetype i = 0; ok && i < ids.size(); ++i) {
        bind(statement, ids.at(i));
        ok = statement.exec();
    }
    if (ok && db.commit())
        return;
    // A failed prepare or exec leaves its text on the statement. When the statement has no error,
    // the failure came from the connection, as on commit, and the connection holds the text.
    const QString error =
        statement.lastError().isValid() ? statement.lastError().text() : db.lastError().text();
    db.rollback();
    throw nelvo::Error(error);
}

} // namespace

QList<TSMSFolder> ReadFolders(TdmData &data)
{
    // Ordered by id, so the rows keep one fixed order from call to call; the window matches its
    // tree rows to this list by index.
    QSqlQuery query = data.Query(QStringLiteral("select * from smsfolder order by smsfolderid"));
    QList<TSMSFolder> result;
    while (query.next())
        result.append({query.value(QStringLiteral("smsfolderid")).toInt(),
                       query.value(QStringLiteral("smsfoldername")).toString(),
                       query.value(QStringLiteral("smsfoldertype")).toInt()});
    return result;
}

TSMSFolder CreateFolder(TdmData &data, int32_t &counter, const QString &name)
{
    const TSMSFolder folder{
        InsertWithNewId(
            data,
            QStringLiteral("insert into smsfolder (smsfolderid, smsfoldername, smsfoldertype) "
                           "select %1, CAST(:name AS TEXT), 1 from smsfolder returning smsfolderid")
                .arg(NewIdExpression(QStringLiteral("smsfolderid"))),
            {{QStringLiteral(":name"), name}}),
        name, 1};
    // The id comes from the database's insert, not from the counter; the counter is brought up to
    // it afterwards.
    KeepCounterAbove(counter, folder.smsfolderid);
    return folder;
}

void RenameFolder(TdmData &data, int32_t folderId, const QString &name)
{
    data.Query(QStringLiteral("update smsfolder set smsfoldername = :name where smsfolderid = :id"),
               {{QStringLiteral(":name"), name}, {QStringLiteral(":id"), folderId}});
}

int MessageCount(TdmData &data, int32_t folderId)
{
    return countOf(data.Query(QStringLiteral("select count(*) from smssendlist where smsfolder = :id"),
                              {{QStringLiteral(":id"), folderId}}));
}

int AccountMessageCount(TdmData &data, const QString &loginId, int32_t folderId)
{
    return countOf(data.Query(
        QStringLiteral("select count(*) from smssendlist where loginid = :pid and smsfolder = :id"),
        {{QStringLiteral(":pid"), loginId}, {QStringLiteral(":id"), folderId}}));
}

bool DeleteEmptyUserFolder(TdmData &data, int32_t folderId)
{
    // One statement checks and deletes, so a message filed meanwhile cannot be orphaned.
    QSqlQuery removal =
        data.Query(QStringLiteral("delete from smsfolder where smsfolderid = :id and smsfoldertype = 1"
                                  " and not exists (select 1 from smssendlist where smsfolder = :used)"),
                   {{QStringLiteral(":id"), folderId}, {QStringLiteral(":used"), folderId}});
    // This is 1 only when the row existed, was a user folder (type 1) and held no message of any
    // account. If any of these fails, nothing is deleted and the result is 0.
    return removal.numRowsAffected() == 1;
}

int EmptyFolder(TdmData &data, const QString &loginId, int32_t folderId)
{
    QSqlQuery removal =
        data.Query(QStringLiteral("delete from smssendlist where loginid = :pid and smsfolder = :id"),
                   {{QStringLiteral(":pid"), loginId}, {QStringLiteral(":id"), folderId}});
    return removal.numRowsAffected();
}

void MoveMessages(TdmData &data, const QList<qint64> &messageIds, int32_t folderId)
{
    // Every id gets the same folder. An id with no row updates nothing, and that is not an error.
    forEachInTransaction(data, messageIds,
                         QStringLiteral("update smssendlist set smsfolder = :folder where 编号 = :id"),
                         [folderId](QSqlQuery &statement, qint64 id) {
                             statement.bindValue(QStringLiteral(":folder"), folderId);
                             statement.bindValue(QStringLiteral(":id"), id);
                         });
}

void DeleteMessages(TdmData &data, const QList<qint64> &messageIds)
{
    forEachInTransaction(
        data, messageIds, QStringLiteral("delete from smssendlist where 编号 = :id"),
        [](QSqlQuery &statement, qint64 id) { statement.bindValue(QStringLiteral(":id"), id); });
}

void MarkRead(TdmData &data, qint64 messageId)
{
    // An id with no row changes nothing and raises no error.
    data.Query(QStringLiteral("update smssendlist set read = 1 where 编号 = :id"),
               {{QStringLiteral(":id"), messageId}});
}

} // namespace folders
