#include "InterruptedSend.h"

#include "OptOutList.h"

#include "DataModule.h"
#include "NelvoError.h"
#include "RowSendJournal.h"
#include "RowSender.h"
#include "SendJournal.h"
#include "SendListFiles.h"
#include "SendLock.h"
#include "SendRecords.h"

#include <QDir>
#include <QFileInfo>
#include <QScopeGuard>
#include <QSet>

namespace {

const QString kUnknownNote = QStringLiteral("结果未知的号码已记入发送失败的短信，不会自动重发。");

// The recipients of the send, as long as the beforesend file is the one the journal was written for.
QString readRecipients(const SendJournal::Header &header, NumberStore &recipients)
{
    // A personalised send's file holds each text's numbers together, in the order of the texts.
    const bool sorted = header.slices.isEmpty();
    const QString file = QDir::toNativeSeparators(header.beforeSendFile);
    if (!QFileInfo::exists(header.beforeSendFile))
        return QStringLiteral("号码文件 ") + file + QStringLiteral(" 已不存在");
    if (SendListDigest(header.beforeSendFile) != header.recipientsDigest ||
        !ReadSendListFile(header.beforeSendFile, recipients, sorted) ||
        recipients.size() != header.recipients)
        return QStringLiteral("号码文件 ") + file + QStringLiteral(" 已被改动");
    return {};
}

QStringList journalNames()
{
    QStringList names;
    for (const QFileInfo &info :
         QDir(SendJournal::Folder()).entryInfoList({QStringLiteral("*.journal")}, QDir::Files))
        names.append(info.fileName());
    return names;
}

// What became of the rows of an interrupted row send, as their records tell.
struct RowStates
{
    int sent = 0;
    int unknown = 0; // on its way at the kill, or its reply lost: never sent again on its own
    int unsent = 0;
    int missing = 0; // not in the database any more
};

RowStates rowStates(TdmData &data, const QList<qint64> &ids)
{
    RowStates states;
    for (const qint64 id : ids) {
        QSqlQuery query = data.Query(QStringLiteral("select sendstatus from smssendlist where 编号=:id"),
                                     {{QStringLiteral(":id"), id}});
        if (!query.next())
            ++states.missing;
        else if (query.value(0).toInt() == 1)
            ++states.sent;
        else if (query.value(0).toInt() == 2)
            ++states.unknown;
        else
            ++states.unsent;
    }
    return states;
}

const QString kRowsStayPending = QStringLiteral("未发送的短信留在“发Excel短信”的待发送短信中。");
const QString kRowsUnknownNote =
    QStringLiteral("结果未知的短信已记入发送失败的短信，不会自动重发，请到历史记录中核对。");

// Row sends of nelvosend killed before their end: the rows still pending are sent, or left in the
// spreadsheet page's list where the window shows them; the caller holds the send lock.
void recoverRowSends(TwebInterFace &facade, TdmData &data, const RecoveryOptions &recovery,
                     const SendAccount &account, RecoveryResult &result)
{
    const auto tell = [&recovery](bool warning, const QString &text) {
        if (recovery.tell)
            recovery.tell({warning, text});
    };
    QStringList paths;
    try {
        paths = RowSendJournal::Waiting();
    } catch (const nelvo::Error &error) {
        tell(true, error.text());
        result.failed = true;
        return;
    }
    for (const QString &path : std::as_const(paths)) {
        try {
            const std::unique_ptr<RowSendJournal> journal = RowSendJournal::Claim(path);
            if (!journal) {
                ++result.busy;
                continue;
            }
            ++result.found;
            const RowSendJournal::Contents &rows = journal->contents();
            const RowStates before = rowStates(data, rows.ids);
            QString told = QStringLiteral("上次表格短信（nelvosend --rows）的发送在完成前中断：已发送 %1 条，"
                                          "%2 条结果未知，还有 %3 条未发送。")
                               .arg(before.sent)
                               .arg(before.unknown)
                               .arg(before.unsent);
            if (before.missing > 0)
                told += QStringLiteral("%1 条已不在数据库中。").arg(before.missing);
            const bool sameAccount = rows.loginId.compare(account.loginId, Qt::CaseInsensitive) == 0;
            bool resume = false;
            if (before.unsent > 0 && sameAccount) {
                if (recovery.choice == RecoveryChoice::Ask)
                    resume = recovery.ask &&
                             recovery.ask(told + QStringLiteral("是否继续发送这 %1 条？").arg(before.unsent));
                else
                    resume = recovery.choice == RecoveryChoice::Resume;
            }
            if (!resume) {
                result.unknown += before.unknown;
                result.allRestAccepted = result.allRestAccepted && before.unsent == 0;
                if (before.unsent > 0 && !sameAccount)
                    told += QStringLiteral("这次发送属于帐号 ") + rows.loginId +
                            QStringLiteral("，当前帐号是 ") + account.loginId +
                            QStringLiteral("，不能继续发送。");
                if (before.unsent > 0)
                    told += kRowsStayPending;
                tell(false, told + (before.unknown > 0 ? kRowsUnknownNote : QString()));
                journal->Finish();
                continue;
            }
            RowSendOptions options;
            options.account = account;
            options.scheduleTime = rows.scheduleTime;
            options.refreshBalance = false;
            options.lockHeldByCaller = true;
            const RowSendReport report = RowSender(facade, data).SendRows(rows.ids, options);
            result.unknown += before.unknown + report.unknown;
            result.allRestAccepted = result.allRestAccepted &&
                                     report.result == RowSendReport::Result::Completed &&
                                     report.sent == report.total;
            if (report.result == RowSendReport::Result::RecordFailed) {
                // Kept for the next look: what is still pending is found again then.
                result.failed = true;
                tell(true, told + FinalRowSendNotice(report, true).text);
                continue;
            }
            told += QStringLiteral("已继续发送 %1 条：成功 %2 条，失败 %3 条，结果未知 %4 条。")
                        .arg(report.total)
                        .arg(report.sent)
                        .arg(report.failed)
                        .arg(report.unknown);
            if (report.failed > 0)
                told += kRowsStayPending;
            if (before.unknown + report.unknown > 0)
                told += kRowsUnknownNote;
            tell(report.failed > 0 || before.unknown + report.unknown > 0, told);
            journal->Finish();
        } catch (const nelvo::Error &error) {
            result.failed = true;
            result.allRestAccepted = false;
            tell(true, QStringLiteral("上次中断的表格短信发送无法处理：") + error.text() +
                           QStringLiteral("\r\n下次启动时将再次处理。"));
        }
    }
}

} // namespace

InterruptedSend::InterruptedSend(std::unique_ptr<SendJournal> journal, TdmData &data)
    : m_journal(std::move(journal))
{
    const SendJournal::Contents &contents = m_journal->Claimed();
    const QMap<int, QSet<QString>> recorded = RecordedKinds(data, m_journal->Name());
    const qsizetype parts = contents.header.parts.size();
    m_parts.resize(size_t(parts));
    std::vector<QSet<QString>> submitted(static_cast<size_t>(parts));
    for (int k = 0; k < parts; ++k) {
        PartState &part = m_parts[size_t(k)];
        part.text = contents.header.parts[k];
        part.sequence = contents.sequences.value(k);
        part.recorded = recorded.value(k);
        part.files = contents.files.value(k);
    }
    for (const SendJournal::Batch &batch : contents.batches) {
        if (batch.part < 0 || batch.part >= parts || batch.state == SendJournal::Batch::State::Cancelled)
            continue;
        PartState &part = m_parts[size_t(batch.part)];
        NumberStore &into = batch.state == SendJournal::Batch::State::Accepted ? part.accepted
                            : batch.state == SendJournal::Batch::State::Failed ? part.failed
                                                                               : part.unknown;
        for (const QString &number : batch.numbers.split(QLatin1Char(','), Qt::SkipEmptyParts)) {
            into.append(number);
            submitted[size_t(batch.part)].insert(number);
        }
    }
    for (PartState &part : m_parts) {
        part.accepted.sort();
        part.failed.sort();
        part.unknown.sort();
    }

    NumberStore recipients;
    m_listProblem = readRecipients(contents.header, recipients);
    m_pending.resize(size_t(parts));
    for (int k = 0; k < parts; ++k) {
        // A part whose rows are being written had nothing left to submit, unless the send was stopped: then
        // what was never submitted is its rest, not sent.
        const QSet<QString> &kinds = m_parts[size_t(k)].recorded;
        if (!kinds.isEmpty() && (!contents.stopped || kinds.contains(QStringLiteral("unsent"))))
            continue;
        // The part's own numbers in a personalised send, else the whole list.
        const bool sliced = !contents.header.slices.isEmpty();
        const qsizetype first = sliced ? contents.header.slices.at(k).first : 0;
        const qsizetype count = sliced ? contents.header.slices.at(k).second : contents.header.recipients;
        if (!m_listProblem.isEmpty()) {
            // Which numbers are missing is lost with the list; how many is not.
            const qsizetype missing = count - submitted[size_t(k)].size();
            m_unknownRest += std::max<qsizetype>(0, missing);
            continue;
        }
        for (qsizetype i = first; i < first + count; ++i) {
            const QString number = recipients.at(i);
            if (!submitted[size_t(k)].contains(number))
                m_pending[size_t(k)].append(number);
        }
        if (sliced)
            m_pending[size_t(k)].sort();
    }
}

InterruptedSend::~InterruptedSend() = default;

std::vector<std::unique_ptr<InterruptedSend>> InterruptedSend::ClaimAll(TdmData &data, int *busy,
                                                                        QStringList *errors)
{
    std::vector<std::unique_ptr<InterruptedSend>> sends;
    const QString folder = SendJournal::Folder();
    for (const QString &name : journalNames()) {
        try {
            std::unique_ptr<SendJournal> journal = SendJournal::Claim(folder + name);
            if (!journal) {
                if (busy)
                    ++*busy;
                continue;
            }
            sends.push_back(std::unique_ptr<InterruptedSend>(new InterruptedSend(std::move(journal), data)));
        } catch (const nelvo::Error &error) {
            if (errors)
                errors->append(error.text());
        }
    }
    return sends;
}

bool InterruptedSend::AnyWaiting()
{
    return !SendJournal::Waiting().isEmpty() || !RowSendJournal::Waiting().isEmpty();
}

qsizetype InterruptedSend::Submitted() const
{
    qsizetype count = 0;
    for (const PartState &part : m_parts)
        count += part.accepted.size() + part.failed.size();
    return count;
}

qsizetype InterruptedSend::Unknown() const
{
    qsizetype count = 0;
    for (const PartState &part : m_parts)
        count += part.unknown.size();
    return count;
}

qsizetype InterruptedSend::Unsent() const
{
    qsizetype count = m_unknownRest;
    for (const NumberStore &pending : m_pending)
        count += pending.size();
    return count;
}

bool InterruptedSend::NeedsRecording() const
{
    if (Unsent() > 0)
        return true;
    for (const PartState &part : m_parts) {
        const std::pair<QString, const NumberStore *> kinds[] = {{QStringLiteral("succ"), &part.accepted},
                                                                 {QStringLiteral("fail"), &part.failed},
                                                                 {QStringLiteral("unknown"), &part.unknown}};
        for (const auto &[kind, numbers] : kinds)
            if (!numbers->isEmpty() && !part.recorded.contains(kind))
                return true;
    }
    return false;
}

QString InterruptedSend::WhyNotResumable(const QString &loginId) const
{
    const SendJournal::Contents &contents = m_journal->Claimed();
    if (contents.stopped)
        return contents.stopReason.isEmpty()
                   ? QStringLiteral("这次发送已被停止")
                   : QStringLiteral("这次发送因“") + contents.stopReason + QStringLiteral("”已停止");
    if (!m_listProblem.isEmpty())
        return m_listProblem;
    const QString account = m_journal->Claimed().header.loginId;
    if (account.compare(loginId, Qt::CaseInsensitive) != 0)
        return QStringLiteral("这次发送属于帐号 ") + account + QStringLiteral("，当前帐号是 ") + loginId;
    return {};
}

QString InterruptedSend::Question() const
{
    return QStringLiteral("上次发送在完成前中断：已提交 %1 个号码，%2 个号码结果未知，还有 %3 个号码未发送。"
                          "是否继续发送这 %3 个号码？")
        .arg(Submitted())
        .arg(Unknown())
        .arg(Unsent());
}

SendReport InterruptedSend::Resume(TwebInterFace &facade, TdmData &data, const SendOptions &options)
{
    return complete(facade, data, options, WhyNotResumable(options.account.loginId).isEmpty());
}

SendReport InterruptedSend::Abandon(TwebInterFace &facade, TdmData &data)
{
    SendOptions options;
    options.refreshBalance = false;
    return complete(facade, data, options, false);
}

SendReport InterruptedSend::complete(TwebInterFace &facade, TdmData &data, const SendOptions &given,
                                     bool send)
{
    const SendJournal::Header &header = m_journal->Claimed().header;
    SendOptions options = given;
    options.scheduleTime = header.scheduleTime;

    SendReport report;
    report.parts = int(m_parts.size());
    report.recipients = header.recipients;
    report.beforeSendFile = header.beforeSendFile;
    report.result = SendReport::Result::Stopped;
    SendProgress progress;
    progress.parts = report.parts;
    progress.maximum = send ? Unsent() : 0;

    const auto release = qScopeGuard([&] {
        if (options.progress) {
            progress.stage = SendProgress::Stage::Finished;
            progress.label.clear();
            options.progress(progress);
        }
    });
    SendRun run(facade, data, *m_journal, options, report, progress, header.batchSize);
    run.tell(SendProgress::Stage::Started, QStringLiteral("短信发送进度："));
    std::vector<PendingStore> stores;
    stores.reserve(m_parts.size());
    QList<SendRun::Part> parts;
    for (size_t k = 0; k < m_parts.size(); ++k) {
        PartState &part = m_parts[k];
        if (send) {
            // A number that opted out since the send began gets none of its rest: it is recorded as not
            // sent and named in the opt-out file.
            OptOutExclusion excluded = ExcludeOptedOut(data, options.account.loginId, m_pending[k]);
            if (excluded.count() > 0) {
                report.optedOut += excluded.count();
                report.optOutFiles.append(excluded.file);
                report.notSentNumbers += excluded.count();
                part.notSent.merge(std::move(excluded.numbers));
            }
        }
        stores.emplace_back(send ? std::move(m_pending[k]) : NumberStore());
        if (!send) {
            report.notSentNumbers += m_pending[k].size();
            part.notSent = std::move(m_pending[k]);
        }
        m_pending[k] = NumberStore();
        parts.append({int(k), &part, &stores.back()});
    }
    run.sendParts(parts);
    for (const PartState &part : m_parts)
        report.unknownNumbers += part.unknown.size();
    run.recordParts(parts);
    m_unknownRest = 0;
    FinishJournal(data, *m_journal);
    report.result = SendReport::Result::Completed;
    return report;
}

RecoveryResult RecoverInterruptedSends(TwebInterFace &facade, TdmData &data, const RecoveryOptions &recovery,
                                       const SendOptions &options)
{
    const RecoveryChoice choice = recovery.choice;
    const auto tell = [&recovery](bool warning, const QString &text) {
        if (recovery.tell)
            recovery.tell({warning, text});
    };
    RecoveryResult result;
    // Taking up a send is sending: one at a time per database. A window does not wait at its start for
    // another program's send; what waits is taken up at the next start.
    SendLock lock(data, options.account.loginId);
    if (choice == RecoveryChoice::Ask && !lock.tryLock()) {
        result.busy = 1;
        return result;
    }
    if (choice != RecoveryChoice::Ask) {
        if (const SendNotice refusal = TakeSendLock(lock, options.waitForOtherSend); !refusal.isEmpty()) {
            if (recovery.tell)
                recovery.tell(refusal);
            result.failed = true;
            return result;
        }
    }
    QStringList errors;
    std::vector<std::unique_ptr<InterruptedSend>> sends;
    try {
        sends = InterruptedSend::ClaimAll(data, &result.busy, &errors);
        ForgetOrphanRecordMarks(data, journalNames());
    } catch (const nelvo::Error &error) {
        errors.append(error.text());
    }
    for (const QString &error : std::as_const(errors))
        tell(true, error);
    result.failed = !errors.isEmpty();

    for (const std::unique_ptr<InterruptedSend> &send : sends) {
        ++result.found;
        if (!send->NeedsRecording()) {
            // Only the tidying up was left.
            try {
                send->Abandon(facade, data);
            } catch (const nelvo::Error &) {
            }
            continue;
        }
        const QString summary = QStringLiteral("上次发送在完成前中断：已提交 %1 个号码，%2 个号码结果未知，"
                                               "还有 %3 个号码未发送。")
                                    .arg(send->Submitted())
                                    .arg(send->Unknown())
                                    .arg(send->Unsent());
        const QString unknownNote = send->Unknown() > 0 ? kUnknownNote : QString();
        const QString why = send->WhyNotResumable(options.account.loginId);
        bool resume = false;
        if (send->Unsent() > 0 && why.isEmpty()) {
            if (choice == RecoveryChoice::Ask)
                resume = recovery.ask && recovery.ask(send->Question());
            else
                resume = choice == RecoveryChoice::Resume;
        }
        try {
            if (resume) {
                const SendReport report = send->Resume(facade, data, options);
                result.allRestAccepted =
                    result.allRestAccepted && report.failedNumbers == 0 && report.notSentNumbers == 0;
                result.unknown += report.unknownNumbers;
                result.optedOut += report.optedOut;
                result.optOutFiles += report.optOutFiles;
                const QString optOut = report.optedOut > 0
                                           ? QStringLiteral("\r\n") + OptOutExclusionText(report.optedOut)
                                           : QString();
                if (!report.refusal.isEmpty())
                    tell(true, FinalSendNotice(report).text);
                else if (report.failedBatches > 0 || report.unknownNumbers > 0)
                    tell(true, (report.unknownNumbers > 0 ? kUnknownNote : unknownNote) +
                                   QStringLiteral("到短信管理中检查发送失败的短信！") + optOut);
                else
                    tell(false, QStringLiteral("发送成功！") + optOut);
                continue;
            }
            const SendReport report = send->Abandon(facade, data);
            result.allRestAccepted = result.allRestAccepted && report.notSentNumbers == 0;
            result.unknown += report.unknownNumbers;
            QString told = summary;
            if (!why.isEmpty() && send->Unsent() > 0)
                told += why + QStringLiteral("，不能继续发送。");
            if (report.notSentNumbers > 0)
                told += QStringLiteral("未发送的号码已记入发送失败的短信。");
            tell(false, told + unknownNote);
        } catch (const nelvo::Error &error) {
            result.failed = true;
            result.allRestAccepted = false;
            tell(true, QStringLiteral("上次中断的发送无法补记：") + error.text() +
                           QStringLiteral("\r\n下次启动时将再次处理。"));
        }
    }
    recoverRowSends(facade, data, recovery, options.account, result);
    return result;
}
