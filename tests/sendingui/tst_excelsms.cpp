/*
 * Exercises the spreadsheet send page end to end: template export, workbook import with row checks
 * and duplicate questions, clearing the grid, and sending its rows to a loopback gateway service.
 * Each test gets a fresh program folder, a started FakeServiceProcess whose address is exported
 * for the gateway library, reset gParams, a web interface whose status texts are collected, a data
 * module and scripted prompts. The page itself is built lazily by window(), so a test can seed
 * smssendlist first. The file dialogs are answered by texts queued on the prompts, and message
 * boxes by queued Yes or No answers. cleanup tears everything down in reverse dependency order and
 * restores the real clock.
 */
#include "Clock.h"
#include "DataModule.h"
#include "FakeServiceProcess.h"
#include "MessageRows.h"
#include "OptOutList.h"
#include "RealDialogs.h"
#include "ScriptedPrompts.h"
#include "TempProgramFolder.h"
#include "TgParams.h"
#include "Workbook.h"
#include "uit_ExcelSMS.h"
#include "uit_Import.h"
#include "uit_SMSSending.h"
#include "webService.h"

#include <QCheckBox>
#include <QComboBox>
#include <QDateEdit>
#include <QPlainTextEdit>
#include <QProgressBar>
#include <QPushButton>
#include <QSqlQuery>
#include <QTableView>
#include <QTimer>
#include <QtTest>

namespace {

// Counts only send calls among everything the gateway received; balance and other requests are
// ignored.
int sendRequests(const FakeServiceProcess &service)
{
    int count = 0;
    for (const QByteArray &request : service.gatewayRequests())
        count += request.contains("/sendSMS.jsp?");
    return count;
}

// The filled template of the import tests, in the format of the file's extension.
void writeFilledSheet(const QString &file)
{
    nelvo::Workbook book;
    nelvo::Worksheet &sheet = book.sheet(1);
    sheet.setText(1, 1, QStringLiteral("手机号码"));
    sheet.setText(1, 2, QStringLiteral("短信内容"));
    sheet.setText(2, 1, QStringLiteral("13800138000"));
    sheet.setText(2, 2, QStringLiteral("张先生，您的快递已到"));
    sheet.setText(3, 1, QStringLiteral("075512345678"));
    // 57 characters is more than the page accepts for one row, so row 3 is refused for its length,
    // not for its landline-style number.
    sheet.setText(3, 2, QString(57, QChar(u'长')));
    // Ten digits, one short of a mobile number, so row 4 is refused as invalid.
    sheet.setText(4, 1, QStringLiteral("1380013800"));
    sheet.setText(4, 2, QStringLiteral("号码少一位"));
    // A row with no number is skipped without a log line; the import logs expect only rows 3 and
    // 4.
    sheet.setText(5, 2, QStringLiteral("没有号码"));
    // Stored as a numeric cell, so the import must read it back as the 11 digits without a decimal
    // part or exponent.
    sheet.setNumber(6, 1, 13900139000.0);
    sheet.setText(6, 2, QStringLiteral("李女士，会议改到三点"));
    book.saveAs(file);
}

} // namespace

// The page over a program folder, the loopback service and the shared objects the main window owns.
class TestExcelSMS : public QObject
{
    Q_OBJECT

    std::unique_ptr<TempProgramFolder> m_folder;
    std::unique_ptr<FakeServiceProcess> m_service;
    std::unique_ptr<TwebInterFace> m_web;
    std::unique_ptr<TdmData> m_data;
    std::unique_ptr<TfrmExcelSMS> m_window;
    ScriptedPrompts *m_prompts = nullptr;
    QStringList m_statusTexts;

    // Built on first use rather than in init, so each test can seed rows or break the table before
    // the page loads them.
    TfrmExcelSMS &window()
    {
        if (!m_window) {
            m_window = std::make_unique<TfrmExcelSMS>(*m_web, *m_data);
            m_window->resize(900, 600);
            m_window->show();
        }
        return *m_window;
    }

    // What the page said and asked, without the file dialogs.
    QStringList said() const
    {
        QStringList out;
        for (const ScriptedPrompts::Shown &shown : m_prompts->shown())
            if (shown.kind == QLatin1String("message") || shown.kind == QLatin1String("question"))
                out.append(shown.text);
        return out;
    }

    // Files are placed at the top of the temporary program folder.
    QString path(const QString &name) const { return m_folder->root() + QLatin1Char('/') + name; }

    // Reads the grid through its model, one string per row, so the count shows how many rows the
    // page holds.
    QStringList gridColumn(int column)
    {
        QStringList out;
        const QAbstractItemModel *model = window().DBGrid1->model();
        for (int r = 0; r < model->rowCount(); ++r)
            out.append(model->index(r, column).data().toString());
        return out;
    }

    QStringList importLog() const
    {
        // Each line of the import dialog's error memo becomes one entry; the first and last carry
        // the start and finish lines.
        return m_window->frmAddressImport->memError->toPlainText().split(QLatin1Char('\n'));
    }

    void import(const QString &file)
    {
        // The queued text answers the file dialog that clicking btnDelete opens.
        m_prompts->queueText(file);
        window().btnDelete->click();
    }

    void addPending(const QString &login, int count)
    {
        // Unsent single-number rows for the given login: numbers count up from 13800138000 and
        // texts are numbered from 1.
        PendingRowWriter writer(*m_data, login);
        for (int i = 0; i < count; ++i)
            writer.Append(QString::number(13800138000LL + i), QStringLiteral("第%1条").arg(i + 1));
    }

private Q_SLOTS:
    void init()
    {
        m_folder = std::make_unique<TempProgramFolder>();
        m_service = std::make_unique<FakeServiceProcess>();
        // A service that fails to start fails init, and with it the test.
        QVERIFY(m_service->start());
        m_service->exportGatewayAddress();
        // gParams is global, so it is reset before the web interface and data module read it.
        gParams = TgParams{};
        gParams.LoginID = QStringLiteral("demo");
        gParams.AccountPwd = QStringLiteral("demo123");
        gParams.SmsLengths = {70, 70, 70, 56};
        m_statusTexts.clear();
        // Collects every status text the web interface reports; sendFromTheGrid expects one after
        // the send.
        m_web = std::make_unique<TwebInterFace>([this](const QString &text) { m_statusTexts.append(text); },
                                                QStringLiteral(NELVO_GATEWAY_LIBRARY));
        m_data = std::make_unique<TdmData>();
        m_prompts = ScriptedPrompts::install();
    }
    void cleanup()
    {
        // An empty function brings back the real clock after pastScheduleAsksToSendNow fixes it.
        nelvo::setClock({});
        // The page is destroyed before the data module, web interface, service and folder it
        // depends on.
        m_window.reset();
        m_data.reset();
        m_web.reset();
        m_service.reset();
        m_folder.reset();
    }

    void templateReadBack_data()
    {
        QTest::addColumn<QString>("file");
        QTest::newRow("xls") << "template.xls";
        QTest::newRow("xlsx") << "template.xlsx";
        QTest::newRow("csv") << "template.csv";
    }
    // The exported template holds the titles only, and importing it at once adds nothing.
    void templateReadBack()
    {
        QFETCH(QString, file);
        m_prompts->queueText(path(file));
        // The queued path answers the save dialog, so the template is written in the format its
        // extension names.
        window().BitBtn1->click();
        QCOMPARE(said(), QStringList{QStringLiteral("已经成功导出！")});

        const nelvo::Workbook book = nelvo::Workbook::open(path(file));
        const nelvo::Worksheet &sheet = book.sheet(1);
        // Row 1 is the last used row, so the template holds the title row and nothing below it.
        QCOMPARE(sheet.lastUsedCell().row, 1);
        QCOMPARE(sheet.text(1, 1), QStringLiteral("手机号码"));
        QCOMPARE(sheet.text(1, 2), QStringLiteral("短信内容"));

        import(path(file));
        const QStringList log = importLog();
        // Start line, the titles-only note and the finish line, with nothing imported in between.
        QCOMPARE(log.size(), 3);
        QVERIFY(log[0].endsWith(QStringLiteral("开始导入!")));
        QCOMPARE(log[1], QStringLiteral("文件中只有标题行，没有可以导入的数据。"));
        QVERIFY(log[2].endsWith(QStringLiteral("导入完成")));
        QCOMPARE(window().DBGrid1->model()->rowCount(), 0);
    }

    void importChecksEachRow_data()
    {
        QTest::addColumn<QString>("file");
        QTest::addColumn<QString>("firstText");
        const QString typed = QStringLiteral("张先生，您的快递已到");
        QTest::newRow("xls") << "filled.xls" << typed;
        QTest::newRow("xlsx") << "filled.xlsx" << typed;
        QTest::newRow("csv") << "filled.csv" << typed;
        // Written as LibreOffice writes it (fixtures/make_filled_ods.py), a blank element in the text.
        QTest::newRow("ods") << "filled.ods" << QStringLiteral("张先生， 您的快递已到");
    }
    void importChecksEachRow()
    {
        QFETCH(QString, file);
        QFETCH(QString, firstText);
        // The .ods file comes from the source tree's fixtures; the other formats are written here
        // by writeFilledSheet.
        if (file.endsWith(QLatin1String(".ods")))
            QVERIFY(QFile::copy(qEnvironmentVariable("NELVO_SOURCE_DIR") +
                                    QStringLiteral("/tests/sendingui/fixtures/filled.ods"),
                                path(file)));
        else
            writeFilledSheet(path(file));
        // A pending row for another login must neither show in the grid nor count among demo's
        // rows.
        addPending(QStringLiteral("other"), 1);

        import(path(file));
        const QStringList log = importLog();
        // Start, two refusals and finish: the numberless row 5 adds no line.
        QCOMPARE(log.size(), 4);
        QCOMPARE(log[1], QStringLiteral("第3行短信超出可发送长度，无法导入！"));
        QCOMPARE(log[2], QStringLiteral("第4行短信号码无效,无法导入！"));
        QVERIFY(log[3].endsWith(QStringLiteral("导入完成")));
        QCOMPARE(m_window->frmAddressImport->pbImport->value(),
                 m_window->frmAddressImport->pbImport->maximum());
        QVERIFY(m_window->frmAddressImport->btnClose->isEnabled());
        // Only rows 2 and 6 pass the checks; row 6's numeric cell is shown as text.
        QCOMPARE(gridColumn(0), (QStringList{"13800138000", "13900139000"}));
        QCOMPARE(gridColumn(1), (QStringList{firstText, QStringLiteral("李女士，会议改到三点")}));
        // Both imported rows are stored for demo as unsent single-number rows in folder 4.
        QSqlQuery rows =
            m_data->Query(QStringLiteral("select count(*) from smssendlist where loginid='demo' and "
                                         "smsfolder=4 and sendstatus=0 and listcount=1"));
        QVERIFY(rows.next());
        QCOMPARE(rows.value(0).toInt(), 2);
    }

    // The same file imported twice would send every row twice: the page names the rows and asks.
    void repeatedRowsAsked_data()
    {
        QTest::addColumn<bool>("yes");
        QTest::newRow("imported again") << true;
        QTest::newRow("left out") << false;
    }
    void repeatedRowsAsked()
    {
        QFETCH(bool, yes);
        writeFilledSheet(path(QStringLiteral("filled.xlsx")));
        import(path(QStringLiteral("filled.xlsx")));
        QCOMPARE(gridColumn(0), (QStringList{"13800138000", "13900139000"}));
        QVERIFY(said().isEmpty());

        // The same file again: its two rows now match the pending rows just imported.
        m_prompts->queueText(path(QStringLiteral("filled.xlsx")));
        // The queued answer decides whether the matched rows are imported a second time.
        if (yes)
            m_prompts->queueYes();
        else
            m_prompts->queueNo();
        window().btnDelete->click();
        // Rows are named by their sheet row numbers, 2 and 6, and counted, before the question.
        QCOMPARE(said(),
                 QStringList{QStringLiteral("第2、6行与待发送或3天内已发送的短信相同（号码和内容都相同），"
                                            "没有导入。是否仍然导入这2行，再次发送？")});
        // Yes appends both rows again after the first import's two; No leaves the grid as it was.
        QCOMPARE(gridColumn(0),
                 yes ? (QStringList{"13800138000", "13900139000", "13800138000", "13900139000"})
                     : (QStringList{"13800138000", "13900139000"}));
    }

    void unreadableFile_data()
    {
        QTest::addColumn<QString>("file");
        QTest::newRow("not a workbook") << "broken.xlsx";
        // One filled cell repeated over every column of a million rows: refused, not expanded.
        QTest::newRow("repeats without end") << "repeated.ods";
    }
    // Nothing of the file is kept, the message names it, and the next import starts cleanly.
    void unreadableFile()
    {
        QFETCH(QString, file);
        if (file.endsWith(QLatin1String(".ods"))) {
            QVERIFY(QFile::copy(qEnvironmentVariable("NELVO_SOURCE_DIR") +
                                    QStringLiteral("/tests/sendingui/fixtures/") + file,
                                path(file)));
        } else {
            // Bytes that no workbook reader accepts, under an .xlsx name.
            QFile broken(path(file));
            QVERIFY(broken.open(QIODevice::WriteOnly));
            broken.write("PK\x03\x04 not really a workbook");
            broken.close();
        }
        import(path(file));
        // Exactly one message, which must name the file.
        QCOMPARE(said().size(), 1);
        QVERIFY2(said().first().contains(file), qPrintable(said().first()));
        QVERIFY(!m_window->frmAddressImport->IsRunning());
        // Starting and rolling back a transaction succeeds only if the failed import left no
        // transaction open on the connection.
        QVERIFY(m_data->conData().transaction());
        QVERIFY(m_data->conData().rollback());

        // Row 2 with no title row, so only one data row is read.
        nelvo::Workbook book;
        book.sheet(1).setText(2, 1, QStringLiteral("13800138000"));
        book.sheet(1).setText(2, 2, QStringLiteral("好"));
        book.saveAs(path(QStringLiteral("good.xlsx")));
        import(path(QStringLiteral("good.xlsx")));
        QCOMPARE(gridColumn(0), QStringList{QStringLiteral("13800138000")});
    }

    // A page that cannot read its rows says so once it is up, never from inside its showing; the real
    // message box is answered the same way.
    void rowsThatCannotBeReadAreToldAfterTheShowing_data()
    {
        QTest::addColumn<bool>("real");
        QTest::newRow("scripted") << false;
        QTest::newRow("real message box") << true;
    }
    void rowsThatCannotBeReadAreToldAfterTheShowing()
    {
        QFETCH(bool, real);
        // Renaming the table makes the page's row query fail, and the error mentions the missing
        // table's name.
        m_data->ExecuteText(QStringLiteral("alter table smssendlist rename to gone"));
        std::unique_ptr<RealDialogs> dialogs;
        if (real)
            dialogs = std::make_unique<RealDialogs>();
        // Building and showing the page is enough to trigger the failing load.
        window();
        if (real) {
            QTRY_COMPARE(dialogs->texts().size(), 1);
            QVERIFY2(dialogs->texts().constFirst().contains(QStringLiteral("smssendlist")),
                     qPrintable(dialogs->texts().constFirst()));
        } else {
            // Nothing has been said yet right after the showing; the message arrives from a later
            // turn of the event loop.
            QVERIFY(said().isEmpty());
            // QTRY_COMPARE spins the event loop until the delayed message appears or the timeout
            // passes.
            QTRY_COMPARE(said().size(), 1);
            QVERIFY2(said().constFirst().contains(QStringLiteral("smssendlist")),
                     qPrintable(said().constFirst()));
        }
        QCOMPARE(gridColumn(0).size(), 0);
    }

    // Only what the grid shows goes: the signed-in account's unsent single-number rows, after a question.
    void clearDeletesOnlyTheShownRows()
    {
        // Two of demo's rows match the grid's filter; the others differ by login, list count,
        // folder or status.
        addPending(QStringLiteral("demo"), 2);
        addPending(QStringLiteral("other"), 1);
        // A file row with two numbers in folder 3, and a sent row in folder 2, both for demo, stay
        // out of the grid.
        m_data->ExecuteText(QStringLiteral(
            "insert into smssendlist (loginid, sendlist, listcount, smsfolder, sendstatus) values "
            "('demo', 'fail.txt', 2, 3, 0), ('demo', '13700137000', 1, 2, 1)"));
        window();

        // No keeps both rows; Yes on the second click deletes them.
        m_prompts->queueNo();
        window().btnClear->click();
        QCOMPARE(m_prompts->texts(), QStringList{QStringLiteral("您确定要清空表格中的2条短信吗？")});
        QCOMPARE(gridColumn(0).size(), 2);

        m_prompts->queueYes();
        window().btnClear->click();
        QCOMPARE(gridColumn(0).size(), 0);
        QSqlQuery left =
            m_data->Query(QStringLiteral("select loginid, sendlist from smssendlist order by 编号"));
        QStringList rows;
        while (left.next())
            rows.append(left.value(0).toString() + QLatin1Char(' ') + left.value(1).toString());
        // The other login's row keeps the first generated number, since its writer also started at
        // 13800138000.
        QCOMPARE(rows, (QStringList{"other 13800138000", "demo fail.txt", "demo 13700137000"}));
    }

    void sendFromTheGrid_data()
    {
        QTest::addColumn<QString>("fault");
        QTest::addColumn<int>("left");
        QTest::addColumn<QString>("message");
        QTest::newRow("all accepted")
            << QString() << 0 << QStringLiteral("发送完毕，请到历史记录中查看已发送短信！");
        QTest::newRow("refused") << QStringLiteral("refuse") << 1
                                 << QStringLiteral(
                                        "发送完毕，仍然处于表格中的短信是未发送成功的短信，请您重新发送！");
        QTest::newRow("reply lost") << QStringLiteral("no-result") << 0
                                    << QStringLiteral(
                                           "发送完毕，请到历史记录中查看已发送短信！\r\n"
                                           "1条短信的发送结果未知，可能已经发出，请到历史记录中核对");
    }
    void sendFromTheGrid()
    {
        QFETCH(QString, fault);
        QFETCH(int, left);
        QFETCH(QString, message);
        addPending(QStringLiteral("demo"), 3);
        // Every case sends all three requests; only the replies differ.
        if (fault == QLatin1String("refuse")) // money for two
            m_service->control(QStringLiteral("account"), QUrlQuery{{QStringLiteral("balance"), "0.20"}});
        else if (!fault.isEmpty())
            QVERIFY(m_service->failNth(2, fault));
        // Schedule boxes are set before the send, and the journal below shows them joined into one
        // time with zero seconds.
        TfrmExcelSMS &w = window();
        w.chkScheTime->click();
        w.datScheDate->setDate(QDate(2031, 5, 1));
        w.cbbHour->setCurrentText(QStringLiteral("08"));
        w.cbbMin->setCurrentText(QStringLiteral("30"));

        m_prompts->queueYes();
        w.btnQuery->click();
        QCOMPARE(
            said(),
            (QStringList{QStringLiteral("您确认要发送这一批短信吗？\r\n共 3 行，3 个号码，3 条短信（3 段）"),
                         message}));
        // Information only when every row was accepted with no fault; a refused row or a lost
        // reply gives a warning.
        QCOMPARE(m_prompts->last()->icon, left == 0 && fault.isEmpty() ? nelvo::Prompts::Icon::Information
                                                                       : nelvo::Prompts::Icon::Warning);
        QCOMPARE(gridColumn(0).size(), left);
        // Three requests even when refused: the third goes out and is turned down, leaving one row
        // in the grid.
        QCOMPARE(sendRequests(*m_service), 3);
        const QList<QJsonObject> journal = m_service->journal();
        QVERIFY(!journal.isEmpty());
        // The first journal entry carries the schedule built from the date edit with the hour and
        // minute boxes.
        QCOMPARE(journal.first().value("schtime").toString(), QStringLiteral("2031-05-01 08:30:00"));
        QVERIFY(!w.frmSMSSending->isVisible());
        QVERIFY(w.btnQuery->isEnabled());
        QVERIFY(!m_statusTexts.isEmpty()); // the balance was asked afterwards
    }

    // A scheduled time already over is no schedule: the page asks whether the rows go now instead.
    void pastScheduleAsksToSendNow_data()
    {
        QTest::addColumn<bool>("yes");
        QTest::newRow("sent now") << true;
        QTest::newRow("not sent") << false;
    }
    void pastScheduleAsksToSendNow()
    {
        QFETCH(bool, yes);
        // The clock reads a minute and a half after the scheduled time, so the schedule counts as
        // past.
        nelvo::setClock([] { return QDateTime(QDate(2031, 5, 1), QTime(8, 31, 30)); });
        addPending(QStringLiteral("demo"), 1);
        TfrmExcelSMS &w = window();
        w.chkScheTime->click();
        w.datScheDate->setDate(QDate(2031, 5, 1));
        w.cbbHour->setCurrentText(QStringLiteral("08"));
        w.cbbMin->setCurrentText(QStringLiteral("30"));
        if (yes) {
            m_prompts->queueYes();
            m_prompts->queueYes(); // the rows and messages that go
        } else {
            m_prompts->queueNo();
        }

        w.btnQuery->click();
        QCOMPARE(said().value(0), QStringLiteral("定时发送时间已经过去。是否立即发送？"));
        // Yes sends the one row immediately; No sends nothing and keeps it.
        QCOMPARE(sendRequests(*m_service), yes ? 1 : 0);
        // Sent now, the request carries an empty schtime instead of the past time.
        if (yes)
            QCOMPARE(m_service->journal().first().value("schtime").toString(), QString());
        QCOMPARE(gridColumn(0).size(), yes ? 0 : 1);
    }

    // The balance used up on the third of five rows: the send stops there, as the stop button would, and
    // says why; the refused row and the two after it stay in the grid.
    void balanceUsedUpStopsTheSend()
    {
        addPending(QStringLiteral("demo"), 5);
        // Enough balance for two rows, so the third request is refused and the send stops.
        m_service->control(QStringLiteral("account"), QUrlQuery{{QStringLiteral("balance"), "0.20"}});
        TfrmExcelSMS &w = window();

        m_prompts->queueYes();
        w.btnQuery->click();
        QCOMPARE(
            said(),
            (QStringList{QStringLiteral("您确认要发送这一批短信吗？\r\n共 5 行，5 个号码，5 条短信（5 段）"),
                         QStringLiteral("发送已停止：余额不足。已发送2条，未发送3条，"
                                        "仍然处于表格中的短信尚未发送成功！")}));
        QCOMPARE(m_prompts->last()->icon, nelvo::Prompts::Icon::Warning);
        // The refused third request still counts as sent, giving 3.
        QCOMPARE(sendRequests(*m_service), 3);
        // Rows 0 and 1 left the grid; the refused row and the two after it remain.
        QCOMPARE(gridColumn(0), (QStringList{"13800138002", "13800138003", "13800138004"}));
    }

    // The stop button ends the send after the current row; the rest stays in the grid.
    void stopAfterTenRows()
    {
        addPending(QStringLiteral("demo"), 15);
        TfrmExcelSMS &w = window();
        QTimer stopper;
        // Polls on every event-loop turn during the send and presses stop once the progress
        // reaches 10 with the button enabled.
        QObject::connect(&stopper, &QTimer::timeout, [&] {
            if (w.frmSMSSending && w.frmSMSSending->proSending->value() == 10 &&
                w.frmSMSSending->btnStop->isEnabled())
                w.frmSMSSending->btnStop->click();
        });
        // An interval of zero fires on each pass of the nested loop the send runs in.
        stopper.start(0);

        m_prompts->queueYes();
        w.btnQuery->click();
        // btnQuery returns only after the send has ended, so the timer can stop here.
        stopper.stop();
        // Ten rows reached the service before the stop took effect.
        QCOMPARE(m_service->journal().size(), 10);
        QCOMPARE(gridColumn(0).size(), 5);
        QCOMPARE(gridColumn(0).first(), QStringLiteral("13800138010"));
        QCOMPARE(m_prompts->texts(),
                 (QStringList{
                     QStringLiteral("您确认要发送这一批短信吗？\r\n共 15 行，15 个号码，15 条短信（15 段）"),
                     QStringLiteral("发送已停止，已发送10条，仍然处于表格中的短信尚未发送成功！")}));
    }

    // The page asks before anything goes, counting rows, numbers and messages, and leaves out rows to
    // opted-out numbers; a No sends nothing.
    void sendAsksFirst()
    {
        addPending(QStringLiteral("demo"), 3);
        // An opted-out number is left out of the send and reported in the question, while its row
        // stays in the grid.
        OptOutList(*m_data, QStringLiteral("demo")).Add(QStringLiteral("13800138001"), OptOutList::kManual);
        TfrmExcelSMS &w = window();
        m_prompts->queueNo();
        w.btnQuery->click();
        const QString question =
            QStringLiteral("您确认要发送这一批短信吗？\r\n共 2 行，2 个号码，2 条短信（2 段）\r\n"
                           "已排除退订号码 1 个");
        QCOMPARE(said(), QStringList{question});
        QCOMPARE(sendRequests(*m_service), 0);
        // No sends nothing and deletes nothing, so all three rows, the opted-out one included,
        // remain.
        QCOMPARE(gridColumn(0).size(), 3);
    }
};

QTEST_MAIN(TestExcelSMS)
#include "tst_excelsms.moc"
