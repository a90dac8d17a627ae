/*
 * Runs a receive cycle. Receive calls the fetch function up to MaxRounds times and parses each
 * reply with ParseReceivedReply. It hands each batch to store, which inserts it in one
 * transaction, and finally writes one status text for the whole run. A round with a multiple of
 * ten records asks again, and any other count ends the run. m_running is held by a RunGuard for
 * the length of Receive, so a call made while events are being processed returns at once. Errors
 * go to the log manager under the RecvSMS module when one was given.
 */
#include "SmsReceiver.h"

#include "BusyIndicator.h"
#include "Clock.h"
#include "LogMgr.h"
#include "ReceivedReply.h"
#include "TgParams.h"
#include "uit_DataBase.h"

#include <QLocale>
#include <QSqlError>
#include <QSqlQuery>
#include <QVariant>

namespace {

const QString logModule = QStringLiteral("RecvSMS");

// The locale's long time format names the time zone, which the status panel has no room for.
QString longTimeWithoutZone(const QTime &time)
{
    // E.g. a format "HH:mm:ss t" loses its 't' and is trimmed to "HH:mm:ss".
    QString format = QLocale::system().timeFormat(QLocale::LongFormat);
    format.remove(QLatin1Char('t'));
    return time.toString(format.trimmed());
}

// Sets the flag in the constructor and clears it in the destructor, so m_running falls back on
// every exit from Receive, an exception included.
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

TSmsReceiver::TSmsReceiver(TdmData &data, TLogMgr *log, Fetch fetch, StatusPanel status,
                           ProcessEvents processEvents)
    : m_data(data), m_log(log), m_fetch(std::move(fetch)), m_status(std::move(status)),
      m_processEvents(std::move(processEvents))
{
}

QString TSmsReceiver::StatusDate()
{
    return QLocale::system().toString(nelvo::now().date(), QLocale::ShortFormat);
}

QString TSmsReceiver::StatusDateTime()
{
    return StatusDate() + QLatin1Char(' ') + longTimeWithoutZone(nelvo::now().time());
}

int TSmsReceiver::Receive(int start)
{
    // A nested call changes nothing and reports no new messages.
    if (m_running)
        return start;
    RunGuard running(m_running);
    m_status(QStringLiteral("正在接收短信..."));
    {
        // The status text is painted before the first fetch, which can block; this BusyScope lasts
        // only for this block.
        nelvo::BusyScope busy;
        if (m_processEvents)
            m_processEvents();
    }

    int count = start;
    int taken = 0;
    ReceivedReply::Kind outcome = ReceivedReply::Kind::Nothing;
    for (int round = 0; round < MaxRounds; ++round) {
        // Each round has its own BusyScope for the fetch, the parse and the store.
        nelvo::BusyScope busy;
        const QString replyText = m_fetch();
        const ReceivedReply reply = ParseReceivedReply(replyText);
        outcome = reply.kind;
        if (reply.kind == ReceivedReply::Kind::Nothing)
            break;
        // Any other kind, such as a network failure, ends the run; outcome keeps that kind so the
        // status can name it.
        if (reply.kind != ReceivedReply::Kind::Messages) {
            log(QStringLiteral("Error--reply without a message: ") + replyText);
            break;
        }
        for (const QString &record : reply.malformed)
            log(QStringLiteral("Error--record without six fields skipped: ") + record);
        int stored = 0;
        // A failed store marks the run as failed; batches committed in earlier rounds still count.
        if (store(reply, stored) == Stored::Failed) {
            log(QStringLiteral("Error--reply not stored: ") + replyText);
            outcome = ReceivedReply::Kind::Failure;
            break;
        }
        taken += stored;
        count += stored;
        // E.g. 10 records means a full batch, so another round is asked for; 7 means the service
        // had no more.
        if (reply.recordCount % 10 != 0)
            break;
    }

    // Messages stored earlier in the run are reported even when a later round failed: they are in the inbox.
    if (taken > 0)
        m_status(StatusDate() + QStringLiteral("接收到短信") + QString::number(count) + QStringLiteral("条"));
    else if (outcome == ReceivedReply::Kind::Nothing)
        m_status(StatusDateTime() + QStringLiteral("接收到短信") + QString::number(start) +
                 QStringLiteral("条"));
    else if (outcome == ReceivedReply::Kind::NetworkFailure)
        m_status(StatusDateTime() + QStringLiteral("无法连接到网络！"));
    else
        m_status(StatusDateTime() + QStringLiteral("接收短信失败！"));
    // count is start plus the messages of every committed batch; a failed batch adds nothing
    // because store resets its count to 0.
    return count;
}

TSmsReceiver::Stored TSmsReceiver::store(const ReceivedReply &reply, int &stored)
{
    QSqlDatabase db = m_data.conData();
    // A closed connection reports OpenError, since the connection has no error of its own to give.
    if (!db.isOpen() || !db.transaction()) {
        log(QStringLiteral("Error--") + (db.isOpen() ? db.lastError().text() : m_data.OpenError()));
        return Stored::Failed;
    }
    QSqlQuery insert(db);
    // Folder 1 and type '接收' are fixed in the statement; only the per-message values are bound
    // below.
    const bool prepared = insert.prepare(QStringLiteral(
        "insert into smssendlist "
        "(loginid,sendlist,sendtext,sendtime,schetime,listcount,committime,sequence,smsfolder,smstype)\n"
        "values(:Ploginid,:Psendlist,:Psendtext,:Psendtime,:Pschetime,:plistcount,:pcommittime,:psequence,1,"
        "'接收')"));
    // One received time for the whole batch, taken before the inserts.
    const QString receivedAt = DbDateTime(nelvo::now());
    stored = 0;
    // A failed prepare skips every insert and leads straight to the rollback below.
    bool ok = prepared;
    for (const ReceivedMessage &message : reply.messages) {
        if (!ok)
            break;
        insert.bindValue(QStringLiteral(":Ploginid"), gParams.LoginID);
        insert.bindValue(QStringLiteral(":Psendlist"), message.sender);
        insert.bindValue(QStringLiteral(":Psendtext"), message.text);
        insert.bindValue(QStringLiteral(":Psendtime"), receivedAt);
        insert.bindValue(QStringLiteral(":Pschetime"), QStringLiteral(""));
        insert.bindValue(QStringLiteral(":plistcount"), 1);
        // The commit time is the message's own time from the service, converted by
        // ServiceTimeForDb.
        insert.bindValue(QStringLiteral(":pcommittime"), ServiceTimeForDb(message.time));
        insert.bindValue(QStringLiteral(":psequence"), QStringLiteral(""));
        ok = insert.exec();
        if (ok)
            ++stored;
    }
    // Commits only when every insert succeeded, so a batch goes into the inbox whole or not at
    // all.
    if (ok && db.commit())
        return Stored::Ok;
    // The insert's error is preferred; otherwise the error comes from the connection, as after a
    // failed commit.
    log(QStringLiteral("Error--") +
        (insert.lastError().isValid() ? insert.lastError().text() : db.lastError().text()));
    db.rollback();
    // Nothing of this batch remains after the rollback, so the caller adds 0.
    stored = 0;
    return Stored::Failed;
}

void TSmsReceiver::log(const QString &text)
{
    // Without a log manager, errors are dropped silently; each entry is written at level 8.
    if (m_log)
        m_log->Write(8, logModule, text);
}
