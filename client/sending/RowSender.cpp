#include "RowSender.h"

#include "Clock.h"
#include "NelvoError.h"
#include "SendLock.h"
#include "TgParams.h"
#include "uit_DataBase.h"
#include "webService.h"

#include <QSqlError>

RowSendReport RowSender::SendPending(const QString &loginId, const RowSendOptions &options)
{
    return run([&] { return LoadPendingRows(m_data, loginId); }, options);
}

RowSendReport RowSender::SendRows(const QList<qint64> &ids, const RowSendOptions &options)
{
    return run([&] { return LoadUnsentRows(m_data, ids); }, options);
}

RowSendReport RowSender::run(const std::function<QList<PendingRow>()> &load, const RowSendOptions &options)
{
    RowSendReport report;
    SendLock lock(m_data.DatabaseFile());
    if (!TakeSendLock(lock, options.waitForOtherSend))
        return report;
    // Read under the lock: rows another program sent meanwhile are no longer pending.
    const QList<PendingRow> rows = load();
    report.total = int(rows.size());
    if (rows.isEmpty()) {
        report.result = RowSendReport::Result::Nothing;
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
    // record cannot leave it pending, to be sent twice. The record of one row and that mark of the next
    // share a commit: one wait for the disk per row.
    try {
        inTransaction([&] { FileRowAsInFlight(m_data, rows.first().id); });
    } catch (const nelvo::Error &error) {
        report.result = RowSendReport::Result::RecordFailed;
        report.recordError = error.text();
        return finish(report, options);
    }
    for (qsizetype i = 0; i < rows.size(); ++i) {
        const PendingRow &row = rows.at(i);
        const QString sequenceText = QString::number(sequence);
        const int result = m_facade.SubmitSMS(gParams.LoginID, gParams.AccountPwd, row.number, row.text,
                                              options.scheduleTime, sequenceText);
        const bool mayHaveArrived = result != 0 && m_facade.LastSubmitMayHaveArrived();
        const QString when = DbDateTime(nelvo::now());
        if (result == 0) {
            report.lastSequence = sequenceText;
            ++sequence;
            ++report.sent;
        } else if (mayHaveArrived) {
            ++report.unknown;
        } else {
            ++report.failed;
        }
        progress.position = int(i + 1);
        progress.sent = report.sent;
        progress.failed = report.failed;
        progress.unknown = report.unknown;
        progress.number = row.number;
        progress.result = result;
        if (options.progress)
            options.progress(progress);
        const bool stop = i + 1 < rows.size() && options.stopRequested && options.stopRequested();
        const bool more = i + 1 < rows.size() && !stop;
        try {
            inTransaction([&] {
                if (result == 0)
                    FileRowAsSent(m_data, row.id, when, options.scheduleTime, sequenceText);
                else if (mayHaveArrived)
                    FileRowAsUnknown(m_data, row.id, when, options.scheduleTime);
                else
                    ReturnRowToPending(m_data, row.id, row.folder);
                if (more)
                    FileRowAsInFlight(m_data, rows.at(i + 1).id);
            });
        } catch (const nelvo::Error &error) {
            // The row stays filed as outcome unknown, so it is not sent again; the user hears which.
            report.result = RowSendReport::Result::RecordFailed;
            report.recordError = error.text() +
                                 (result == 0 ? QStringLiteral("\r\n已发送的号码：")
                                              : QStringLiteral("\r\n未能记录结果的号码：")) +
                                 row.number + QStringLiteral("（已记为发送结果未知）");
            break;
        }
        if (stop) {
            report.result = RowSendReport::Result::Stopped;
            break;
        }
    }
    return finish(report, options);
}

void RowSender::inTransaction(const std::function<void()> &work)
{
    QSqlDatabase db = m_data.conData();
    if (!m_data.Open() || !db.transaction())
        throw nelvo::Error(m_data.OpenError().isEmpty() ? db.lastError().text() : m_data.OpenError());
    try {
        work();
    } catch (const nelvo::Error &) {
        db.rollback();
        throw;
    }
    if (!db.commit()) {
        const QString reason = db.lastError().text();
        db.rollback();
        throw nelvo::Error(reason);
    }
}

RowSendReport RowSender::finish(const RowSendReport &report, const RowSendOptions &options)
{
    if (options.refreshBalance)
        m_facade.QueryBalance(gParams.LoginID, gParams.AccountPwd);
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
    if (report.result == RowSendReport::Result::Stopped) {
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
    return notice;
}
