#pragma once

#include "BatchSender.h"
#include "NumberStore.h"
#include "SendJournal.h"
#include "SendRecords.h"
#include "ServiceResult.h"

#include <QMap>
#include <QSet>

// One part of a send as it stands: what went out, what came back, what is given up.
struct PartState
{
    QString text;
    QString sequence; // empty until the part begins
    NumberStore accepted;
    NumberStore failed;
    NumberStore unknown;          // submitted, the answer never seen
    NumberStore notSent;          // left over from an interrupted send whose rest was not wanted
    QSet<QString> recorded;       // kinds of row already in the database
    QMap<QString, QString> files; // kind -> number file already on the disk
};

// Where a part's numbers still to go come from: the compose window's list, which the send consumes
// before the user's eyes, or a store of its own when an interrupted send is resumed.
class PendingNumbers
{
public:
    virtual ~PendingNumbers() = default;
    virtual qsizetype count() const = 0;
    virtual NumberStore takeFront(qsizetype count) = 0;
    // The list shows the numbers whose row is being written.
    virtual void show(const NumberStore &) {}
};

class PendingStore final : public PendingNumbers
{
public:
    explicit PendingStore(NumberStore numbers) : m_numbers(std::move(numbers)) {}
    qsizetype count() const override { return m_numbers.size(); }
    NumberStore takeFront(qsizetype count) override { return m_numbers.takeFront(count); }

private:
    NumberStore m_numbers;
};

// The requests and records of a send, every request in the journal before it leaves: shared by a new
// send and a resumed one.
class SendRun
{
public:
    SendRun(TwebInterFace &facade, TdmData &data, SendJournal &journal, const SendOptions &options,
            SendReport &report, SendProgress &progress, int batchSize);

    // A part of the send with where its numbers come from.
    struct Part
    {
        int index = 0;
        PartState *state = nullptr;
        PendingNumbers *pending = nullptr;
    };

    // Sends the pending numbers of a part in batches. A reply that was lost or cannot be read files the
    // batch as outcome unknown, never sent again. A refusal of the whole account, or the user's stop,
    // ends the send after the request under way: the part's rest, and every later part, go to notSent.
    // Raises nelvo::Error when the journal cannot be written; the batch concerned has not gone then.
    void sendPart(int part, PartState &state, PendingNumbers &pending);
    // The same for parts sent one after the other (a personalised send's texts, each to its own
    // numbers): the first request of a part is planned while the last of the part before is on its way,
    // so that a thousand parts of one number each go at the gateway's pace.
    void sendParts(const QList<Part> &parts);
    bool stopped() const { return m_stopped; }
    // The part's number files, then its rows (accepted, failed, outcome unknown, not sent), each row
    // once however often this is repeated after crashes. Raises nelvo::Error naming what failed.
    void recordPart(int part, PartState &state, PendingNumbers &pending);
    // The same for many parts at once, their rows in one transaction: a thousand parts cost one write
    // of the database, not a thousand.
    void recordParts(const QList<Part> &parts);

    void tell(SendProgress::Stage stage, const QString &label);

private:
    // A request planned in the journal: which of the parts it belongs to, and its numbers.
    struct Planned
    {
        int slot = -1; // position in the parts sent; -1 when nothing is left
        NumberStore batch;
        QString numbers;
        int id = -1;
    };
    // Plans the next request from the parts at `slot` or after, beginning a part that has not begun.
    Planned planNext(const QList<Part> &parts, int &slot);
    // The part's number files not yet on the disk, and the rows still to write.
    QList<SendRecordRow> partRows(int part, PartState &state);
    SendJournal::Batch::State submit(const QString &numbers, const QString &text);
    // The send ends here: `next` (planned, never to leave) and the rest of `pending` are not sent.
    void stop(PartState &state, NumberStore &&next, int nextId, PendingNumbers &pending);

    TwebInterFace &m_facade;
    // The answer to the last request: a refusal of the whole account ends the run.
    ServiceResult m_lastAnswer;
    TdmData &m_data;
    SendJournal &m_journal;
    const SendOptions &m_options;
    SendReport &m_report;
    SendProgress &m_progress;
    int m_batchSize;
    bool m_stopped = false;
    bool m_stopJournaled = false;
};

// A send recorded completely: its journal goes, then the marks of its rows. Nothing is raised: a journal
// that stays is found at the next start with every row marked, and marks that stay are swept then.
void FinishJournal(TdmData &data, SendJournal &journal);
