#include "RowSender.h"

#include "Clock.h"
#include "DataModule.h"
#include "NelvoError.h"
#include "OptOutList.h"
#include "RowFiling.h"
#include "RowFilingThread.h"
#include "SendLock.h"
#include "webService.h"

#include <QSet>

#include <algorithm>
#include <optional>

RowSendReport RowSender::SendPending(const RowSendOptions &options)
{
    m_loginId = options.account.loginId;
    return run([&] { return LoadPendingRows(m_data, options.account.loginId); }, options);
}

RowSendReport RowSender::SendRows(const QList<qint64> &ids, const RowSendOptions &options)
{
    m_loginId = options.account.loginId;
    return run([&] { return LoadUnsentRows(m_data, ids); }, options);
}

namespace {

// A row whose reply is in and whose record is not yet committed.
struct RowOutcome
{
    PendingRow row;
    int result = 0;
    bool mayHaveArrived = false;
    QString when;
    QString sequence;
};

void fileOutcome(RowFiling &filing, const RowOutcome &outcome, const QString &scheduleTime)
{
    if (outcome.result == 0)
        filing.Sent(outcome.row.id, outcome.when, scheduleTime, outcome.sequence);
    else if (outcome.mayHaveArrived)
        filing.Unknown(outcome.row.id, outcome.when, scheduleTime);
    else
        filing.BackToPending(outcome.row.id, outcome.row.folder);
}

// Names a row that stays filed as outcome unknown because its own record could not be written.
QString unrecorded(const RowOutcome &outcome)
{
    return (outcome.result == 0 ? QStringLiteral("\r\n已发送的号码：")
                                : QStringLiteral("\r\n未能记录结果的号码：")) +
           outcome.row.number + QStringLiteral("（已记为发送结果未知）");
}

} // namespace

RowSendReport RowSender::run(const std::function<QList<PendingRow>()> &load, const RowSendOptions &options)
{
    RowSendReport report;
    SendLock lock(m_data, options.account.loginId);
    if (!options.lockHeldByCaller) {
        report.lockRefusal = TakeSendLock(lock, options.waitForOtherSend);
        if (!report.lockRefusal.isEmpty())
            return report;
    }
    // Read under the lock: rows another program sent meanwhile are no longer pending.
    QList<PendingRow> rows = load();
    // Rows to opted-out numbers never go; they stay pending, where the user sees them and may delete them.
    try {
        const OptOutExclusion excluded = ExcludeOptedOutRows(rows);
        report.optedOut = int(excluded.count());
        report.optOutFile = excluded.file;
    } catch (const nelvo::Error &error) {
        report.result = RowSendReport::Result::RecordFailed;
        report.recordError = error.text();
        return report;
    }
    report.total = int(rows.size());
    if (rows.isEmpty()) {
        report.result = RowSendReport::Result::Nothing;
        return report;
    }
    if (options.confirm && !options.confirm(RowSendQuestion(rows, report.optedOut))) {
        report.result = RowSendReport::Result::Cancelled;
        return report;
    }

    qint64 sequence = nelvo::now().toString(QStringLiteral("yyyyMMddhhmmsszzz")).toLongLong();
    report.firstSequence = QString::number(sequence);
    RowSendProgress progress;
    progress.maximum = report.total;
    if (options.progress)
        options.progress(progress);
    report.result = RowSendReport::Result::Completed;

    // Each row is filed as outcome unknown before its request leaves, so that a crash or a kill before its
    // record cannot leave it pending, to be sent twice.
    RowFilingThread filing(m_data.Settings());
    filing.Start([id = rows.first().id](RowFiling &f) { f.InFlight(id); });
    if (const QString failure = filing.Wait(); !failure.isEmpty()) {
        report.result = RowSendReport::Result::RecordFailed;
        report.recordError = failure;
        return finish(report, options);
    }
    std::optional<RowOutcome> unfiled;
    qsizetype markedNotSent = -1; // a row filed as in flight whose request never left
    for (qsizetype i = 0; i < rows.size(); ++i) {
        const PendingRow &row = rows.at(i);
        const qint64 next = i + 1 < rows.size() ? rows.at(i + 1).id : 0;
        // While the gateway library holds this row (its pause, then the request), the row before goes on
        // record and the next one is filed as in flight: one commit, on the disk before the next request
        // leaves, and the disk's waits hidden behind the pause.
        filing.Start([previous = unfiled, next, &options](RowFiling &f) {
            if (previous)
                fileOutcome(f, *previous, options.scheduleTime);
            if (next != 0)
                f.InFlight(next);
        });
        const QString sequenceText = QString::number(sequence);
        const ServiceResult answer =
            m_facade.SubmitSMS(options.account, row.number, row.text, options.scheduleTime);
        const int result = answer.accepted() ? 0 : answer.code.value_or(-1);
        const bool mayHaveArrived = answer.mayHaveArrived();
        const RowOutcome outcome{row, result, mayHaveArrived, DbDateTime(nelvo::now()), sequenceText};
        if (result == 0) {
            report.lastSequence = sequenceText;
            ++sequence;
            ++report.sent;
        } else if (mayHaveArrived) {
            ++report.unknown;
        } else {
            ++report.failed;
        }
        const QString failure = filing.Wait();
        if (!failure.isEmpty()) {
            // All of that commit is rolled back: the row before stays filed as outcome unknown, and the
            // next row pending. The send stops; this row's outcome is still written below.
            report.result = RowSendReport::Result::RecordFailed;
            report.recordError = failure + (unfiled ? unrecorded(*unfiled) : QString());
            unfiled = outcome;
            break;
        }
        unfiled = outcome;
        progress.position = int(i + 1);
        progress.sent = report.sent;
        progress.failed = report.failed;
        progress.unknown = report.unknown;
        progress.number = row.number;
        progress.result = result;
        progress.message = answer.message;
        if (options.progress)
            options.progress(progress);
        // A refusal of the whole account is the answer every later row would get.
        const bool accountRefused = answer.refusedAccount();
        if (next != 0 && accountRefused)
            report.refusal = answer.message.trimmed();
        if (next != 0 && (accountRefused || (options.stopRequested && options.stopRequested()))) {
            report.result = RowSendReport::Result::Stopped;
            markedNotSent = i + 1;
            break;
        }
    }

    // The last outcome on record, and a row filed for a request that never left pending again.
    filing.Start([&](RowFiling &f) {
        if (unfiled)
            fileOutcome(f, *unfiled, options.scheduleTime);
        if (markedNotSent >= 0)
            f.BackToPending(rows.at(markedNotSent).id, rows.at(markedNotSent).folder);
    });
    if (const QString failure = filing.Wait(); !failure.isEmpty()) {
        if (report.result != RowSendReport::Result::RecordFailed) {
            report.result = RowSendReport::Result::RecordFailed;
            report.recordError = failure;
        }
        if (unfiled)
            report.recordError += unrecorded(*unfiled);
        if (markedNotSent >= 0)
            report.recordError += QStringLiteral("\r\n未发送的号码：") + rows.at(markedNotSent).number +
                                  QStringLiteral("（已记为发送结果未知）");
    }
    return finish(report, options);
}

OptOutExclusion RowSender::ExcludeOptedOutRows(QList<PendingRow> &rows)
{
    OptOutExclusion exclusion;
    if (rows.isEmpty())
        return exclusion;
    NumberStore numbers;
    numbers.reserve(rows.size());
    for (const PendingRow &row : std::as_const(rows))
        numbers.append(row.number);
    numbers.sort();
    exclusion = ExcludeOptedOut(m_data, m_loginId, numbers);
    if (exclusion.count() == 0)
        return exclusion;
    QSet<QString> listed;
    for (qsizetype i = 0; i < exclusion.numbers.size(); ++i)
        listed.insert(exclusion.numbers.at(i));
    rows.erase(std::remove_if(rows.begin(), rows.end(),
                              [&listed](const PendingRow &row) { return listed.contains(row.number); }),
               rows.end());
    return exclusion;
}

QString RowSendQuestion(const QList<PendingRow> &rows, int optedOut)
{
    QSet<QString> numbers;
    for (const PendingRow &row : rows)
        numbers.insert(row.number);
    // Every row was checked to fit one message when it was imported: a row is one message of one part.
    QString question = QStringLiteral("您确认要发送这一批短信吗？\r\n共 %1 行，%2 个号码，%3 条短信（%3 段）")
                           .arg(rows.size())
                           .arg(numbers.size())
                           .arg(rows.size());
    if (optedOut > 0)
        question += QStringLiteral("\r\n") + OptOutExclusionText(optedOut);
    return question;
}

RowSendReport RowSender::finish(const RowSendReport &report, const RowSendOptions &options)
{
    if (options.refreshBalance)
        m_facade.QueryBalance(options.account);
    return report;
}

RowSendNotice FinalRowSendNotice(const RowSendReport &report, bool rowsRemain)
{
    RowSendNotice notice;
    if (report.result == RowSendReport::Result::RecordFailed) {
        notice.warning = true;
        notice.text = QStringLiteral("发送记录无法保存，发送已停止：") + report.recordError;
        return notice;
    }
    if (!report.refusal.isEmpty()) {
        notice.warning = true;
        notice.text =
            QStringLiteral("发送已停止：%1。已发送%2条，未发送%3条，仍然处于表格中的短信尚未发送成功！")
                .arg(report.refusal)
                .arg(report.sent)
                .arg(report.total - report.sent - report.unknown);
    } else if (report.result == RowSendReport::Result::Stopped) {
        notice.warning = true;
        notice.text =
            QStringLiteral("发送已停止，已发送%1条，仍然处于表格中的短信尚未发送成功！").arg(report.sent);
    } else if (rowsRemain) {
        notice.warning = true;
        notice.text = QStringLiteral("发送完毕，仍然处于表格中的短信是未发送成功的短信，请您重新发送！");
    } else {
        notice.text = QStringLiteral("发送完毕，请到历史记录中查看已发送短信！");
    }
    if (report.unknown > 0) {
        notice.warning = true;
        notice.text += QStringLiteral("\r\n%1条短信的发送结果未知，可能已经发出，请到历史记录中核对")
                           .arg(report.unknown);
    }
    if (report.optedOut > 0)
        notice.text += QStringLiteral("\r\n") + OptOutExclusionText(report.optedOut) +
                       QStringLiteral("（留在表格中，号码保存在：") + report.optOutFile +
                       QStringLiteral("）");
    return notice;
}
