/*
 * Imports the first sheet of a workbook inside one database transaction. A row handler is called
 * for each data row, and progress and log lines go to an ImportMonitor. RunSheetImport reads the
 * file first, then opens the database and begins the transaction, and hands the rows to runRows,
 * which counts the handler's verdicts in the result. An exception inside one row counts that row
 * as rejected. Any other exception, or a failed commit, rolls everything back and sets stored to
 * zero.
 */
#include "SheetImport.h"

#include "BusyIndicator.h"
#include "Clock.h"
#include "NelvoError.h"
#include "Prompts.h"
#include "Workbook.h"
#include "uit_DataBase.h"

#include <QDir>
#include <QSqlError>

namespace nelvo {

namespace {

QString stamped(const QString &text)
{
    return now().toString(QStringLiteral("yyyy-MM-dd hh:mm:ss ")) + text;
}

QString failureMessage(const QString &path, const QString &reason)
{
    return QStringLiteral("导入文件“%1”失败：%2").arg(QDir::toNativeSeparators(path), reason);
}

void runRows(const Worksheet &sheet, int lastRow, ImportMonitor &monitor, const SheetImportOptions &options,
             const RowHandler &handler, SheetImportResult &result)
{
    int steps = 0;
    // One SheetRow is reused for every row: its cells are overwritten in place and its titles are
    // read once from row 1.
    SheetRow row;
    row.cells.resize(options.columns);
    for (int c = 1; c <= options.columns; ++c)
        row.titles.append(sheet.text(1, c));
    // Row 1 holds the titles, so data runs from row 2 to lastRow.
    for (int s = 2; s <= lastRow; ++s) {
        row.number = s;
        for (int c = 1; c <= options.columns; ++c)
            row.cells[c - 1] = sheet.text(s, c);
        try {
            const RowVerdict verdict = handler(row);
            // A skipped row also skips the progress and stop check below. For example, if sheet
            // row 11 is skipped, no progress is reported for the tenth data row.
            if (verdict.kind == RowVerdict::Kind::Skipped)
                continue;
            if (verdict.kind == RowVerdict::Kind::Rejected) {
                ++result.rejected;
                monitor.Log(verdict.logLine);
                continue;
            }
            ++result.stored;
        } catch (const std::exception &) {
            // A row the database refused; the others still go in.
            ++result.rejected;
            monitor.Log(RowFailedLine(s));
        }
        ++steps;
        // Progress and the stop question come every tenth data row: sheet rows 11, 21, 31 and so
        // on.
        if ((s - 1) % 10 != 0)
            continue;
        monitor.Progress(steps, s - 1, result.total);
        if (!monitor.StopRequested())
            continue;
        if (AskYesNo(QStringLiteral("您真的终止当前导入进程吗？")) == mrYes) {
            result.stopped = true;
            break;
        }
        // When askAgainAfterNo is set, the stop request is left standing, so the question is asked
        // again ten rows later.
        if (!options.askAgainAfterNo)
            monitor.WithdrawStop();
    }
}

} // namespace

QString RowFailedLine(int sheetRow)
{
    return QStringLiteral("第%1行数据由于数据不符合标准无法导入！").arg(sheetRow);
}

SheetImportResult RunSheetImport(const QString &path, TdmData &data, ImportMonitor &monitor,
                                 const SheetImportOptions &options, const RowHandler &handler)
{
    SheetImportResult result;
    BusyScope busy;

    // The whole file is read before anything is written: a file that cannot be read leaves the database
    // as it was. The message of the workbook library already names the file.
    Workbook book;
    try {
        book = Workbook::open(path);
    } catch (const Error &error) {
        result.failed = true;
        result.error = error.text();
        monitor.Failed(result.error);
        return result;
    }
    const Worksheet &sheet = book.sheet(1);
    // total counts the data rows: a last used row of 101 gives 100, and a sheet with only titles
    // gives 0.
    const int lastRow = sheet.lastUsedCell().row;
    result.total = lastRow - 1;

    const bool open = data.Open();
    QSqlDatabase db = data.conData();
    // Short-circuiting means no transaction is started when Open fails.
    if (!open || !db.transaction()) {
        result.failed = true;
        // The open error takes precedence; the driver's last error is used only when Open reported
        // none.
        result.error =
            failureMessage(path, data.OpenError().isEmpty() ? db.lastError().text() : data.OpenError());
        monitor.Failed(result.error);
        return result;
    }

    try {
        monitor.Started(result.total);
        monitor.Log(stamped(options.startedText));
        runRows(sheet, lastRow, monitor, options, handler, result);
    } catch (const std::exception &error) {
        // Something other than a row failed (the window, memory): keep nothing rather than half a file.
        db.rollback();
        result.failed = true;
        result.stored = 0;
        result.error = failureMessage(path, QString::fromStdString(error.what()));
        monitor.Failed(result.error);
        return result;
    }

    // A stopped import still reaches the commit, so rows stored before the user stopped are kept.
    if (result.stopped)
        monitor.Log(stamped(QStringLiteral("导入已终止，已导入%1行").arg(result.stored)));
    monitor.Log(stamped(QStringLiteral("导入完成")));
    // A failed commit is treated like a failed import: rollback, stored reset to zero, and only
    // Failed is reported, not Finished.
    if (!db.commit()) {
        const QString reason = db.lastError().text();
        db.rollback();
        result.failed = true;
        result.stored = 0;
        result.error = failureMessage(path, reason);
        monitor.Failed(result.error);
        return result;
    }
    monitor.Finished(result.total);
    return result;
}

} // namespace nelvo
