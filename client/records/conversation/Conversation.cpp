/*
 * Gathers one account's messages with one phone number from smssendlist into a single list ordered
 * oldest first and capped at MaxMessages. Read first looks up the contact name. It then reads the
 * rows whose sendlist equals any stored form of the number, and after that the newest multi-number
 * sends, keeping only those whose send-list file names the number according to the shared
 * SendListIndex. Both sets are merged, sorted by earlier, and cut to the newest MaxMessages, with
 * flags recording what was left out.
 */
#include "Conversation.h"

#include "DataModule.h"
#include "OptOutList.h"
#include "SendListIndex.h"

#include <algorithm>

namespace {

// The time a message belongs at: when the service took it (or, for a received one, when the sender sent
// it); a failed send has only the time it was tried.
const QString kTime = QStringLiteral("coalesce(committime, sendtime)");
// entryOf reads columns by position 0 to 5, and the group-send loop reads sendlist at position 6,
// so the column order here is fixed.
const QString kColumns = QStringLiteral(
    "select 编号, smstype, sendstatus, coalesce(committime, sendtime), sendtext, smsfolder, sendlist "
    "from smssendlist ");
// Rows without any time go to the earliest end on both stores (PostgreSQL would put nulls first when
// sorting backwards).
const QString kNewestFirst =
    QStringLiteral(" order by case when %1 is null then 1 else 0 end, %1 desc, 编号 desc").arg(kTime);
// The null test is needed because in SQL a null smsfolder compared with <> 4 is not true, so the
// row would otherwise be dropped.
const QString kNotWaiting = QStringLiteral(" and (smsfolder is null or smsfolder <> 4)");

ConversationEntry entryOf(const QSqlQuery &q)
{
    ConversationEntry entry;
    entry.id = q.value(0).toLongLong();
    // A received row is recognised by smstype alone. For sent rows, any sendstatus other than 1 or
    // 2 counts as Failed.
    if (q.value(1).toString() == QStringLiteral("接收"))
        entry.outcome = MessageOutcome::Received;
    else if (q.value(2).toInt() == 1)
        entry.outcome = MessageOutcome::Accepted;
    else if (q.value(2).toInt() == 2)
        entry.outcome = MessageOutcome::Unknown;
    else
        entry.outcome = MessageOutcome::Failed;
    entry.time = q.value(3).toString();
    entry.text = q.value(4).toString();
    entry.folderId = q.value(5).toInt();
    return entry;
}

// Times are compared as strings, which orders correctly because the stored form yyyy-MM-dd
// hh:mm:ss is fixed-width with the largest unit first; equal times fall back to the key.
bool earlier(const ConversationEntry &a, const ConversationEntry &b)
{
    // Timeless rows first, as the statements order them.
    if (a.time.isEmpty() != b.time.isEmpty())
        return a.time.isEmpty();
    if (a.time != b.time)
        return a.time < b.time;
    return a.id < b.id;
}

} // namespace

// Received falls through to the empty string, which the status role shows as no status.
QString OutcomeText(MessageOutcome outcome)
{
    switch (outcome) {
    case MessageOutcome::Accepted:
        return QStringLiteral("已提交");
    case MessageOutcome::Failed:
        return QStringLiteral("失败");
    case MessageOutcome::Unknown:
        return QStringLiteral("结果未知");
    case MessageOutcome::Received:
        break;
    }
    return {};
}

QStringList Conversation::StoredForms(const QString &number)
{
    const QString kept = OptOutList::Normalise(number);
    // For a kept form K the list is K, +86K, 0086K, 86K and the trimmed input. removeDuplicates
    // drops the input when it already equals one of these.
    QStringList forms{kept, QStringLiteral("+86") + kept, QStringLiteral("0086") + kept,
                      QStringLiteral("86") + kept, number.trimmed()};
    forms.removeDuplicates();
    return forms;
}

ConversationData Conversation::Read(TdmData &data, const QString &loginId, const QString &number)
{
    ConversationData result;
    result.number = OptOutList::Normalise(number);
    const QStringList forms = StoredForms(number);
    // :l comes first and the number forms follow as :n0, :n1, and so on, so the contact query can
    // drop :l by taking everything after the first entry.
    QList<SqlParam> params{{QStringLiteral(":l"), loginId}};
    QStringList names;
    for (int i = 0; i < forms.size(); ++i) {
        names.append(QStringLiteral(":n%1").arg(i));
        params.append({names.constLast(), forms.at(i)});
    }
    // With five forms this gives " in (:n0,:n1,:n2,:n3,:n4)".
    const QString numberIn = QStringLiteral(" in (%1)").arg(names.join(QLatin1Char(',')));

    QList<SqlParam> contactParams = params.mid(1);
    QSqlQuery contact = data.Query(QStringLiteral("select name from customer where mobile") + numberIn +
                                       QStringLiteral(" order by 编号 limit 1"),
                                   contactParams);
    if (contact.next())
        result.contactName = contact.value(0).toString();

    QList<ConversationEntry> entries;
    // One row past MaxMessages is fetched only to learn that more exist. Because the order is
    // newest first, the extra row removed below is the oldest.
    QSqlQuery own =
        data.Query(kColumns + QStringLiteral("where loginid = :l and sendlist") + numberIn + kNotWaiting +
                       kNewestFirst + QStringLiteral(" limit %1").arg(MaxMessages + 1),
                   params);
    while (own.next())
        entries.append(entryOf(own));
    if (entries.size() > MaxMessages) {
        result.earlierLeftOut = true;
        entries.removeLast();
    }

    // "listcount > 1" as written here lets both stores use the index of multi-number sends.
    QSqlQuery groups =
        data.Query(kColumns + QStringLiteral("where loginid = :l and listcount > 1") + kNotWaiting +
                       QStringLiteral(" order by sendtime desc, 编号 desc limit %1").arg(MaxGroupSends + 1),
                   {{QStringLiteral(":l"), loginId}});
    QList<std::pair<ConversationEntry, QString>> sends;
    while (groups.next()) {
        if (sends.size() == MaxGroupSends) {
            result.olderGroupSendsNotSearched = true;
            break;
        }
        sends.append({entryOf(groups), groups.value(6).toString()});
    }
    // The group query is released before SendListIndex starts reading files for every collected
    // send.
    groups.finish();
    SendListIndex &index = SendListIndex::Shared();
    for (auto &[entry, file] : sends) {
        // The number is checked in its normalised form, the same form SendListIndex compares file
        // lines in.
        if (!index.Lists(file, result.number))
            continue;
        entry.groupSend = true;
        entries.append(entry);
    }

    std::sort(entries.begin(), entries.end(), earlier);
    if (entries.size() > MaxMessages) {
        result.earlierLeftOut = true;
        // The oldest entries are cut from the front: for example, 1000 own rows plus 50 matching
        // group sends leaves the newest 1000 after 50 are erased.
        entries.erase(entries.begin(), entries.end() - MaxMessages);
    }
    result.entries = entries;
    return result;
}
