/*
 * Drives TfrmAddressImport::Run over real xls, xlsx and csv files. Run reads the data rows under a
 * title row and hands each one to a caller-supplied RowHandler, whose verdict (stored, rejected,
 * skipped) feeds the counts in SheetImportResult. As it works, Run writes log lines to memError,
 * progress to lblImport and pbImport, and enables the close button. init gives every test a fresh
 * folder, a database with an empty phrase table, a new window, and ScriptedPrompts, which answers
 * questions from a queue and records every prompt shown. The sheets are built with
 * nelvo::Workbook, and phraseHandler supplies the verdicts most tests check.
 */
#include "DataModule.h"
#include "ScriptedPrompts.h"
#include "TempProgramFolder.h"
#include "Workbook.h"
#include "uit_Import.h"

#include <QFile>
#include <QLabel>
#include <QPlainTextEdit>
#include <QProgressBar>
#include <QPushButton>
#include <QSqlQuery>
#include <QtTest>

using nelvo::RowVerdict;
using nelvo::SheetRow;

namespace {

// Rows of (text, type) under a title row, saved in the format of the file's extension.
QString writeSheet(const QString &path, const QList<QStringList> &rows)
{
    nelvo::Workbook book;
    nelvo::Worksheet &sheet = book.sheet(1);
    // The titles sit on row 1, and data row r is written to sheet row r+2. The first data row is
    // therefore row 2, which is the number the handler's messages use.
    sheet.setText(1, 1, QStringLiteral("短语内容"));
    sheet.setText(1, 2, QStringLiteral("短语类型"));
    for (int r = 0; r < rows.size(); ++r)
        for (int c = 0; c < rows[r].size(); ++c)
            sheet.setText(r + 2, c + 1, rows[r][c]);
    book.saveAs(path);
    return path;
}

// Makes rows "短语1" up to "短语<count>", all of type "1", so phraseHandler stores every one of them.
QList<QStringList> numberedRows(int count)
{
    QList<QStringList> rows;
    for (int i = 1; i <= count; ++i)
        rows.append({QStringLiteral("短语%1").arg(i), QStringLiteral("1")});
    return rows;
}

} // namespace

// The shared import window over a real database file: the rows, the log, progress, stop, failures.
class ImportWindow : public QObject
{
    Q_OBJECT

    std::unique_ptr<TempProgramFolder> m_folder;
    std::unique_ptr<TdmData> m_data;
    std::unique_ptr<TfrmAddressImport> m_window;
    ScriptedPrompts *m_prompts = nullptr;

    int phraseCount()
    {
        // count(*) always returns one row, so reading it without checking next() is fine.
        QSqlQuery q = m_data->Query(QStringLiteral("select count(*) from phrase"));
        q.next();
        return q.value(0).toInt();
    }

    // Stores column 1 as a phrase; refuses rows whose column 2 is not "1"; skips empty texts.
    nelvo::RowHandler phraseHandler()
    {
        return [this](const SheetRow &row) {
            // A skipped row counts toward the total but is neither stored nor rejected.
            if (row.cell(1).isEmpty())
                return RowVerdict::Skipped();
            if (row.cell(2) != QStringLiteral("1"))
                return RowVerdict::Rejected(QStringLiteral("第%1行类型不对").arg(row.number));
            // The text is bound rather than spliced into the SQL, so quotes, % and _ are stored
            // exactly as given.
            m_data->Query(QStringLiteral("insert into phrase (phrasetypeID, phrasetext) values (1, :t)"),
                          {{QStringLiteral(":t"), row.cell(1)}});
            return RowVerdict::Stored();
        };
    }

    // Each log entry lands on its own line of memError.
    QStringList logLines() const { return m_window->memError->toPlainText().split(QLatin1Char('\n')); }

private Q_SLOTS:
    void init()
    {
        m_folder = std::make_unique<TempProgramFolder>();
        m_data = std::make_unique<TdmData>(m_folder->database());
        // Emptying the phrase table makes every count in the tests start from 0.
        m_data->ExecuteText(QStringLiteral("delete from phrase"));
        m_window = std::make_unique<TfrmAddressImport>();
        // Each test gets a fresh set of queued answers and an empty record of shown prompts.
        m_prompts = ScriptedPrompts::install();
    }

    void cleanup()
    {
        // Teardown runs in reverse order of creation: the window first, then the connection, then
        // the folder that holds the database.
        m_window.reset();
        m_data.reset();
        m_folder.reset();
    }

    void importsEachFormat_data()
    {
        QTest::addColumn<QString>("fileName");
        QTest::newRow("xls") << QStringLiteral("phrases.xls");
        QTest::newRow("xlsx") << QStringLiteral("phrases.xlsx");
        QTest::newRow("csv") << QStringLiteral("phrases.csv");
    }

    // Stored, refused and skipped rows; the log names refused rows by their sheet row; one commit.
    void importsEachFormat()
    {
        QFETCH(QString, fileName);
        // Sheet row 2 is stored. Row 3 has no text and is skipped. Row 4 has type 2 and is
        // rejected as 第4行. Row 5 is stored. That gives total 4, stored 2, rejected 1.
        const QString path = writeSheet(m_folder->root() + QLatin1Char('/') + fileName,
                                        {{QStringLiteral("早上好"), QStringLiteral("1")},
                                         {QString(), QStringLiteral("2")},
                                         {QStringLiteral("晚安"), QStringLiteral("2")},
                                         {QStringLiteral("O'Brien 100%_"), QStringLiteral("1")}});
        nelvo::SheetImportOptions options;
        options.columns = 2;
        const nelvo::SheetImportResult result = m_window->Run(path, *m_data, options, phraseHandler());

        QCOMPARE(result.total, 4);
        QCOMPARE(result.stored, 2);
        QCOMPARE(result.rejected, 1);
        QVERIFY(!result.stopped && !result.failed);
        QCOMPARE(phraseCount(), 2);
        QSqlQuery q = m_data->Query(QStringLiteral("select phrasetext from phrase order by 编号"));
        QVERIFY(q.next());
        QCOMPARE(q.value(0).toString(), QStringLiteral("早上好"));
        QVERIFY(q.next());
        QCOMPARE(q.value(0).toString(), QStringLiteral("O'Brien 100%_"));

        const QStringList log = logLines();
        // The log holds three lines: the start line, the one rejection, and the finish line.
        QCOMPARE(log.size(), 3);
        QVERIFY(log[0].endsWith(QStringLiteral("开始导入!")));
        QCOMPARE(log[1], QStringLiteral("第4行类型不对"));
        QVERIFY(log[2].endsWith(QStringLiteral("导入完成")));
        // Progress counts every data row read, including skipped and rejected ones, against the
        // total.
        QCOMPARE(m_window->lblImport->text(), QStringLiteral("导入进度：4/4"));
        QCOMPARE(m_window->pbImport->value(), m_window->pbImport->maximum());
        QVERIFY(m_window->btnClose->isEnabled());
        QVERIFY(m_window->isVisible());
        // A run without problems shows no prompt at all.
        QVERIFY(m_prompts->shown().isEmpty());
        // Committed: a new transaction can begin.
        QVERIFY(m_data->conData().transaction());
        QVERIFY(m_data->conData().rollback());
    }

    // A file without data rows says so, whether it has titles or nothing at all.
    void nothingToImport_data()
    {
        QTest::addColumn<QString>("fileName");
        QTest::addColumn<bool>("titles");
        QTest::addColumn<QString>("said");
        QTest::newRow("title row only") << "titles.xlsx" << true << "文件中只有标题行，没有可以导入的数据。";
        QTest::newRow("empty workbook") << "empty.xlsx" << false << "文件是空的，没有可以导入的数据。";
        QTest::newRow("empty text file") << "empty.csv" << false << "文件是空的，没有可以导入的数据。";
    }
    void nothingToImport()
    {
        QFETCH(QString, fileName);
        QFETCH(bool, titles);
        QFETCH(QString, said);
        const QString path = m_folder->root() + QLatin1Char('/') + fileName;
        // With titles, only the title row is written. Without them, a zero-byte file is made, and
        // for .xlsx an empty workbook is saved over it, so the csv stays zero bytes.
        if (titles) {
            writeSheet(path, {});
        } else {
            QFile file(path);
            QVERIFY(file.open(QIODevice::WriteOnly));
            file.close();
            if (fileName.endsWith(QStringLiteral(".xlsx")))
                nelvo::Workbook().saveAs(path);
        }
        nelvo::SheetImportOptions options;
        // This custom startedText takes the place of the default 开始导入! on the first log line.
        options.startedText = QStringLiteral("导入开始");
        const nelvo::SheetImportResult result = m_window->Run(path, *m_data, options, phraseHandler());
        QCOMPARE(result.total, 0);
        QVERIFY(!result.failed);
        QCOMPARE(m_window->lblImport->text(), QStringLiteral("导入进度：0/0"));
        const QStringList log = logLines();
        QCOMPARE(log.size(), 3);
        QVERIFY(log[0].endsWith(QStringLiteral("导入开始")));
        QCOMPARE(log[1], said);
    }

    // A row the database refuses is logged with the standard line, counts as a step, and the rest goes in.
    void failingRowIsLoggedAndSkipped()
    {
        // Twelve data rows occupy sheet rows 2 to 13.
        const QString path = writeSheet(m_folder->root() + QStringLiteral("/phrases.xlsx"), numberedRows(12));
        const nelvo::SheetImportResult result = m_window->Run(path, *m_data, {}, [this](const SheetRow &row) {
            // Row 3 first runs a failing statement. The expected counts of 11 stored and 1
            // rejected show that Run treats the row as rejected, with the standard line, even
            // though the phrase itself would be valid.
            if (row.number == 3)
                m_data->Query(QStringLiteral("insert into nosuchtable values (1)"));
            return phraseHandler()(row);
        });
        QCOMPARE(result.stored, 11);
        QCOMPARE(result.rejected, 1);
        QCOMPARE(phraseCount(), 11);
        QVERIFY(logLines().contains(QStringLiteral("第3行数据由于数据不符合标准无法导入！")));
    }

    void stopQuestion_data()
    {
        QTest::addColumn<QList<bool>>("answers");
        QTest::addColumn<bool>("askAgain");
        QTest::addColumn<int>("questions");
        QTest::addColumn<int>("stored");
        // The stop is pressed while row 5 is read and seen after row 11 (every tenth row).
        QTest::newRow("yes keeps rows 2 to 11") << QList<bool>{true} << false << 1 << 10;
        QTest::newRow("no withdraws the request") << QList<bool>{false} << false << 1 << 40;
        // With no and then yes, and askAgainAfterNo set, the question comes after row 11 and again
        // after row 21, so rows 2 to 21 are kept (20).
        QTest::newRow("no, asked again ten rows later") << QList<bool>{false, true} << true << 2 << 20;
    }

    void stopQuestion()
    {
        QFETCH(QList<bool>, answers);
        QFETCH(bool, askAgain);
        QFETCH(int, questions);
        QFETCH(int, stored);
        // The answers are consumed in queue order, one for each question shown.
        for (bool yes : answers)
            yes ? m_prompts->queueYes() : m_prompts->queueNo();
        const QString path = writeSheet(m_folder->root() + QStringLiteral("/phrases.xls"), numberedRows(40));
        nelvo::SheetImportOptions options;
        options.askAgainAfterNo = askAgain;
        QString labelAtQuestion;
        const nelvo::SheetImportResult result =
            m_window->Run(path, *m_data, options, [&](const SheetRow &row) {
                // The stop is requested during row 5 but only asked about at the next check.
                if (row.number == 5)
                    m_window->btnCancel->click();
                // While rows are read the window cannot be closed.
                m_window->btnClose->click();
                m_window->close();
                // The clicks above must leave the window visible while rows are read. Throwing
                // here makes the test fail if they did not.
                if (!m_window->isVisible())
                    throw std::runtime_error("closed while importing");
                return phraseHandler()(row);
            });

        QCOMPARE(m_prompts->shown().size(), questions);
        for (const ScriptedPrompts::Shown &shown : m_prompts->shown()) {
            QCOMPARE(shown.kind, QStringLiteral("question"));
            QCOMPARE(shown.text, QStringLiteral("您真的终止当前导入进程吗？"));
        }
        QCOMPARE(result.stored, stored);
        QCOMPARE(phraseCount(), stored);
        // The import counts as stopped exactly when fewer than all 40 rows were stored.
        QCOMPARE(result.stopped, stored < 40);
        if (result.stopped)
            QVERIFY(logLines()
                        .at(logLines().size() - 2)
                        .endsWith(QStringLiteral("导入已终止，已导入%1行").arg(stored)));
        QVERIFY(m_window->btnClose->isEnabled());
        // Once Run returns, the close button actually closes the window.
        m_window->btnClose->click();
        QVERIFY(!m_window->isVisible());
    }

    // Sheets after the first that repeat its titles go on with it (.xls ends a sheet at 65,536 rows);
    // rows are numbered as in one long sheet. A sheet with other titles is not read.
    void continuationSheets()
    {
        nelvo::Workbook book;
        const auto fill = [](nelvo::Worksheet &sheet, const QString &title, const QList<QStringList> &rows) {
            sheet.setText(1, 1, title);
            sheet.setText(1, 2, QStringLiteral("短语类型"));
            for (int r = 0; r < rows.size(); ++r)
                for (int c = 0; c < rows[r].size(); ++c)
                    sheet.setText(r + 2, c + 1, rows[r][c]);
        };
        // Sheet 1 holds data rows 2 to 4. Sheet2 repeats the titles, so its rows continue as 5 (四,
        // stored) and 6 (五, type 9, rejected as 第6行). 说明 has a different first title, so it is not
        // read. That gives total 5, stored 4.
        fill(book.sheet(1), QStringLiteral("短语内容"), numberedRows(3));
        fill(book.addSheet(QStringLiteral("sheet2")), QStringLiteral("短语内容"),
             {{QStringLiteral("四"), QStringLiteral("1")}, {QStringLiteral("五"), QStringLiteral("9")}});
        fill(book.addSheet(QStringLiteral("说明")), QStringLiteral("别的"), numberedRows(5));
        const QString path = m_folder->root() + QStringLiteral("/long.xls");
        book.saveAs(path);

        const nelvo::SheetImportResult result = m_window->Run(path, *m_data, {}, phraseHandler());
        QCOMPARE(result.total, 5);
        QCOMPARE(result.stored, 4);
        QCOMPARE(phraseCount(), 4);
        QVERIFY(logLines().contains(QStringLiteral("第6行类型不对")));
        QCOMPARE(m_window->lblImport->text(), QStringLiteral("导入进度：5/5"));
    }

    void unreadableFile_data()
    {
        QTest::addColumn<QByteArray>("content");
        QTest::addColumn<QString>("fileName");
        QTest::newRow("missing") << QByteArray() << QStringLiteral("missing.xls");
        QTest::newRow("corrupt xls") << QByteArray("\xD0\xCF\x11\xE0\xA1\xB1\x1A\xE1garbage", 16)
                                     << QStringLiteral("broken.xls");
        QTest::newRow("corrupt xlsx")
            << QByteArray("PK\x03\x04 not really a zip", 24) << QStringLiteral("broken.xlsx");
        QTest::newRow("not a spreadsheet") << QByteArray("\x7F"
                                                         "ELF\x02\x01\x01",
                                                         7)
                                           << QStringLiteral("program.xls");
    }

    // A message naming the file; nothing stored, no transaction left open, the window closable.
    void unreadableFile()
    {
        QFETCH(QByteArray, content);
        QFETCH(QString, fileName);
        const QString path = m_folder->root() + QLatin1Char('/') + fileName;
        // An empty content writes no file, which gives the missing-file case.
        if (!content.isEmpty()) {
            QFile file(path);
            QVERIFY(file.open(QIODevice::WriteOnly));
            file.write(content);
        }
        // The handler must never run for a file that cannot be read.
        bool called = false;
        const nelvo::SheetImportResult result = m_window->Run(path, *m_data, {}, [&](const SheetRow &) {
            called = true;
            return RowVerdict::Stored();
        });
        QVERIFY(result.failed);
        QVERIFY(!called);
        // Exactly one message is shown, and it contains the file name.
        QCOMPARE(m_prompts->shown().size(), 1);
        QVERIFY2(m_prompts->shown().first().text.contains(fileName),
                 qPrintable(m_prompts->shown().first().text));
        QVERIFY(!m_window->IsRunning());
        QVERIFY(m_window->btnClose->isEnabled());
        QCOMPARE(phraseCount(), 0);
        // A new transaction can begin, so none was left open after the failure.
        QVERIFY(m_data->conData().transaction());
        QVERIFY(m_data->conData().rollback());
    }
};

// QTEST_MAIN creates the application that the window's widgets need.
QTEST_MAIN(ImportWindow)
#include "tst_importwindow.moc"
