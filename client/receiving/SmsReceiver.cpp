#include "SmsReceiver.h"

#include "BusyIndicator.h"
#include "Clock.h"
#include "DataModule.h"
#include "LogMgr.h"
#include "NelvoError.h"
#include "OptOutList.h"
#include "OptOutWords.h"
#include "ReceivedReply.h"

#include <QSqlDatabase>
#include <QSqlError>
#include <QSqlQuery>
#include <QVariant>

#include <algorithm>

namespace {

const QString logModule = QStringLiteral("RecvSMS");

class RunGuard
{
public:
    explicit RunGuard(bool &flag) : m_flag(flag) { m_flag = true; }
    ~RunGuard() { m_flag = false; }
    RunGuard(const RunGuard &) = delete;
    RunGuard &operator=(const RunGuard &) = delete;

private:
    bool &m_flag;
};

} // namespace

TSmsReceiver::TSmsReceiver(TdmData &data, TLogMgr *log, const QString &loginId, Fetch fetch,
                           StatusPanel status, ProcessEvents processEvents)
    : m_data(data), m_log(log), m_loginId(loginId), m_fetch(std::move(fetch)), m_status(std::move(status)),
      m_processEvents(std::move(processEvents))
{
}

// The interface writes dates one way, as the clock in the status bar does, whatever the desktop's locale.
QString TSmsReceiver::StatusDate()
{
    return nelvo::now().date().toString(QStringLiteral("yyyy-MM-dd"));
}

QString TSmsReceiver::StatusDateTime()
{
    return nelvo::now().toString(QStringLiteral("yyyy-MM-dd hh:mm:ss"));
}

int TSmsReceiver::Receive(int start)
{
    if (m_running)
        return start;
    RunGuard running(m_running);
    m_status(QStringLiteral("正在接收短信..."));
    {
        nelvo::BusyScope busy;
        if (m_processEvents)
            m_processEvents();
    }

    m_heldBack = false;
    m_lastFiled.clear();
    int count = start;
    ReceivedReply::Kind outcome = ReceivedReply::Kind::Nothing;
    // Messages already handed out come before new ones, and while they cannot be stored the service keeps
    // the rest: a reply fetched now would only join them outside the database.
    const bool fetching = storeWaiting(count) != Stored::Retry;
    if (!fetching)
        outcome = ReceivedReply::Kind::Failure;
    for (int round = 0; fetching && round < MaxRounds; ++round) {
        nelvo::BusyScope busy;
        if (!m_spool.Reserve()) {
            log(QStringLiteral("Error--") + m_spool.Error());
            holdBack(QStringLiteral("无法暂存接收的短信（") + m_spool.Error() +
                     QStringLiteral("），暂停接收，请腾出磁盘空间"));
            outcome = ReceivedReply::Kind::Failure;
            break;
        }
        ReplySpool::Entry entry{{}, m_loginId, nelvo::now(), m_fetch()};
        if (!ReplyMayHoldMessages(entry.reply)) {
            outcome = ParseReceivedReply(entry.reply).kind;
            if (outcome != ReceivedReply::Kind::Nothing)
                log(QStringLiteral("Error--reply without a message: ") + entry.reply);
            break;
        }
        if (!m_spool.Keep(entry))
            log(QStringLiteral("Error--reply not kept on the disk: ") + m_spool.Error());
        const Taken taken = take(entry);
        count += taken.stored;
        outcome = taken.result == Stored::Ok ? taken.kind : ReceivedReply::Kind::Failure;
        if (taken.result == Stored::Retry) {
            if (entry.file.isEmpty())
                m_unkept.append(entry);
            holdBack(entry.file.isEmpty() ? unkeptText() : waitingText());
            break;
        }
        if (outcome != ReceivedReply::Kind::Messages || taken.records % 10 != 0)
            break;
    }
    // The error lasts until a run has every reply handed out in the database and room made for the next.
    if (!m_heldBack)
        m_lastingError.clear();

    // Messages stored earlier in the run are reported even when a later round failed: they are in the inbox.
    if (count > start)
        m_status(StatusDate() + QStringLiteral("接收到短信") + QString::number(count) + QStringLiteral("条"));
    else if (outcome == ReceivedReply::Kind::Nothing)
        m_status(StatusDateTime() + QStringLiteral("接收到短信") + QString::number(start) +
                 QStringLiteral("条"));
    else if (outcome == ReceivedReply::Kind::NetworkFailure)
        m_status(StatusDateTime() + QStringLiteral("无法连接到网络！"));
    else
        m_status(StatusDateTime() + QStringLiteral("接收短信失败！"));
    return count;
}

QString TSmsReceiver::waitingText() const
{
    return QStringLiteral("接收到的短信未能存入数据库（%1），已暂存，将自动重试；在此之前暂停接收")
        .arg(m_storeError);
}

QString TSmsReceiver::unkeptText() const
{
    return QStringLiteral(
               "接收到的短信未能存入数据库（%1），也无法暂存到磁盘，请勿退出程序；在此之前暂停接收")
        .arg(m_storeError);
}

void TSmsReceiver::holdBack(const QString &reason)
{
    m_heldBack = true;
    m_lastingError = reason;
}

TSmsReceiver::Stored TSmsReceiver::storeWaiting(int &count)
{
    QList<ReplySpool::Entry> waiting = m_spool.Waiting();
    if (!m_spool.Error().isEmpty())
        log(QStringLiteral("Error--") + m_spool.Error());
    // Replies that could not be written to the disk when they came get another chance to be kept.
    for (ReplySpool::Entry &entry : m_unkept) {
        if (m_spool.Keep(entry))
            log(QStringLiteral("Kept at last: ") + entry.file);
        waiting.append(entry);
    }
    m_unkept.clear();
    std::stable_sort(
        waiting.begin(), waiting.end(),
        [](const ReplySpool::Entry &a, const ReplySpool::Entry &b) { return a.fetched < b.fetched; });

    Stored result = Stored::Ok;
    for (const ReplySpool::Entry &entry : std::as_const(waiting)) {
        if (result != Stored::Retry) {
            const Taken taken = take(entry);
            count += taken.stored;
            if (taken.result == Stored::Retry)
                result = Stored::Retry;
        }
        if (result == Stored::Retry && entry.file.isEmpty())
            m_unkept.append(entry);
    }
    if (result == Stored::Retry)
        holdBack(m_unkept.isEmpty() ? waitingText() : unkeptText());
    return result;
}

TSmsReceiver::Taken TSmsReceiver::take(const ReplySpool::Entry &entry)
{
    Taken taken;
    const ReceivedReply reply = ParseReceivedReply(entry.reply);
    taken.kind = reply.kind;
    taken.records = reply.recordCount;
    if (reply.kind != ReceivedReply::Kind::Messages) {
        log(QStringLiteral("Error--reply without a message: ") + entry.reply);
    } else {
        for (const QString &record : reply.malformed)
            log(QStringLiteral("Error--record without six fields skipped: ") + record);
        taken.result = store(reply, entry, taken.stored);
    }
    if (taken.result == Stored::Retry) {
        log(QStringLiteral("Error--reply not stored, kept in ") +
            (entry.file.isEmpty() ? QStringLiteral("memory") : entry.file) + QStringLiteral(": ") +
            entry.reply);
    } else if (taken.result == Stored::Refused) {
        const QString aside = m_spool.SetAside(entry);
        log(QStringLiteral("Error--reply refused by the database") +
            (aside.isEmpty() ? QString() : QStringLiteral(", set aside in ") + aside) + QStringLiteral(": ") +
            entry.reply);
    } else if (!m_spool.Remove(entry)) {
        // Its rows are in: storing the file again at the next start would file them twice.
        log(QStringLiteral("Error--") + m_spool.Error());
        m_spool.SetAside(entry);
    }
    return taken;
}

namespace {

int sqliteCode(const QSqlError &error)
{
    bool numeric = false;
    const int code = error.nativeErrorCode().toInt(&numeric);
    // Extended codes carry the primary code in their low byte.
    return numeric ? code & 0xff : -1;
}

// What no later attempt changes: the rows themselves are refused.
bool refusedForGood(const QSqlError &error)
{
    const int code = sqliteCode(error);
    return code == 18 /* TOOBIG */ || code == 19 /* CONSTRAINT */ || code == 20 /* MISMATCH */ ||
           code == 25 /* RANGE */;
}

QString reasonOf(const QSqlError &error)
{
    const int code = sqliteCode(error);
    if (code == 5 /* BUSY */ || code == 6 /* LOCKED */)
        return QStringLiteral("数据库被其他程序占用");
    if (code == 13 /* FULL */)
        return QStringLiteral("磁盘已满");
    return error.databaseText().isEmpty() ? error.text() : error.databaseText();
}

} // namespace

TSmsReceiver::Stored TSmsReceiver::store(const ReceivedReply &reply, const ReplySpool::Entry &entry,
                                         int &stored)
{
    stored = 0;
    if (!m_data.Open()) {
        m_storeError = m_data.OpenError();
        log(QStringLiteral("Error--") + m_storeError);
        return Stored::Retry;
    }
    // A sender whose answer is an opt-out word goes on the account's list in the same transaction as the
    // answer itself: one is never kept without the other.
    const QStringList optOutWords = StoredOptOutWords();
    OptOutList optOut(m_data, entry.loginId);
    QSqlDatabase db = m_data.conData();
    if (!db.transaction()) {
        m_storeError = reasonOf(db.lastError());
        log(QStringLiteral("Error--") + db.lastError().text());
        return Stored::Retry;
    }
    QSqlQuery insert(db);
    bool ok = insert.prepare(QStringLiteral(
        "insert into smssendlist "
        "(loginid,sendlist,sendtext,sendtime,schetime,listcount,committime,sequence,smsfolder,smstype)\n"
        "values(:Ploginid,:Psendlist,:Psendtext,:Psendtime,:Pschetime,:plistcount,:pcommittime,:psequence,1,"
        "'接收') on conflict do nothing returning 编号"));
    // Received when the service handed it out, however much later it could be stored.
    const QString receivedAt = DbDateTime(entry.fetched);
    QList<FiledMessage> filed;
    for (const ReceivedMessage &message : reply.messages) {
        if (!ok)
            break;
        insert.bindValue(QStringLiteral(":Ploginid"), entry.loginId);
        insert.bindValue(QStringLiteral(":Psendlist"), message.sender);
        insert.bindValue(QStringLiteral(":Psendtext"), message.text);
        insert.bindValue(QStringLiteral(":Psendtime"), receivedAt);
        insert.bindValue(QStringLiteral(":Pschetime"), QStringLiteral(""));
        insert.bindValue(QStringLiteral(":plistcount"), 1);
        insert.bindValue(QStringLiteral(":pcommittime"), ServiceTimeForDb(message.time));
        // The service's number of the message: with the sender and the time it makes the message's key, so
        // that a message that comes twice (to two desktops at once, or again after a crash) is one row.
        insert.bindValue(QStringLiteral(":psequence"), message.id);
        ok = insert.exec();
        const bool added = ok && insert.next();
        if (added)
            filed.append({insert.value(0).toLongLong(), message.sender, message.text});
        insert.finish();
        if (added && IsOptOutAnswer(message.text, optOutWords)) {
            try {
                if (optOut.Add(message.sender, message.text))
                    log(QStringLiteral("Opted out: ") + message.sender);
            } catch (const nelvo::Error &error) {
                log(QStringLiteral("Error--") + error.text());
                ok = false;
            }
        }
    }
    if (ok && db.commit()) {
        stored = int(filed.size());
        m_lastFiled += filed;
        return Stored::Ok;
    }
    const QSqlError error = !ok && insert.lastError().isValid() ? insert.lastError() : db.lastError();
    log(QStringLiteral("Error--") + error.text());
    db.rollback();
    m_storeError = reasonOf(error);
    return refusedForGood(error) ? Stored::Refused : Stored::Retry;
}

void TSmsReceiver::log(const QString &text)
{
    if (m_log)
        m_log->Write(8, logModule, text);
}
