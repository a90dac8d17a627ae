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
    m_progress.part = part + 1;
    if (m_stopped) {
        stop(state, {}, -1, pending);
        return;
    }
    if (pending.count() > 0 && state.sequence.isEmpty()) {
        state.sequence = nelvo::now().toString(QStringLiteral("yyyyMMddhhmmsszzz"));
        m_journal.BeginPart(part, state.sequence);
    }
    // Each request's numbers are planned before the request ahead of it leaves, so that they reach the
    // disk while that one is on its way.
    NumberStore batch = pending.takeFront(m_batchSize);
    QString numbers = batch.joined(0, batch.size(), QLatin1Char(','));
    int id = batch.isEmpty() ? -1 : m_journal.Planned(part, numbers);
    while (!batch.isEmpty()) {
        NumberStore next = pending.takeFront(m_batchSize);
        const QString nextNumbers = next.joined(0, next.size(), QLatin1Char(','));
        const int nextId = next.isEmpty() ? -1 : m_journal.Planned(part, nextNumbers);

        m_progress.position += batch.size();
        tell(SendProgress::Stage::Sending, QStringLiteral("开始发送短信，当前进度:"));
        m_journal.Going(id);
        const SendJournal::Batch::State outcome = submit(numbers, state.text);
        m_journal.Answered(id, outcome);
        switch (outcome) {
        case SendJournal::Batch::State::Accepted:
            m_report.acceptedNumbers += batch.size();
            addInOrder(state.accepted, std::move(batch));
            break;
        case SendJournal::Batch::State::Unknown:
            addInOrder(state.unknown, std::move(batch));
            break;
        default:
            ++m_report.failedBatches;
            m_report.failedNumbers += batch.size();
            addInOrder(state.failed, std::move(batch));
            break;
        }
        if (m_lastAnswer.refusedAccount()) {
            m_report.refusal = m_lastAnswer.message.trimmed();
            m_stopped = true;
        } else if (m_options.stopRequested && anythingLeft(part, next, pending) &&
                   m_options.stopRequested()) {
            m_report.stoppedByUser = true;
            m_stopped = true;
        }
        if (m_stopped) {
            stop(state, std::move(next), nextId, pending);
            return;
        }
        batch = std::move(next);
        numbers = nextNumbers;
        id = nextId;
    }
}

bool SendRun::anythingLeft(int part, const NumberStore &next, const PendingNumbers &pending) const
{
    return !next.isEmpty() || pending.count() > 0 || part + 1 < m_report.parts;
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

void SendRun::recordPart(int part, PartState &state, PendingNumbers &pending)
{
    // The answers of the part on the disk before its rows say the same.
    m_journal.Sync();

    struct Kind
    {
        const char *name;
        const NumberStore *numbers;
        bool accepted;
        bool unknown;
    };
    const Kind kinds[] = {{"succ", &state.accepted, true, false},
                          {"fail", &state.failed, false, false},
                          {"unknown", &state.unknown, false, true},
                          {"unsent", &state.notSent, false, false}};

    // Files first, so that a database failure leaves the part's numbers on disk; a file a crash left
    // complete is used again rather than written twice.
    QMap<QString, QString> files;
    for (const Kind &kind : kinds) {
        const QString name = QString::fromLatin1(kind.name);
        if (kind.numbers->size() <= 1 || state.recorded.contains(name))
            continue;
        QString path = state.files.value(name);
        if (path.isEmpty() || !QFileInfo::exists(path)) {
            path = WriteSendListFile(*kind.numbers, name);
            m_journal.FileWritten(part, name, path);
            state.files.insert(name, path);
        }
        files.insert(name, path);
        m_report.numberFiles.append(path);
    }

    SendRecord record{m_journal.Claimed().header.loginId,
                      nullptr,
                      QString(),
                      state.text,
                      m_options.scheduleTime,
                      state.sequence,
                      true};
    for (const Kind &kind : kinds) {
        const QString name = QString::fromLatin1(kind.name);
        if (!kind.numbers->isEmpty() && !state.recorded.contains(name)) {
            pending.show(*kind.numbers);
            record.numbers = kind.numbers;
            record.numberFile = files.value(name);
            record.accepted = kind.accepted;
            record.outcomeUnknown = kind.unknown;
            WriteSendRecord(m_data, record, {m_journal.Name(), part, name});
            state.recorded.insert(name);
        }
        if (kind.accepted && m_options.refreshBalance)
            m_facade.QueryBalance(m_options.account);
    }
}

void FinishJournal(TdmData &data, SendJournal &journal)
{
    try {
        journal.Finish();
        ForgetRecordMarks(data, journal.Name());
    } catch (const nelvo::Error &) {
    }
}
