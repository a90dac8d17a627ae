/*
 * Exercises the send-statistics window against a throwaway database that is seeded once for the
 * whole case, with the program clock pinned so the date presets are fixed. The helpers sent and
 * answer insert outgoing and received rows into smssendlist. rowTexts and sheetRow flatten a table
 * row or a worksheet row into strings, so each expectation is a single comparison. Each test opens
 * a fresh window through openWindow and reads the grid, the summary, the chart series or the
 * exported workbook. init gives every test its own ScriptedPrompts, so prompt checks start empty.
 */
#include "Clock.h"
#include "CommonHelpers.h"
#include "DataModule.h"
#include "ScriptedPrompts.h"
#include "TempProgramFolder.h"
#include "Workbook.h"
#include "uit_SendStatistics.h"

#include <QBarSet>
#include <QChart>
#include <QChartView>
#include <QComboBox>
#include <QDateEdit>
#include <QFile>
#include <QLabel>
#include <QLineSeries>
#include <QPushButton>
#include <QRadioButton>
#include <QStackedBarSeries>
#include <QTableWidget>
#include <QtTest>

namespace {

// Inserts one outgoing record. listcount is the number count credited to the row, the text is
// `length` x characters, and the folder is 2 for status 1 and 3 otherwise. The expectations read
// status 1 as success, 0 as failure and 2 as unknown.
void sent(TdmData &data, const QString &when, const QString &number, double count, int status,
          int length = 10)
{
    data.Query(QStringLiteral("insert into smssendlist (loginid, sendlist, sendtext, sendtime, listcount, "
                              "smsfolder, sendstatus) values ('demo', :n, :t, :s, :c, :f, :st)"),
               {{QStringLiteral(":n"), number},
                {QStringLiteral(":t"), QString(length, QLatin1Char('x'))},
                {QStringLiteral(":s"), when},
                {QStringLiteral(":c"), count},
                {QStringLiteral(":f"), status == 1 ? 2 : 3},
                {QStringLiteral(":st"), status}});
}

// Inserts one received reply of type 接收 in folder 1. These rows feed the 收到回复 column and the chart
// line, not the sent counts.
void answer(TdmData &data, const QString &when)
{
    data.Query(QStringLiteral("insert into smssendlist (loginid, sendlist, sendtext, sendtime, listcount, "
                              "smsfolder, smstype) values ('demo', '13900000001', 'TD', :s, 1, 1, '接收')"),
               {{QStringLiteral(":s"), when}});
}

// Precondition: every cell in the row holds an item, since item() is dereferenced without a check.
QStringList rowTexts(const QTableWidget *grid, int row)
{
    QStringList texts;
    for (int column = 0; column < grid->columnCount(); ++column)
        texts.append(grid->item(row, column)->text());
    return texts;
}

// Worksheet cells are 1-based, and columns 1 to 8 match the eight table columns.
QStringList sheetRow(const nelvo::Worksheet &sheet, int row)
{
    QStringList texts;
    for (int column = 1; column <= 8; ++column)
        texts.append(sheet.text(row, column));
    return texts;
}

} // namespace

// The 发送统计 window over a small database: it opens on the last 30 days, shows the figures in the table
// and the chart, regroups, and exports what it shows.
class TestStatisticsWindow : public QObject
{
    Q_OBJECT

    std::unique_ptr<TempProgramFolder> m_folder;
    std::unique_ptr<TdmData> m_data;
    ScriptedPrompts *m_prompts = nullptr;

    // The window is destroyed when the returned pointer goes out of scope at the end of each test,
    // so tests share no window state.
    std::unique_ptr<TfrmSendStatistics> openWindow()
    {
        auto window =
            std::make_unique<TfrmSendStatistics>(*m_data, QStringLiteral("demo"), CarrierLengths(70), 70);
        window->show();
        return window;
    }

private Q_SLOTS:
    void initTestCase()
    {
        // With now fixed at 2026-04-02 10:00, 近30天 spans 2026-03-04 to 2026-04-02 and 今年 starts on
        // 2026-01-01.
        nelvo::setClock([] { return QDateTime(QDate(2026, 4, 2), QTime(10, 0)); });
        m_folder = std::make_unique<TempProgramFolder>();
        m_data = std::make_unique<TdmData>(m_folder->database());
        sent(*m_data, QStringLiteral("2026-03-04 08:00:00"), QStringLiteral("13900000001"), 1, 1);
        sent(*m_data, QStringLiteral("2026-03-31 12:00:00"), QStringLiteral("/sendlist/a.txt"), 120, 1);
        sent(*m_data, QStringLiteral("2026-03-31 12:00:00"), QStringLiteral("/sendlist/b.txt"), 5, 0);
        // The window counts a 100-character text as two messages for one number, which is why
        // 2026-04-01 shows 1 number and 2 messages.
        sent(*m_data, QStringLiteral("2026-04-01 09:00:00"), QStringLiteral("13800000000"), 1, 2, 100);
        sent(*m_data, QStringLiteral("2026-03-03 23:59:59"), QStringLiteral("13900000002"), 1,
             1); // 31 days ago
        answer(*m_data, QStringLiteral("2026-04-01 10:00:00"));
        answer(*m_data, QStringLiteral("2026-04-02 09:00:00"));
    }
    // An empty function restores the real clock for whatever runs after this case.
    void cleanupTestCase() { nelvo::setClock({}); }
    void init() { m_prompts = ScriptedPrompts::install(); }

    void opensOnTheLast30DaysByDay()
    {
        auto window = openWindow();
        QCOMPARE(window->cbbPreset->currentText(), QStringLiteral("近30天"));
        QCOMPARE(window->datFrom->date(), QDate(2026, 3, 4));
        QCOMPARE(window->datTo->date(), QDate(2026, 4, 2));
        QVERIFY(window->rbtnDay->isChecked());
        QTableWidget *grid = window->grdStats;
        // Thirty days from 03-04 to 04-02 inclusive, plus the 合计 row; the 03-03 record falls
        // outside the range.
        QCOMPARE(grid->rowCount(), 30 + 1);
        QCOMPARE(rowTexts(grid, 0), (QStringList{"2026-03-04 周三", "1", "1", "1", "0", "0", "0", "0"}));
        // Row 27 is 2026-03-31. The two list records give 120 + 5 = 125 numbers, all with short
        // texts, so 125 messages with 120 successes and 5 failures.
        QCOMPARE(rowTexts(grid, 27),
                 (QStringList{"2026-03-31 周二", "125", "125", "120", "5", "0", "0", "0"}));
        QCOMPARE(rowTexts(grid, 28), (QStringList{"2026-04-01 周三", "1", "2", "0", "0", "1", "1", "0"}));
        // Totals are 1 + 125 + 1 = 127 numbers and 1 + 125 + 2 = 128 messages, plus the two
        // replies on 04-01 and 04-02.
        QCOMPARE(rowTexts(grid, 30), (QStringList{"合计", "127", "128", "121", "5", "1", "2", "0"}));
        QVERIFY(grid->item(30, 0)->font().bold());
        QVERIFY2(window->lblSummary->text().contains(QStringLiteral("发送 127 个号码、128 条短信")),
                 qPrintable(window->lblSummary->text()));
        QVERIFY(m_prompts->shown().isEmpty());

        // The chart shows the same figures: outcomes stacked per day, the answers as a line.
        const QList<QAbstractSeries *> series = window->chtStats->chart()->series();
        QCOMPARE(series.size(), 2);
        const auto *outcomes = qobject_cast<QStackedBarSeries *>(series.at(0));
        QVERIFY(outcomes);
        QCOMPARE(outcomes->barSets().size(), 3);
        QCOMPARE(outcomes->barSets().at(0)->label(), QStringLiteral("成功"));
        // There is one bar per day in range; index 27 is 03-31 and index 28 is 04-01, matching the
        // table rows.
        QCOMPARE(outcomes->barSets().at(0)->count(), 30);
        QCOMPARE(outcomes->barSets().at(0)->at(27), 120.0);
        QCOMPARE(outcomes->barSets().at(1)->at(27), 5.0);
        QCOMPARE(outcomes->barSets().at(2)->at(28), 1.0);
        const auto *answers = qobject_cast<QLineSeries *>(series.at(1));
        QVERIFY(answers);
        // Index 29 is 04-02, the day of the second reply.
        QCOMPARE(answers->at(29).y(), 1.0);
    }

    void regroupsAndTakesPresetsAndOwnDates()
    {
        auto window = openWindow();
        window->rbtnMonth->click();
        QTableWidget *grid = window->grdStats;
        QCOMPARE(grid->rowCount(), 2 + 1);
        // March keeps only the 03-04 to 03-31 records: 1 + 120 + 5 = 126 numbers and 1 + 120 = 121
        // successes.
        QCOMPARE(rowTexts(grid, 0), (QStringList{"2026年03月", "126", "126", "121", "5", "0", "0", "0"}));
        QCOMPARE(rowTexts(grid, 1), (QStringList{"2026年04月", "1", "2", "0", "0", "1", "2", "0"}));

        window->rbtnWeek->click();
        QCOMPARE(grid->rowCount(), 5 + 1);
        // The last week is clipped to the end of the range, so it runs from 03-30 to 04-02.
        QCOMPARE(grid->item(4, 0)->text(), QStringLiteral("2026年第14周（03-30至04-02）"));

        const int thisYear = window->cbbPreset->findText(QStringLiteral("今年"));
        window->cbbPreset->setCurrentIndex(thisYear);
        // setCurrentIndex alone does not emit activated, which fires only on a user's choice, so
        // the test emits it to run the preset handling.
        Q_EMIT window->cbbPreset->activated(thisYear);
        QCOMPARE(window->datFrom->date(), QDate(2026, 1, 1));
        // 今年 also takes in the 03-03 record, adding one number, one message and one success to the
        // 30-day totals.
        QCOMPARE(rowTexts(grid, grid->rowCount() - 1),
                 (QStringList{"合计", "128", "129", "122", "5", "1", "2", "0"}));

        // Dates of one's own wait for 查询, and say so in the preset box.
        window->datFrom->setDate(QDate(2026, 3, 31));
        window->datTo->setDate(QDate(2026, 3, 31));
        QCOMPARE(window->cbbPreset->currentText(), QStringLiteral("自定义"));
        // The grid still shows 今年 grouped by week (14 weeks), since changed dates wait for 查询.
        QCOMPARE(grid->rowCount(), 14 + 1);
        window->rbtnDay->click();
        // Changing the grouping reruns the figures with the dates now in the editors, so 03-31
        // alone gives one day plus 合计.
        QCOMPARE(grid->rowCount(), 1 + 1);

        window->datFrom->setDate(QDate(2026, 4, 1));
        // The from date 04-01 is later than the to date 03-31, so the query clears the grid,
        // states the reason in the summary and leaves nothing to export, all without a prompt.
        window->btnQuery->click();
        QCOMPARE(grid->rowCount(), 0);
        QCOMPARE(window->lblSummary->text(), QStringLiteral("开始日期晚于结束日期，请重新选择时段。"));
        QVERIFY(!window->btnExport->isEnabled());
        QVERIFY(m_prompts->shown().isEmpty());
    }

    // A skin is a style sheet applied to the whole program: the chart takes its colours (the dark 太空蓝
    // here) rather than staying a white box, also when the skin is switched while the window is open.
    void followsTheSkin()
    {
        // The skin file is read from the source tree named by NELVO_SOURCE_DIR; the test fails
        // here if the file cannot be opened.
        QFile dark(qEnvironmentVariable("NELVO_SOURCE_DIR") + QStringLiteral("/resources/skins/skin3.skn"));
        QVERIFY(dark.open(QIODevice::ReadOnly));
        qApp->setStyleSheet(QString::fromUtf8(dark.readAll()));
        auto window = openWindow();
        QChart *chart = window->chtStats->chart();
        QCOMPARE(chart->backgroundBrush().color(), QColor(0x1e, 0x29, 0x3b));
        QCOMPARE(chart->axes().at(0)->labelsColor(), QColor(0xe2, 0xe8, 0xf0));
        qApp->setStyleSheet(QString());
        // QTRY_COMPARE retries for a while, since the restyled chart may only update once events
        // are processed.
        QTRY_COMPARE(chart->backgroundBrush().color(), window->palette().color(QPalette::Window));
    }

    void exportsWhatItShows()
    {
        auto window = openWindow();
        window->rbtnMonth->click();
        QTemporaryDir dir;
        const QString path = dir.filePath(QStringLiteral("统计.xlsx"));
        // The queued text answers the save-file prompt, so the export goes to a file in the
        // temporary folder.
        m_prompts->queueText(path);
        window->btnExport->click();
        QCOMPARE(m_prompts->shown().at(0).kind, QStringLiteral("saveFile"));
        QCOMPARE(m_prompts->last()->text, QStringLiteral("已经成功导出！"));

        const nelvo::Workbook workbook = nelvo::Workbook::open(path);
        const nelvo::Worksheet &sheet = workbook.sheet(1);
        // Row 1 holds the title with account, date range and grouping, and row 2 holds the
        // headers; data starts on row 3.
        QCOMPARE(sheet.text(1, 1), QStringLiteral("发送统计  帐号：demo  2026-03-04 至 2026-04-02  按月"));
        QCOMPARE(sheetRow(sheet, 2),
                 (QStringList{"时段", "号码数", "短信条数", "成功", "失败", "结果未知", "收到回复", "退订"}));
        QCOMPARE(sheetRow(sheet, 3), (QStringList{"2026年03月", "126", "126", "121", "5", "0", "0", "0"}));
        QCOMPARE(sheetRow(sheet, 4), (QStringList{"2026年04月", "1", "2", "0", "0", "1", "2", "0"}));
        QCOMPARE(sheetRow(sheet, 5), (QStringList{"合计", "127", "128", "121", "5", "1", "2", "0"}));
        // Row 5 being the last used row shows that nothing is written below the 合计 row.
        QCOMPARE(sheet.lastUsedCell().row, 5);

        // A cancelled dialog writes nothing and says nothing more.
        m_prompts->clear();
        window->btnExport->click();
        // The single prompt is the save-file one; no success message follows the cancel.
        QCOMPARE(m_prompts->shown().size(), 1);
    }
};

QTEST_MAIN(TestStatisticsWindow)
#include "tst_statisticswindow.moc"
