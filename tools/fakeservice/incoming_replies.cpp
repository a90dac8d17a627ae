/*
 * Builds recvSMS results from the queued raw replies and incoming messages. It also handles the
 * two control endpoints that fill the raw-reply list and set the batch size.
 */
#include "incoming_replies.h"

#include "http_message.h"

QByteArray takeIncoming(Account &account, IncomingPlan &plan)
{
    // A queued raw reply wins, and the message queue is left untouched for this call.
    if (!plan.rawReplies.isEmpty())
        return gatewayUrlEncode(toGbk(plan.rawReplies.takeFirst()));
    const qsizetype count =
        plan.batch > 0 ? qMin<qsizetype>(plan.batch, account.incoming.size()) : account.incoming.size();
    QStringList records;
    for (qsizetype i = 0; i < count; ++i) {
        const IncomingMessage message = account.incoming.takeFirst();
        // Ids come from a counter kept in the account, so they keep rising across calls.
        records << QStringList{QString::number(account.nextIncomingId++),
                               message.from,
                               message.to,
                               QStringLiteral("1"),
                               message.time,
                               message.text}
                       .join(u'|');
    }
    // With nothing queued, the join is empty and so is the encoded result.
    return gatewayUrlEncode(toGbk(records.join(QStringLiteral("#####"))));
}

QJsonObject incomingControl(Account &account, IncomingPlan &plan, const QByteArray &name,
                            const QMap<QByteArray, QByteArray> &query)
{
    if (name == "incoming-raw")
        plan.rawReplies.append(QString::fromUtf8(percentDecode(query.value("reply"))));
    else if (name == "incoming-batch")
        plan.batch = query.value("size").toInt();
    return {{"incoming", int(account.incoming.size())},
            {"rawReplies", int(plan.rawReplies.size())},
            {"batch", plan.batch}};
}
