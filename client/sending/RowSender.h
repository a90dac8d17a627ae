#pragma once

#include "MessageRows.h"
#include "OptOutList.h"
#include "SendAccount.h"
#include "SendNotice.h"

#include <QList>
#include <QString>

#include <functional>

class TdmData;
class TwebInterFace;

struct RowSendProgress
{
    int position = 0; // rows done
    int maximum = 0;
    int sent = 0;
    int failed = 0;
    int unknown = 0;
    // The row just done (empty before the first): number and what became of it.
    QString number;
    int result = 0;  // 0 sent, else the gateway's code (-1 when none came)
    QString message; // what the gateway's answer means
};

struct RowSendOptions
{
    // The account the rows go out under.
    SendAccount account;
    // "" or the "yyyy-MM-dd hh:mm:00" form (RowScheduleTimeText).
    QString scheduleTime;
    // After each row and once before the first: the window repaints, keeps responding and may ask to
    // stop there.
    std::function<void(const RowSendProgress &)> progress;
    // Asked after each row but the last, after `progress`; true ends the send there, leaving the rest
    // pending.
    std::function<bool()> stopRequested;
    // As SendOptions::waitForOtherSend: unset refuses while another send of the database runs.
    std::function<void(const QString &holder)> waitForOtherSend;
    // Asked once the rows are read and the opted-out ones taken out, with RowSendQuestion; false cancels.
    // Unset goes on (a script's command line is its confirmation).
    std::function<bool(const QString &question)> confirm;
    // Ask the balance at the end, so that the status bar shows what the send cost.
    bool refreshBalance = true;
    // The caller took the database's send lock before reading or importing the rows, and holds it.
    bool lockHeldByCaller = false;
};

struct RowSendReport
{
    enum class Result
    {
        Refused,      // another send holds the database, or the lock could not be used; nothing was asked
        Nothing,      // no row was waiting (or only rows to opted-out numbers)
        Cancelled,    // the confirmation said no; every row is still pending
        Completed,    // every row was tried
        Stopped,      // the user stopped it; the rows not tried are still pending
        RecordFailed, // a row's outcome could not be written; the send stopped (recordError)
    };
    Result result = Result::Refused;
    // Why a Refused send did not start, for the front end to show.
    SendNotice lockRefusal;
    int total = 0;
    int sent = 0;
    int failed = 0;  // still pending
    int unknown = 0; // filed in folder 3 with status 2
    QString firstSequence;
    QString lastSequence; // of the last row sent; empty when none was
    QString recordError;  // the database's message and the number whose outcome is not on record
    // The gateway's refusal of the whole account ("余额不足") that stopped the send; the rows after the
    // refused one are still pending, not tried.
    QString refusal;
    // Rows left pending because their number is on the opt-out list, and the file naming those numbers.
    int optedOut = 0;
    QString optOutFile;
};

// Sends spreadsheet messages, one request per row, one attempt each. A refusal of the whole account
// (user or password, balance, account state) ends the send there, as the user's stop does. The sequence is
// taken from the clock when the send starts and goes up by one after each accepted row only, so the accepted
// rows of a send carry consecutive values. A refused row and one that never reached the gateway stay pending;
// a row whose reply was lost (time-out, unreadable reply) may have gone out and is filed apart, never sent
// again by a later press. A row is filed that way before its request leaves, so a crash or a kill
// between request and record cannot leave it pending either. A row's record is written while the next
// request is out, so a kill during a request may leave the row before it and the one after it filed as
// outcome unknown too, and a record that cannot be written stops the send one request later. The
// database's send lock is held throughout.
class RowSender
{
public:
    RowSender(TwebInterFace &facade, TdmData &data) : m_facade(facade), m_data(data) {}

    // The pending rows of options.account as the window shows them, read once the lock is held.
    RowSendReport SendPending(const RowSendOptions &options);
    // The rows of `ids` that are still unsent (the rows a script has just imported).
    RowSendReport SendRows(const QList<qint64> &ids, const RowSendOptions &options);

private:
    // Takes the rows of opted-out numbers out of `rows` and writes their numbers to a file.
    OptOutExclusion ExcludeOptedOutRows(QList<PendingRow> &rows);
    RowSendReport run(const std::function<QList<PendingRow>()> &load, const RowSendOptions &options);
    RowSendReport finish(const RowSendReport &report, const RowSendOptions &options);

    TwebInterFace &m_facade;
    TdmData &m_data;
    QString m_loginId;
};

// "您确认要发送这一批短信吗？" with the rows, numbers and messages that go, and "已排除退订号码 N 个".
QString RowSendQuestion(const QList<PendingRow> &rows, int optedOut);

// The message at the end of a send in the window; `rowsRemain` whether the grid still holds rows.
struct RowSendNotice
{
    bool warning = false;
    QString text;
};
RowSendNotice FinalRowSendNotice(const RowSendReport &report, bool rowsRemain);
