#pragma once

#include <QString>
#include <QStringList>

#include <functional>

class TdmData;

namespace nelvo {

// Reading a spreadsheet into the database, row by row, in one transaction.
//
// The procedure owns everything around the rows: opening the workbook (.xls, .xlsx, .csv and whatever else
// Workbook::open reads), counting the rows, the transaction, the progress every ten rows, the stop question,
// the log lines of the start and the end, and failures outside the rows. The caller owns the rows: a
// handler gets each data row (sheet rows 2 to the last used one; row 1 holds titles) and stores it or says
// why not. A caller plugs in its own columns like this:
//
//     TfrmAddressImport &window = ...;                  // the import window (import_ui), or any monitor
//     const QString path = TfrmAddressImport::ChooseFile();
//     if (path.isEmpty())
//         return;
//     nelvo::SheetImportOptions options;
//     options.columns = 2;                              // read columns 1 and 2
//     options.startedText = QStringLiteral("导入开始");   // the first log line after the date and time
//     window.Run(path, data, options, [&](const nelvo::SheetRow &row) {
//         if (row.cell(1).isEmpty())
//             return nelvo::RowVerdict::Skipped();      // no log line, no progress step
//         if (!valid(row.cell(2)))                      // a check of the caller's own
//             return nelvo::RowVerdict::Rejected(QStringLiteral("第%1行……").arg(row.number));
//         data.Query(QStringLiteral("insert into phrase (phrasetypeID, phrasetext) values (:t, :x)"),
//                    {{QStringLiteral(":t"), typeId}, {QStringLiteral(":x"), row.cell(1)}});
//         return nelvo::RowVerdict::Stored();
//     });
//
// A handler that throws (nelvo::Error from TdmData, or any std::exception) has the row logged as
// "第<row>行数据由于数据不符合标准无法导入！"; the import goes on. Its statements run inside the import's
// transaction on the shared connection, so it must not begin or commit one itself.

// One data row of the sheet as a person sees it.
struct SheetRow
{
    int number = 0;     // the sheet's row number, 2 for the first data row
    QStringList cells;  // columns 1..SheetImportOptions::columns
    QStringList titles; // the same columns of row 1
    // Column from 1; an empty text past the columns read.
    QString cell(int column) const
    {
        return column >= 1 && column <= cells.size() ? cells.at(column - 1) : QString();
    }
    QString title(int column) const
    {
        return column >= 1 && column <= titles.size() ? titles.at(column - 1) : QString();
    }
};

// What the handler did with a row.
struct RowVerdict
{
    enum class Kind
    {
        Stored,   // counted, advances the progress
        Rejected, // not stored; `logLine` goes to the log; no progress step
        Skipped   // not stored, nothing logged, no progress step
    };
    Kind kind = Kind::Stored;
    QString logLine;

    static RowVerdict Stored() { return {Kind::Stored, {}}; }
    static RowVerdict Rejected(const QString &line) { return {Kind::Rejected, line}; }
    static RowVerdict Skipped() { return {Kind::Skipped, {}}; }
};

using RowHandler = std::function<RowVerdict(const SheetRow &row)>;

struct SheetImportOptions
{
    // How many columns of each row the handler gets; 0 for every used column of the first sheet.
    int columns = 9;
    // The log line after the date and time at the start.
    QString startedText = QStringLiteral("开始导入!");
    // After "No" to the stop question: false withdraws the stop request, true asks again ten rows later.
    bool askAgainAfterNo = false;
    // A handler that holds its stored rows back and writes them many at a time (one statement for many
    // rows, which a server answers far sooner than one statement each) sets this. The import calls it
    // after every `batchRows` rows, before a stop and at the end; it writes the rows held so far and
    // returns the sheet numbers of those the database refused (logged like a row that threw; the others
    // are stored). Log lines wait for it, so they come in the rows' order. Such a handler keeps its own
    // statements from spoiling the transaction: the import sets no savepoint around its rows.
    std::function<QList<int>()> flush;
    int batchRows = 500;
};

// Where the import shows itself: the import window, or a test's recorder. Calls come in this order:
// Started, then Log and Progress any number of times, then Finished (after a started import) or Failed.
class ImportMonitor
{
public:
    virtual ~ImportMonitor() = default;
    // The rows to read are known: progress "0/total", the bar's range, the log emptied, the window shown.
    virtual void Started(int total) = 0;
    virtual void Log(const QString &line) = 0;
    // Every ten rows: `steps` rows stored or failed so far, `row` − 1 the data rows read so far. The window
    // lets pending events through here, so its stop button works.
    virtual void Progress(int steps, int readRows, int total) = 0;
    // Whether the user asked to stop since the last call of WithdrawStop.
    virtual bool StopRequested() const = 0;
    virtual void WithdrawStop() = 0;
    // The user, having asked to stop, is asked whether the import really ends here; true to stop.
    virtual bool ConfirmStop() = 0;
    // The end of an import that ran (completely or stopped): the bar full, the window closable.
    virtual void Finished(int total) = 0;
    // An error outside the rows; nothing of this import is kept. The window shows `message` and is
    // closable.
    virtual void Failed(const QString &message) = 0;
};

struct SheetImportResult
{
    int total = 0;    // data rows in the sheet (last used row − 1)
    int stored = 0;   // rows the handler stored (kept in the database unless `failed`)
    int rejected = 0; // rows refused by the handler or failed while storing
    bool stopped = false;
    bool failed = false; // the file could not be read or the transaction failed; nothing was kept
    QString error;       // the message of a failure, naming the file
};

// Runs the whole import. Never throws: failures outside the rows come back in the result (and through
// ImportMonitor::Failed).
SheetImportResult RunSheetImport(const QString &path, TdmData &data, ImportMonitor &monitor,
                                 const SheetImportOptions &options, const RowHandler &handler);

// The log line of a row that could not be stored, as the import writes it.
QString RowFailedLine(int sheetRow);

} // namespace nelvo
