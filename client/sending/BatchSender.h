#pragma once

#include "SendAccount.h"
#include "SendNotice.h"

#include <QDate>
#include <QString>
#include <QStringList>

#include <functional>

class MessageComposer;
class RecipientListModel;
class TdmData;
class TwebInterFace;

// Where a send stands, for the progress window ("正在发送短信") or a console.
struct SendProgress
{
    enum class Stage
    {
        Started,
        Filtering,
        Sending,
        Finished
    };
    Stage stage = Stage::Started;
    QString label; // the status text of the progress window
    qint64 position = 0;
    qint64 maximum = 0;
    int part = 0; // 1-based while sending
    int parts = 0;
};

struct SendOptions
{
    // Whose send it is: the journal names it, and every request goes out under it.
    SendAccount account;
    // "" or 14 digits yyyyMMddhhmmss (ScheduleTimeText).
    QString scheduleTime;
    // Numbers per request as configured (EashSendCount of section SMS); corrected by EffectiveBatchSize.
    int eashSendCount = 100;
    // Ask the balance after every part so that the status bar follows the send.
    bool refreshBalance = true;
    // The confirmation, asked once every check has passed (SendConfirmationQuestion):
    // a window asks the user, nelvosend's command line is the confirmation. True sends; unset or false
    // cancels.
    std::function<bool(const QString &question)> confirm;
    // Multi mode: shows the parts before sending; false cancels. Unset means go on.
    std::function<bool(const QStringList &parts)> preview;
    // Called at each stage and once per request before it goes out: the window repaints and keeps
    // responding there, a console prints.
    std::function<void(const SendProgress &)> progress;
    // When another send of the same database is running: unset refuses with a notice (a window), set
    // waits for it to end after telling this function who it is (a scripted send).
    std::function<void(const QString &holder)> waitForOtherSend;
    // Asked after each request while numbers remain, after `progress`; true ends the send there: the
    // request under way has finished, and the rest is recorded as not sent.
    std::function<bool()> stopRequested;
};

struct SendReport
{
    enum class Result
    {
        Refused,   // a check said no before anything was asked
        Cancelled, // the confirmation or the preview said no
        Stopped,   // a file or the database failed; the notice says which
        Completed,
    };
    // Why the send ended as it did; the notice says it in the user's words.
    enum class Reason
    {
        Sent,               // Completed: every part was tried (the notice tells how it went)
        NoNumbers,          // "请输入手机号码！"
        AllOptedOut,        // every number is on the opt-out list
        NoText,             // "请输入短信内容！"
        NulInText,          // the text holds a NUL character
        Placeholder,        // the text holds an address-book placeholder ({姓名}) this send cannot fill
        NoRoom,             // the signature leaves no room for the text
        TooLong,            // "短信内容超长！" in single-message mode
        OtherSendRunning,   // another send of this database, here or in another program
        LockUnusable,       // the lock file beside the database cannot be used
        InterruptedWaiting, // an interrupted send must be taken up first
        NotConfirmed,       // Cancelled by the confirmation
        PreviewDeclined,    // Cancelled by the preview of the parts
        ListNotSaved,       // the beforesend file or the journal could not be written; nothing went out
        JournalFailed,      // a request could not be journaled; the rest waits for the next start
        RecordFailed,       // the files or rows of a part could not be written
    };
    Result result = Result::Refused;
    Reason reason = Reason::Sent;
    // What the front end shows at the end: empty when cancelled, as the user has just said no.
    SendNotice notice;
    qsizetype recipients = 0; // after the duplicate filter
    int parts = 0;
    int requests = 0;              // every attempt counts
    int failedBatches = 0;         // the failure counter of the final message
    qsizetype acceptedNumbers = 0; // summed over the parts
    qsizetype failedNumbers = 0;
    // Numbers whose request may have reached the gateway without its answer (a lost or unreadable
    // reply), and numbers recorded as not sent because the rest was not wanted or the send stopped.
    qsizetype unknownNumbers = 0;
    qsizetype notSentNumbers = 0;
    // Why the send stopped before its end: the gateway's refusal of the whole account ("余额不足"), or
    // the user's stop.
    QString refusal;
    bool stoppedByUser = false;
    // Recipients left out because they are on the account's opt-out list, and the files naming them.
    qsizetype optedOut = 0;
    QStringList optOutFiles;
    // Duplicates the list held, gone before the confirmation.
    qsizetype duplicates = 0;
    QString beforeSendFile;
    QStringList numberFiles; // succ and fail files, in the order written
};

// Batch sending: the whole of what the send button does, over the window's composer and list, talking
// to the service only through the facade. It asks nobody and shows nothing: the confirmation and the
// preview are the caller's functions, and the report carries the notice to show. The list is consumed
// request by request and rebuilt for every part; it is empty when the send ends, also when a file or the
// database fails part-way (what went out is in the files and rows by then). Only when the beforesend
// file cannot be written does the list stay, filtered, since nothing was sent.
class BatchSender
{
public:
    BatchSender(TwebInterFace &facade, TdmData &data) : m_facade(facade), m_data(data) {}

    SendReport Send(MessageComposer &composer, RecipientListModel &list, const SendOptions &options);

    // One send at a time per database (SendLock): the loop lets the window run between requests, and a
    // second send started from there, or from another program, must not interleave with the first.
    static bool IsSending();

private:
    class ModelPending;
    class Run;

    TwebInterFace &m_facade;
    TdmData &m_data;
};

// Takes the send lock for a new send and makes sure that no interrupted send waits to be taken up first:
// a report refused with its notice when either says no, else one with an empty notice.
class SendLock;
SendReport BeginNewSend(SendLock &lock, const SendOptions &options);

// The gateway library holds every send request this long before it connects: the pace of a send.
constexpr int kGatewayPaceMs = 200;

// The message at the end of a send: "发送成功！", or a warning naming why the send stopped, what became of
// the numbers and where the failed ones are.
SendNotice FinalSendNotice(const SendReport &report);

// The question before a send: "您确认要发送这一批短信吗？" with "共 N 个号码（已去除重复 M 个）" and, when
// any were left out, "已排除退订号码 K 个".
QString SendConfirmationQuestion(qsizetype numbers, qsizetype duplicates, qsizetype optedOut);

// The scheduled time of the compose window: the date's "yyyyMMdd", the hour item, the minute item, "00".
QString ScheduleTimeText(const QDate &date, const QString &hour, const QString &minute);
// Whether the scheduled minute of either send window is over already (the minute under way is not).
bool ScheduleIsPast(const QDate &date, const QString &hour, const QString &minute);
// The send windows' question then.
QString SendNowInsteadQuestion();

// Numbers per request: the configured value, 100 when missing or below 1, and never more than keep the
// joined numbers (the longest `longestNumber` bytes each, "," between) within the gateway's 1300 bytes.
int EffectiveBatchSize(int configured, qsizetype longestNumber);
