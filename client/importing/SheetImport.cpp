#include "SheetImport.h"

#include "BusyIndicator.h"
#include "Clock.h"
#include "DataModule.h"
#include "NelvoError.h"
#include "Workbook.h"

#include <QDir>
#include <QSqlError>
#include <QSqlQuery>

#include <algorithm>
#include <utility>
#include <vector>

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

// A sheet whose rows are read, numbered as if all parts were one long sheet.
struct SheetPart
{
    const Worksheet *sheet;
    int lastRow;
    int offset; // added to the part's own row number
};

QStringList titlesOf(const Worksheet &sheet, int columns)
{
    QStringList titles;
    for (int c = 1; c <= columns; ++c)
        titles.append(sheet.text(1, c));
    return titles;
}

// The first sheet, and the sheets after it that repeat its title row: .xls holds 65,536 rows a sheet, so
// longer lists (our own exports among them) go on in the following sheets under the same titles.
std::vector<SheetPart> partsOf(const Workbook &book, int columns)
{
    const QStringList titles = titlesOf(book.sheet(1), columns);
    std::vector<SheetPart> parts{{&book.sheet(1), book.sheet(1).lastUsedCell().row, 0}};
    const bool titled =
        std::any_of(titles.begin(), titles.end(), [](const QString &t) { return !t.isEmpty(); });
    for (int i = 2; titled && i <= book.sheetCount() && titlesOf(book.sheet(i), columns) == titles; ++i) {
        const SheetPart &previous = parts.back();
        parts.push_back(
            {&book.sheet(i), book.sheet(i).lastUsedCell().row, previous.offset + previous.lastRow - 1});
    }
    return parts;
}

void runRows(const std::vector<SheetPart> &parts, ImportMonitor &monitor, const SheetImportOptions &options,
             const RowHandler &handler, SheetImportResult &result)
{
    int steps = 0;
    int held = 0; // rows handled since the last flush
    // With a flush, a line waits for the rows before it: the flush may name one of them as refused.
    std::vector<std::pair<int, QString>> lines;
    const auto log = [&](int sheetRow, const QString &line) {
        if (options.flush)
            lines.emplace_back(sheetRow, line);
        else
            monitor.Log(line);
    };
    const auto flush = [&] {
        if (!options.flush)
            return;
        for (const int refused : options.flush()) {
            --result.stored;
            ++result.rejected;
            lines.emplace_back(refused, RowFailedLine(refused));
        }
        std::stable_sort(lines.begin(), lines.end(),
                         [](const auto &a, const auto &b) { return a.first < b.first; });
        for (const auto &line : lines)
            monitor.Log(line.second);
        lines.clear();
        held = 0;
    };
    SheetRow row;
    row.cells.resize(options.columns);
    row.titles = titlesOf(*parts.front().sheet, options.columns);
    for (const SheetPart &part : parts) {
        for (int s = 2; s <= part.lastRow; ++s) {
            const int n = part.offset + s;
            row.number = n;
            for (int c = 1; c <= options.columns; ++c)
                row.cells[c - 1] = part.sheet->text(s, c);
            if (options.flush && held >= std::max(1, options.batchRows))
                flush();
            ++held;
            try {
                const RowVerdict verdict = handler(row);
                if (verdict.kind == RowVerdict::Kind::Skipped)
                    continue;
                if (verdict.kind == RowVerdict::Kind::Rejected) {
                    ++result.rejected;
                    log(n, verdict.logLine);
                    continue;
                }
                ++result.stored;
            } catch (const std::exception &) {
                // A row the database refused; the others still go in.
                ++result.rejected;
                log(n, RowFailedLine(n));
            }
            ++steps;
            if ((n - 1) % 10 != 0)
                continue;
            monitor.Progress(steps, n - 1, result.total);
            if (!monitor.StopRequested())
                continue;
            if (monitor.ConfirmStop()) {
                flush();
                result.stopped = true;
                return;
            }
            if (!options.askAgainAfterNo)
                monitor.WithdrawStop();
        }
    }
    flush();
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
    SheetImportOptions resolved = options;
    if (resolved.columns <= 0)
        resolved.columns = std::max(1, book.sheet(1).lastUsedCell().column);
    const std::vector<SheetPart> parts = partsOf(book, resolved.columns);
    result.total = parts.back().offset + parts.back().lastRow - 1;

    const bool open = data.Open();
    QSqlDatabase db = data.conData();
    if (!open || !db.transaction()) {
        result.failed = true;
        result.error =
            failureMessage(path, data.OpenError().isEmpty() ? db.lastError().text() : data.OpenError());
        monitor.Failed(result.error);
        return result;
    }

    try {
        monitor.Started(result.total);
        monitor.Log(stamped(options.startedText));
        // Nothing to read is worth saying: the user may have picked the wrong file or sheet.
        if (result.total <= 0) {
            const QStringList titles = titlesOf(*parts.front().sheet, resolved.columns);
            const bool blank =
                std::all_of(titles.begin(), titles.end(), [](const QString &t) { return t.isEmpty(); });
            monitor.Log(blank ? QStringLiteral("文件是空的，没有可以导入的数据。")
                              : QStringLiteral("文件中只有标题行，没有可以导入的数据。"));
        }
        if (data.IsServer() && !options.flush) {
            // PostgreSQL ends the whole transaction at a refused row; a savepoint per row keeps the others.
            QSqlQuery savepoint(db);
            const RowHandler guarded = [&](const SheetRow &row) {
                if (!savepoint.exec(QStringLiteral("SAVEPOINT sheet_row")))
                    throw Error(savepoint.lastError().text());
                try {
                    const RowVerdict verdict = handler(row);
                    savepoint.exec(QStringLiteral("RELEASE SAVEPOINT sheet_row"));
                    return verdict;
                } catch (const std::exception &) {
                    savepoint.exec(QStringLiteral("ROLLBACK TO SAVEPOINT sheet_row"));
                    throw;
                }
            };
            runRows(parts, monitor, resolved, guarded, result);
        } else {
            runRows(parts, monitor, resolved, handler, result);
        }
    } catch (const std::exception &error) {
        // Something other than a row failed (the window, memory): keep nothing rather than half a file.
        db.rollback();
        result.failed = true;
        result.stored = 0;
        result.error = failureMessage(path, QString::fromStdString(error.what()));
        monitor.Failed(result.error);
        return result;
    }

    if (result.stopped)
        monitor.Log(stamped(QStringLiteral("导入已终止，已导入%1行").arg(result.stored)));
    monitor.Log(stamped(QStringLiteral("导入完成")));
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
