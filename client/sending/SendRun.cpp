#include "SendRun.h"

#include "Clock.h"
#include "NelvoError.h"
#include "SendJournal.h"
#include "SendListFiles.h"
#include "SendRecords.h"
#include "webService.h"

#include <QFileInfo>

namespace {

constexpr int kAttempts = 3;

// Batches come off a sorted list in order, so appending keeps the order in all but the odd resumed case.
void addInOrder(NumberStore &to, NumberStore &&batch)
{
    if (to.isEmpty() || batch.isEmpty() || to.at(to.size() - 1) <= batch.at(0))
        to.concat(std::move(batch));
    else
        to.merge(std::move(batch));
}

} // namespace

SendRun::SendRun(TwebInterFace &facade, TdmData &data, SendJournal &journal, const SendOptions &options,
                 SendReport &report, SendProgress &progress, int batchSize)
    : m_facade(facade), m_data(data), m_journal(journal), m_options(options), m_report(report),
      m_progress(progress), m_batchSize(batchSize)
{
}

void SendRun::tell(SendProgress::Stage stage, const QString &label)
{
    m_progress.stage = stage;
    m_progress.label = label;
    if (m_options.progress)
        m_options.progress(m_progress);
}

void SendRun::sendPart(int part, PartState &state, PendingNumbers &pending)
{
    sendParts({{part, &state, &pending}});
}

SendRun::Planned SendRun::planNext(const QList<Part> &parts, int &slot)
{
    for (; slot < parts.size(); ++slot) {
        const Part &part = parts.at(slot);
        if (part.pending->count() == 0)
            continue;
        if (part.state->sequence.isEmpty()) {
            part.state->sequence = nelvo::now().toString(QStringLiteral("yyyyMMddhhmmsszzz"));
            m_journal.BeginPart(part.index, part.state->sequence);
        }
        Planned planned;
        planned.slot = slot;
        planned.batch = part.pending->takeFront(m_batchSize);
        planned.numbers = planned.batch.joined(0, planned.batch.size(), QLatin1Char(','));
        planned.id = m_journal.Planned(part.index, planned.numbers);
        return planned;
    }
    return {};
}

void SendRun::sendParts(const QList<Part> &parts)
{
    if (parts.isEmpty())
        return;
    m_progress.part = parts.first().index + 1;
    if (m_stopped) {
        for (const Part &part : parts)
            stop(*part.state, {}, -1, *part.pending);
        return;
    }
    // Each request's numbers are planned before the request ahead of it leaves, so that they reach the
    // disk while that one is on its way.
    int slot = 0;
    Planned current = planNext(parts, slot);
    while (current.slot >= 0) {
        Planned next = planNext(parts, slot);
        const Part &part = parts.at(current.slot);
        PartState &state = *part.state;

        m_progress.part = part.index + 1;
        m_progress.position += current.batch.size();
        tell(SendProgress::Stage::Sending, QStringLiteral("开始发送短信，当前进度:"));
        m_journal.Going(current.id);
        const SendJournal::Batch::State outcome = submit(current.numbers, state.text);
        m_journal.Answered(current.id, outcome);
        switch (outcome) {
        case SendJournal::Batch::State::Accepted:
            m_report.acceptedNumbers += current.batch.size();
            addInOrder(state.accepted, std::move(current.batch));
            break;
        case SendJournal::Batch::State::Unknown:
            addInOrder(state.unknown, std::move(current.batch));
            break;
        default:
            ++m_report.failedBatches;
            m_report.failedNumbers += current.batch.size();
            addInOrder(state.failed, std::move(current.batch));
            break;
        }
        // Anything left after the request just answered: the next request, or a later part of the send.
        const bool anythingLeft = next.slot >= 0 || part.index + 1 < m_report.parts;
        if (m_lastAnswer.refusedAccount()) {
            m_report.refusal = m_lastAnswer.message.trimmed();
            m_stopped = true;
        } else if (m_options.stopRequested && anythingLeft && m_options.stopRequested()) {
            m_report.stoppedByUser = true;
            m_stopped = true;
        }
        if (m_stopped) {
            // The request planned next never leaves; it and the rest of this part and of every later one
            // are not sent.
            for (int later = current.slot; later < parts.size(); ++later) {
                const bool planned = later == next.slot;
                stop(*parts.at(later).state, planned ? std::move(next.batch) : NumberStore(),
                     planned ? next.id : -1, *parts.at(later).pending);
            }
            return;
        }
        current = std::move(next);
    }
}

void SendRun::stop(PartState &state, NumberStore &&next, int nextId, PendingNumbers &pending)
{
    if (nextId >= 0)
        m_journal.Answered(nextId, SendJournal::Batch::State::Cancelled);
    NumberStore rest = std::move(next);
    rest.concat(pending.takeFront(pending.count()));
    m_report.notSentNumbers += rest.size();
    addInOrder(state.notSent, std::move(rest));
    // Before anything is recorded: a crash during the recording cannot turn the rest into numbers to send.
    if (!m_stopJournaled) {
        m_journal.Stopped(m_report.refusal);
        m_stopJournaled = true;
    }
}

SendJournal::Batch::State SendRun::submit(const QString &numbers, const QString &text)
{
    for (int attempt = 0; attempt < kAttempts; ++attempt) {
        ++m_report.requests;
        m_lastAnswer = m_facade.SubmitSMS(m_options.account, numbers, text, m_options.scheduleTime);
        if (m_lastAnswer.accepted())
            return SendJournal::Batch::State::Accepted;
        // A request that may have reached the gateway is never repeated: nobody gets it twice.
        if (m_lastAnswer.mayHaveArrived())
            return SendJournal::Batch::State::Unknown;
        // The whole account is refused: another attempt gets the same answer.
        if (m_lastAnswer.refusedAccount())
            break;
    }
    return SendJournal::Batch::State::Failed;
}

namespace {

struct Kind
{
    const char *name;
    NumberStore PartState::*numbers;
    bool accepted;
    bool unknown;
};
const Kind kKinds[] = {{"succ", &PartState::accepted, true, false},
                       {"fail", &PartState::failed, false, false},
                       {"unknown", &PartState::unknown, false, true},
                       {"unsent", &PartState::notSent, false, false}};

} // namespace

QList<SendRecordRow> SendRun::partRows(int part, PartState &state)
{
    // Files first, so that a database failure leaves the part's numbers on disk; a file a crash left
    // complete is used again rather than written twice.
    QMap<QString, QString> files;
    for (const Kind &kind : kKinds) {
        const QString name = QString::fromLatin1(kind.name);
        const NumberStore &numbers = state.*kind.numbers;
        if (numbers.size() <= 1 || state.recorded.contains(name))
            continue;
        QString path = state.files.value(name);
        if (path.isEmpty() || !QFileInfo::exists(path)) {
            path = WriteSendListFile(numbers, name);
            m_journal.FileWritten(part, name, path);
            state.files.insert(name, path);
        }
        files.insert(name, path);
        m_report.numberFiles.append(path);
    }

    QList<SendRecordRow> rows;
    for (const Kind &kind : kKinds) {
        const QString name = QString::fromLatin1(kind.name);
        const NumberStore &numbers = state.*kind.numbers;
        if (numbers.isEmpty() || state.recorded.contains(name))
            continue;
        SendRecord record{m_journal.Claimed().header.loginId,
                          &numbers,
                          files.value(name),
                          state.text,
                          m_options.scheduleTime,
                          state.sequence,
                          kind.accepted};
        record.outcomeUnknown = kind.unknown;
        rows.append({record, {m_journal.Name(), part, name}});
    }
    return rows;
}

void SendRun::recordPart(int part, PartState &state, PendingNumbers &pending)
{
    // The answers of the part on the disk before its rows say the same.
    m_journal.Sync();
    for (const SendRecordRow &row : partRows(part, state)) {
        pending.show(*row.record.numbers);
        WriteSendRecord(m_data, row.record, row.mark);
        state.recorded.insert(row.mark.kind);
    }
    if (m_options.refreshBalance)
        m_facade.QueryBalance(m_options.account);
}

void SendRun::recordParts(const QList<Part> &parts)
{
    m_journal.Sync();
    QList<SendRecordRow> rows;
    QList<PartState *> rowParts;
    for (const Part &part : parts)
        for (SendRecordRow &row : partRows(part.index, *part.state)) {
            rows.append(std::move(row));
            rowParts.append(part.state);
        }
    WriteSendRecords(m_data, rows);
    for (qsizetype i = 0; i < rows.size(); ++i)
        rowParts.at(i)->recorded.insert(rows.at(i).mark.kind);
    if (m_options.refreshBalance)
        m_facade.QueryBalance(m_options.account);
}

void FinishJournal(TdmData &data, SendJournal &journal)
{
    try {
        journal.Finish();
        ForgetRecordMarks(data, journal.Name());
    } catch (const nelvo::Error &) {
    }
}
