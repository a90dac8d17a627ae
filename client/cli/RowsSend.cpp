/*
 * Runs the rows send from a workbook in a fixed order. It opens the workbook, then takes the send
 * lock and reopens the database. It refuses to start while an interrupted send waits. importRows
 * then checks and stores the first sheet's rows in one transaction with a journal. RowSender sends
 * the stored row ids and the journal is finished. The report is turned into printed totals and an
 * exit code.
 */
#include "RowsSend.h"

#include "CommonHelpers.h"
#include "DataModule.h"
#include "InterruptedSend.h"
#include "MessageRows.h"
#include "MessageTemplate.h"
#include "NelvoError.h"
#include "NelvoSend.h"
#include "RowSendJournal.h"
#include "RowSender.h"
#include "SendArguments.h"
#include "SendLock.h"
#include "TgParams.h"
#include "Workbook.h"
#include "webService.h"

#include <QDir>
#include <QSqlError>

#include <cstdio>
#include <memory>

namespace {

void say(const QString &text)
{
    std::printf("%s\n", qUtf8Printable(text));
    std::fflush(stdout);
}

void complain(const QString &text)
{
    std::fprintf(stderr, "nelvosend: %s\n", qUtf8Printable(text));
    std::fflush(stderr);
}

// The result of importRows. Rows go either into ids or into repeated, never both, because any
// repeat rolls back the whole import.
struct ImportedRows
{
    QList<qint64> ids;
    int rejected = 0;
    QList<int> repeated; // sheet rows equal to rows pending or sent lately
    // Created only when at least one row was written. Finishing it after the send marks this send
    // as done.
    std::unique_ptr<RowSendJournal> journal;
};

struct CheckedRow
{
    int sheetRow = 0;
    QString number;
    QString text;
};

// One transaction: a file is imported whole or not at all. Its rows' journal is on the disk before the
// rows are committed, so that no kill leaves imported rows that no --resume knows about.
bool importRows(const nelvo::Worksheet &sheet, TdmData &data, bool again, const QString &scheduleTime,
                const QString &templateText, ImportedRows &imported)
{
    // The last used cell bounds the scan: its row is the last row read, and its column is how many
    // cells make up the titles and each templated row.
    const int last = sheet.lastUsedCell().row;
    const int columns = sheet.lastUsedCell().column;
    RowTemplate rowTemplate;
    if (!templateText.isEmpty()) {
        QStringList titles;
        for (int column = 1; column <= columns; ++column)
            titles.append(sheet.text(1, column));
        // Placeholders are matched against the first row's titles. Any placeholder without a title
        // stops the import before the transaction begins.
        rowTemplate = PrepareRowTemplate(templateText, titles);
        if (!rowTemplate.unknown.isEmpty()) {
            complain(QStringLiteral("模板中的 {%1} 在第一行的标题中找不到，文件没有导入")
                         .arg(rowTemplate.unknown.join(QStringLiteral("}、{"))));
            return false;
        }
    }
    QSqlDatabase db = data.conData();
    if (!db.transaction()) {
        complain(db.lastError().text());
        return false;
    }
    try {
        QList<CheckedRow> accepted;
        // A first row that is not a number holds the titles, as the exported template does; with a
        // template it always does.
        const int first = templateText.isEmpty() && IsMobileNumber(sheet.text(1, 1)) ? 1 : 2;
        for (int row = first; row <= last; ++row) {
            QString text = sheet.text(row, 2);
            // The template fills only rows whose first cell holds something. Other rows keep the
            // second column's text and are left to CheckMessageRow.
            if (!templateText.isEmpty() && !sheet.text(row, 1).trimmed().isEmpty()) {
                QStringList cells;
                for (int column = 1; column <= columns; ++column)
                    cells.append(sheet.text(row, column));
                QString lacking;
                text = FillRowTemplate(rowTemplate, cells, &lacking);
                // An empty result means a cell the template needs is blank. The row is counted as
                // rejected and the rest of the sheet still goes in.
                if (text.isEmpty()) {
                    complain(QStringLiteral("第%1行没有“%2”，没有导入").arg(row).arg(lacking));
                    ++imported.rejected;
                    continue;
                }
            }
            const MessageRowCheck check = CheckMessageRow(row, sheet.text(row, 1), text, gParams.SmsLengths);
            // Skipped rows are neither imported nor counted as rejected.
            if (check.kind == MessageRowCheck::Kind::Skipped)
                continue;
            if (check.kind == MessageRowCheck::Kind::Rejected) {
                complain(check.reason);
                ++imported.rejected;
                continue;
            }
            accepted.append({row, check.number, check.text});
        }
        // Checked before any row goes in, so that rows repeated inside the file are no repeats.
        if (!again) {
            // Runs only without --again. It compares number and text against the account's pending
            // rows and rows sent lately.
            RecentRowMatcher recent(data, gParams.LoginID);
            for (const CheckedRow &row : std::as_const(accepted))
                if (recent.Matches(row.number, row.text))
                    imported.repeated.append(row.sheetRow);
        }
        // Nothing has been written yet, so the rollback leaves the database as it was. Returning
        // true lets the caller list the repeated rows instead of a generic failure.
        if (!imported.repeated.isEmpty()) {
            db.rollback();
            return true;
        }
        PendingRowWriter writer(data, gParams.LoginID);
        for (const CheckedRow &row : std::as_const(accepted))
            imported.ids.append(writer.Append(row.number, row.text));
        if (!imported.ids.isEmpty())
            imported.journal = RowSendJournal::Create({gParams.LoginID, scheduleTime, imported.ids});
    } catch (const nelvo::Error &error) {
        db.rollback();
        complain(QStringLiteral("无法保存待发送的短信：") + error.text());
        return false;
    }
    // If the commit fails, the journal already on disk would name rows that never went in.
    // Finishing it keeps a later --resume from looking for them.
    if (!db.commit()) {
        complain(QStringLiteral("无法保存待发送的短信：") + db.lastError().text());
        db.rollback();
        if (imported.journal)
            imported.journal->Finish();
        return false;
    }
    return true;
}

// A result of 0 reads as success; any other code is printed with the gateway's message.
QString outcome(const RowSendProgress &progress)
{
    if (progress.result == 0)
        return QStringLiteral("成功");
    return QStringLiteral("失败 %1 %2").arg(progress.result).arg(progress.message);
}

} // namespace

// Every early return gives 2 (BadUsage). The exit code is 1 when the rows were imported but not
// all went through.
int SendWorkbookRows(const SendArguments &arguments, TdmData &data)
{
    nelvo::Workbook book;
    try {
        book = nelvo::Workbook::open(arguments.rowsFile);
    } catch (const nelvo::Error &error) {
        complain(QStringLiteral("无法读取文件 ") + arguments.rowsFile + QStringLiteral("：") + error.text());
        return BadUsage;
    }
    const auto waitForOtherSend = [](const QString &holder) {
        say((holder.isEmpty() ? QStringLiteral("另一个程序") : holder) +
            QStringLiteral("正在用同一个数据库发送短信，等待它发送结束……"));
    };
    // The rows go in once the lock is held: what another sender filed meanwhile is seen, and a database
    // file restored meanwhile is the one they go into.
    SendLock lock(data, gParams.LoginID);
    if (const SendNotice refusal = TakeSendLock(lock, waitForOtherSend); !refusal.isEmpty()) {
        complain(refusal.text);
        complain(QStringLiteral("短信没有发送"));
        return BadUsage;
    }
    // A connection opened before waiting for the lock could still point at a file that was
    // replaced in the meantime. Reopening picks up the current one.
    data.Close();
    if (!data.Open()) {
        complain(data.OpenError());
        return BadUsage;
    }
    // If the folder check throws, interrupted stays false and the send goes ahead.
    bool interrupted = false;
    try {
        interrupted = InterruptedSend::AnyWaiting();
    } catch (const nelvo::Error &) {
        // The send-list folder is unusable: the journal of this send says so.
    }
    if (interrupted) {
        complain(QStringLiteral("上次发送在完成前中断。请先用 --resume 继续发送其余号码，"
                                "或用 --abandon 把其余号码记为未发送，再开始新的发送。"));
        return BadUsage;
    }
    ImportedRows imported;
    if (!importRows(book.sheet(1), data, arguments.again, arguments.scheduleTime, arguments.templateText,
                    imported))
        return BadUsage;
    // From here on the rows live in the database, so the workbook is not needed during the send.
    book.close();
    if (!imported.repeated.isEmpty()) {
        complain(SheetRowList(imported.repeated) +
                 QStringLiteral("与待发送或 %1 天内已发送的短信相同（号码和内容都相同）。文件没有导入，"
                                "短信没有发送。确实要再次发送，请加 --again。")
                     .arg(kRecentRowDays));
        return BadUsage;
    }
    // With no rows stored, some rejected rows give exit 1. A file with no message rows at all
    // gives exit 2.
    if (imported.ids.isEmpty()) {
        if (imported.rejected > 0) {
            say(QStringLiteral("没有可发送的短信：%1 行未导入").arg(imported.rejected));
            return SomeFailed;
        }
        complain(QStringLiteral("文件中没有短信：") + QDir::toNativeSeparators(arguments.rowsFile));
        return BadUsage;
    }
    say(QStringLiteral("导入 %1 行，%2 行未导入").arg(imported.ids.size()).arg(imported.rejected));

    TwebInterFace facade({}, {}, ProxyToUse(gParams.UseProxy == 1));
    RowSendOptions options;
    options.account = {gParams.LoginID, gParams.AccountPwd};
    options.scheduleTime = arguments.scheduleTime;
    options.refreshBalance = false;
    // The lock taken above stays held until this function returns, because it lives in this scope.
    options.lockHeldByCaller = true;
    options.progress = [](const RowSendProgress &progress) {
        // Progress at position 0 is not printed; only rows that have an outcome are.
        if (progress.position > 0)
            say(QStringLiteral("第 %1/%2 条：%3 %4")
                    .arg(progress.position)
                    .arg(progress.maximum)
                    .arg(progress.number, outcome(progress)));
    };
    const RowSendReport report = RowSender(facade, data).SendRows(imported.ids, options);
    // Whatever the send ended with, it ended here: rows not sent wait in the window's list, as told.
    try {
        // This runs whatever the report says, so a refused send still leaves a finished journal.
        // Its rows stay pending rather than waiting for --resume.
        imported.journal->Finish();
    } catch (const nelvo::Error &error) {
        complain(error.text());
    }
    if (report.result == RowSendReport::Result::Refused) {
        complain(QStringLiteral("短信没有发送，已导入的行留在待发送的短信中"));
        return BadUsage;
    }
    if (report.result == RowSendReport::Result::RecordFailed)
        complain(QStringLiteral("发送记录无法保存，发送已停止：") + report.recordError);
    else if (!report.refusal.isEmpty())
        complain(QStringLiteral("发送已停止：") + report.refusal);
    say(QStringLiteral("共 %1 条：成功 %2 条，失败 %3 条（留在待发送的短信中），结果未知 %4 条")
            .arg(report.total)
            .arg(report.sent)
            .arg(report.failed)
            .arg(report.unknown));
    if (report.optedOut > 0)
        ReportOptedOut(report.optedOut, {report.optOutFile});
    if (report.unknown > 0)
        complain(
            QStringLiteral("%1条短信的发送结果未知，可能已经发出，请到历史记录中核对").arg(report.unknown));
    // For example, 10 rows imported with 9 sent and 1 of unknown result gives exit 1, as does any
    // rejected row even if every stored row was sent.
    const bool allAccepted = imported.rejected == 0 && report.result == RowSendReport::Result::Completed &&
                             report.sent == imported.ids.size();
    return allAccepted ? AllAccepted : SomeFailed;
}
