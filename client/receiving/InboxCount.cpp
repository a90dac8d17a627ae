/*
 * Counts the unread inbox messages of one account with a single query, and returns -1 when the
 * query fails or yields no row.
 */
#include "InboxCount.h"

#include "DataModule.h"
#include "NelvoError.h"

int UnreadInboxCount(TdmData &data, const QString &loginId)
{
    try {
        QSqlQuery query = data.Query(
            QStringLiteral(
                "select count(*) from smssendlist where loginid=:loginid and smsfolder=1 and read=0"),
            {{QStringLiteral(":loginid"), loginId}});
        return query.next() ? query.value(0).toInt() : -1;
    } catch (const nelvo::Error &) {
        return -1;
    }
}
