#pragma once

#include "BatchSender.h"
#include "SendRun.h"

#include <QStringList>

#include <functional>

#include <memory>
#include <vector>

class SendJournal;

// A send that ended before it was recorded completely (killed, a power cut, a disk or database that
// failed), taken up from its journal by this program and by no other while this object lives.
//
// What it knows: requests answered (accepted or refused), the request that was on its way (its outcome
// unknown: the gateway may have taken it, so it is never sent again on its own) and the numbers never
// submitted. Recording writes the rows and files the send would have written, each once however often a
// crash interrupts the recording itself.
class InterruptedSend
{
public:
    ~InterruptedSend();
    InterruptedSend(const InterruptedSend &) = delete;
    InterruptedSend &operator=(const InterruptedSend &) = delete;

    // Takes up every interrupted send that no other program holds. `busy` counts those held elsewhere
    // (being sent or taken up there); `errors` receives journals that could not be read.
    static std::vector<std::unique_ptr<InterruptedSend>> ClaimAll(TdmData &data, int *busy,
                                                                  QStringList *errors);
    // Whether any interrupted send waits, without taking it up.
    static bool AnyWaiting();

    // Numbers (a number in two parts counts twice) answered, on their way at the crash, never submitted.
    qsizetype Submitted() const;
    qsizetype Unknown() const;
    qsizetype Unsent() const;
    // Anything left to record or send; false for a send that only lacked its last tidying up.
    bool NeedsRecording() const;
    // Why the numbers never submitted cannot be sent again by `loginId` (empty when they can): the list
    // they came from is gone or changed, or the account is another.
    QString WhyNotResumable(const QString &loginId) const;
    // "上次发送在完成前中断：已提交 N 个号码，M 个号码结果未知，还有 K 个号码未发送。是否继续发送这 K
    // 个号码？"
    QString Question() const;

    // Sends the numbers never submitted with the same texts, schedule, batch size and sequences under
    // options.account, then records the whole send. acceptedNumbers and failedNumbers of the report
    // count this run's requests.
    SendReport Resume(TwebInterFace &facade, TdmData &data, const SendOptions &options);
    // Records the whole send, the numbers never submitted as not sent.
    SendReport Abandon(TwebInterFace &facade, TdmData &data);

private:
    InterruptedSend(std::unique_ptr<SendJournal> journal, TdmData &data);
    SendReport complete(TwebInterFace &facade, TdmData &data, const SendOptions &options, bool send);

    std::unique_ptr<SendJournal> m_journal;
    std::vector<PartState> m_parts;
    std::vector<NumberStore> m_pending; // per part: never submitted
    QString m_listProblem;
    qsizetype m_unknownRest = 0; // never submitted, but which numbers went with the list
};

enum class RecoveryChoice
{
    Ask,    // the window: RecoveryOptions::ask puts the question to the user
    Resume, // nelvosend --resume
    Abandon // nelvosend --abandon
};

struct RecoveryOptions
{
    RecoveryChoice choice = RecoveryChoice::Ask;
    // With Ask: whether the rest of an interrupted send goes out, given the question for the user
    // ("……是否继续发送这 K 个号码？"). Unset answers No.
    std::function<bool(const QString &question)> ask;
    // What was found and what became of it, one notice per interrupted send or failure, in order, as
    // each is known: a window shows each before it asks about the next.
    std::function<void(const SendNotice &)> tell;
};

struct RecoveryResult
{
    int found = 0;               // interrupted sends taken up here
    int busy = 0;                // held by another program
    bool allRestAccepted = true; // every number resumed here was accepted
    bool failed = false;         // a journal, file or the database failed; the warning said which
    qsizetype unknown = 0;       // numbers left with an unknown outcome, of the crash or of this run
    // Numbers of the rest kept back because they opted out meanwhile, and the files naming them.
    qsizetype optedOut = 0;
    QStringList optOutFiles;
};

// The start's look for interrupted sends: each is recorded and, as chosen, its rest sent under
// options.account or recorded as not sent; recovery.tell hears what was found and what became of it.
RecoveryResult RecoverInterruptedSends(TwebInterFace &facade, TdmData &data, const RecoveryOptions &recovery,
                                       const SendOptions &options);
