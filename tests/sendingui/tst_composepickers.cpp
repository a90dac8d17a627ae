/*
 * Drives the compose window's number pickers through their real widgets: the number-segment
 * dialog, the send-history picker and the history grid. Each history test builds a PickerFixture,
 * which resets the shared gParams, constructs the web interface, data module and compose window in
 * that order, and seeds smssendlist rows through addSend. Modal dialogs are answered by a step
 * that whenModal queues before the button that opens them is clicked. ScriptedPrompts is installed
 * before every test, so each message box is recorded rather than shown, and the tests compare its
 * recorded texts, captions and kinds.
 */
#include "Clock.h"
#include "DataModule.h"
#include "IniFile.h"
#include "LocalCodec.h"
#include "NelvoError.h"
#include "RecipientListModel.h"
#include "ScriptedPrompts.h"
#include "TempProgramFolder.h"
#include "TgParams.h"
#include "uit_CreateNumber.h"
#include "uit_SMSHistory.h"
#include "uit_SendSMS.h"
#include "webService.h"

#include <QApplication>
#include <QDateEdit>
#include <QFile>
#include <QHeaderView>
#include <QLabel>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QTableView>
#include <QtTest>

namespace {

// Runs `step` on the modal dialog of type T as soon as it is shown.
template <typename T> void whenModal(std::function<void(T *)> step)
{
    // A zero-delay timer fires only once control returns to an event loop, which here is the
    // nested loop of the dialog's exec(), so the dialog is already the active modal widget when
    // the step runs.
    QTimer::singleShot(0, [step] {
        // If the active modal widget is missing or is not a T, the step is skipped.
        if (auto *dialog = qobject_cast<T *>(QApplication::activeModalWidget()))
            step(dialog);
    });
}

// Sends each character as the event's text with no key code, so characters such as full-width
// punctuation reach the widget the way an input method would deliver them.
void typeText(QWidget *widget, const QString &text)
{
    for (const QChar c : text)
        QTest::sendKeyEvent(QTest::Click, widget, Qt::Key_unknown, QString(c), Qt::NoModifier);
}

} // namespace

// A program folder, the objects the main window would own, and the compose window.
struct PickerFixture
{
    // Declared first, so it is destroyed last, after the window, data module and web interface
    // that use the folder.
    TempProgramFolder folder;
    std::unique_ptr<TwebInterFace> web;
    std::unique_ptr<TdmData> data;
    std::unique_ptr<TfrmSendSMS> window;

    // The window is created last because it takes references to the web interface and data module,
    // which must already exist.
    PickerFixture()
    {
        // Resetting gParams first keeps settings left by an earlier test out of this one; the
        // fields that matter are then set before any object reads them.
        gParams = TgParams{};
        gParams.LoginID = QStringLiteral("demo");
        gParams.ChannelLength = 70;
        gParams.SmsLengths = {70, 70, 70, 56};
        web = std::make_unique<TwebInterFace>(TwebInterFace::StatusPanel(),
                                              QStringLiteral(NELVO_GATEWAY_LIBRARY));
        data = std::make_unique<TdmData>();
        // Shown at a fixed size so column widths and grid layout come out the same on every run.
        window = std::make_unique<TfrmSendSMS>(*web, *data, nullptr);
        window->resize(1024, 700);
        window->show();
    }

    // Stores a finished send for the 'demo' login with folder 2 and status 1; :s fills both
    // sendtime and committime with the clock's current time.
    void addSend(const QString &sendList, int listCount, const QString &text)
    {
        // The sendList may be a single number or the path of a number file; listCount records how
        // many numbers the send had.
        data->Query(
            QStringLiteral("insert into smssendlist (loginid, sendlist, sendtext, sendtime, listcount, "
                           "committime, smsfolder, sendstatus) values ('demo', :l, :t, :s, :c, :s, 2, 1)"),
            {{QStringLiteral(":l"), sendList},
             {QStringLiteral(":t"), text},
             {QStringLiteral(":s"), DbDateTime(nelvo::now())},
             {QStringLiteral(":c"), listCount}});
    }

    // The file name is fixed, so a second call in the same fixture overwrites the first file.
    QString writeNumberFile(const QByteArray &bytes)
    {
        const QString path = folder.sendlist() + QStringLiteral("20260312120000succ.txt");
        QFile file(path);
        // Truncate empties any earlier content before the bytes are written.
        file.open(QIODevice::WriteOnly | QIODevice::Truncate);
        file.write(bytes);
        return path;
    }
};

class TestComposePickers : public QObject
{
    Q_OBJECT
    ScriptedPrompts *m_prompts = nullptr;

private Q_SLOTS:
    // A fresh recorder for each test, so texts() and shown() hold only what that test triggered.
    void init() { m_prompts = ScriptedPrompts::install(); }

    // The two checks in their order, then the refusals, each with the dialog staying open.
    void segmentDialogWarnsAndStaysOpen_data()
    {
        QTest::addColumn<QString>("start");
        QTest::addColumn<QString>("end");
        QTest::addColumn<QString>("tails");
        QTest::addColumn<QString>("warning");
        // Start has 7 digits and end has 6, so the length check fires before any numeric
        // comparison.
        QTest::newRow("length") << "1380013"
                                << "138001"
                                << ""
                                << "结束号段与开始号段的长度应保持一致！";
        // Lengths match, but 1380012 is below 1380013, so the order check fires.
        QTest::newRow("order") << "1380013"
                               << "1380012"
                               << ""
                               << "结束号段不能小于开始号段！";
        // Both boxes empty gives its own warning rather than reaching the length or order checks.
        QTest::newRow("empty") << ""
                               << ""
                               << ""
                               << "请输入开始号段和结束号段！";
        // A 2-digit segment leaves 9 free digits of an 11-digit number: 10^9 = 1000000000 numbers,
        // above the 10000000 limit, and no tails were given to narrow it.
        QTest::newRow("too many") << "13"
                                  << "13"
                                  << ""
                                  << "按这些号段将生成1000000000个号码，一次最多只能生成10000000个号码，"
                                     "请缩小号段范围或指定尾数！";
    }

    void segmentDialogWarnsAndStaysOpen()
    {
        QFETCH(QString, start);
        QFETCH(QString, end);
        QFETCH(QString, tails);
        QFETCH(QString, warning);
        // Used without exec(), so a refused OK leaves the dialog shown and its result at 0.
        TfrmCreateNumber dialog;
        dialog.show();
        dialog.edtStart->setText(start);
        dialog.edtEnd->setText(end);
        dialog.edtEndOf->setText(tails);
        dialog.btnOk->click();
        // Exactly one prompt is expected, so none of the later checks may add a second warning.
        QCOMPARE(m_prompts->texts(), QStringList{warning});
        QCOMPARE(m_prompts->last()->caption, QStringLiteral("警示"));
        QVERIFY(dialog.isVisible());
        // Zero means neither accept() nor done() ran with a non-zero code.
        QCOMPARE(dialog.result(), 0);
    }

    void segmentBoxesTakeDigitsOnly()
    {
        TfrmCreateNumber dialog;
        QCOMPARE(dialog.windowTitle(), QStringLiteral("按号段生成号码"));
        dialog.show();
        QApplication::setActiveWindow(&dialog);
        dialog.edtStart->setFocus();
        // Letters, the dash and the space are dropped as they are typed, leaving only the digits.
        QTest::keyClicks(dialog.edtStart, QStringLiteral("13a8-0 013"));
        QCOMPARE(dialog.edtStart->text(), QStringLiteral("1380013"));
        // Enter moves on instead of closing.
        QTest::keyClick(dialog.edtStart, Qt::Key_Return);
        QVERIFY(dialog.isVisible());
        QCOMPARE(QApplication::focusWidget(), dialog.edtEnd);
        // A pasted or committed text is filtered as typed keys are.
        dialog.edtEnd->insert(QStringLiteral("138x0013"));
        QCOMPARE(dialog.edtEnd->text(), QStringLiteral("1380013"));
        dialog.edtEndOf->setFocus();
        // The full-width comma becomes an ASCII comma and the non-digit character is dropped.
        typeText(dialog.edtEndOf, QStringLiteral("8，6六6,"));
        // Trailing and repeated separators are kept as typed; the import test shows empty entries
        // being ignored.
        QCOMPARE(dialog.edtEndOf->text(), QStringLiteral("8,66,"));
        dialog.btnOk->click();
        // Valid start, end and tails pass every check, so the dialog accepts with no prompt.
        QCOMPARE(dialog.result(), int(QDialog::Accepted));
        QVERIFY(m_prompts->shown().isEmpty());
    }

    void segmentImportFillsTheList()
    {
        PickerFixture f;
        TfrmSendSMS &w = *f.window;
        w.AddMobile(QStringLiteral("13900000000"));
        // Queued before the click, so it runs inside the dialog's modal loop that the click
        // starts.
        whenModal<TfrmCreateNumber>([](TfrmCreateNumber *dialog) {
            dialog->edtStart->setText(QStringLiteral("1380013"));
            dialog->edtEnd->setText(QStringLiteral("1380013"));
            // The empty entries are ignored, leaving tails 8 and 66: with 4 free digits after
            // 1380013, tail 8 gives 1000 numbers and tail 66 gives 100.
            dialog->edtEndOf->setText(QStringLiteral(",8,,66,"));
            dialog->btnOk->click();
        });
        w.btnInputParagraph->click();
        // 1000 + 100 generated numbers plus the one added beforehand gives 1101.
        QCOMPARE(w.lblMobileCount->text(), QStringLiteral("1101"));
        QCOMPARE(w.List().Number(0), QStringLiteral("13800130008"));
        // The number added first ends up last, at index 1100, after all 1100 generated numbers.
        QCOMPARE(w.List().Number(1100), QStringLiteral("13900000000"));
    }

    void historyImport_data()
    {
        QTest::addColumn<int>("listCount");
        QTest::addColumn<QByteArray>("fileBytes");
        QTest::addColumn<QStringList>("numbers");
        QTest::addColumn<QStringList>("warnings");
        QTest::newRow("number file") << 2 << QByteArray("13800000001\r\n13800000002\r\n")
                                     << QStringList{"13800000001", "13800000002"} << QStringList();
        QTest::newRow("one number") << 1 << QByteArray() << QStringList{"15900000009"} << QStringList();
        QTest::newRow("masked") << 2 << QByteArray("138****0001\r\n") << QStringList()
                                << QStringList{"刚才的历史记录中包含从号码库中获取的号码，由于号码被隐藏，"
                                               "无法二次引用。"};
    }

    void historyImport()
    {
        QFETCH(int, listCount);
        QFETCH(QByteArray, fileBytes);
        QFETCH(QStringList, numbers);
        QFETCH(QStringList, warnings);
        PickerFixture f;
        TfrmSendSMS &w = *f.window;
        // With no file bytes the sendlist holds the number itself; otherwise it holds the path of
        // a number file.
        f.addSend(fileBytes.isEmpty() ? QStringLiteral("15900000009") : f.writeNumberFile(fileBytes),
                  listCount, QStringLiteral("会议改到三点"));
        // A second send whose text lacks the filter word, so the query must narrow the grid to the
        // first send.
        f.addSend(QStringLiteral("13000000000"), 1, QStringLiteral("older"));

        bool centred = false;
        whenModal<TfrmSMSHistory>([&centred](TfrmSMSHistory *history) {
            // Checked inside the modal loop, while the picker is up, and carried out through the
            // captured flag.
            centred =
                history->pnlshowModal->isVisible() && history->windowTitle() == QStringLiteral("发送历史");
            // Only the first send's text contains this word, so after the query row 0 is that
            // send.
            history->edtContent->setText(QStringLiteral("三点"));
            history->btnQuery->click();
            // Selecting a row and clicking send closes the picker and hands that send's numbers to
            // the compose list.
            history->DBGrid1->selectRow(0);
            history->btnSend->click();
        });
        // Blocks until the picker closes, so the list and prompts below reflect the finished
        // import.
        w.btnHistoryInput->click();
        QVERIFY(centred);
        QStringList entries;
        for (qsizetype i = 0; i < w.List().Count(); ++i)
            entries.append(w.List().Number(i));
        QCOMPARE(entries, numbers);
        QCOMPARE(w.lblMobileCount->text(), QString::number(numbers.size()));
        QCOMPARE(m_prompts->texts(), warnings);

        // The window is kept: the next import finds the filters as they were left.
        whenModal<TfrmSMSHistory>([](TfrmSMSHistory *history) {
            QCOMPARE(history->edtContent->text(), QStringLiteral("三点"));
            // Rejecting must add nothing, so the list count stays as after the first import.
            history->reject();
        });
        w.btnHistoryInput->click();
        QCOMPARE(w.List().Count(), numbers.size());
    }

    // The picker holds its rows, not an unfinished statement: one would keep a read lock on the file and
    // hold off every other writer, such as the row send's filing and nelvosend, for as long as it lives.
    void historyPickerLeavesTheDatabaseFree()
    {
        PickerFixture f;
        // One transaction around the 600 inserts, so they are committed together.
        f.data->conData().transaction();
        for (int i = 0; i < 600; ++i)
            f.addSend(QStringLiteral("138%1").arg(i, 8, 10, QLatin1Char('0')), 1, QStringLiteral("text"));
        f.data->conData().commit();
        TfrmSMSHistory history(*f.data);
        QCOMPARE(history.DBGrid1->model()->rowCount(), 600);
        // A second data module on the same settings acts as another writer while the picker is
        // still alive.
        TdmData other(f.data->Settings());
        try {
            other.ExecuteText(QStringLiteral("update smssendlist set sendstatus = 1"));
        } catch (const nelvo::Error &error) {
            // Any nelvo::Error from the update, such as a busy or locked database, fails the test
            // with its text.
            QFAIL(qPrintable(error.text()));
        }
    }

    void historyDoubleClickOpensTheNumberFile()
    {
        PickerFixture f;
        const QString file = f.writeNumberFile("13800000001\r\n13800000002\r\n");
        f.addSend(file, 2, QStringLiteral("text"));
        TfrmSMSHistory history(*f.data);
        // By default the range ends today and starts seven days back, both read through
        // nelvo::now().
        QCOMPARE(history.datEndTime->date(), nelvo::now().date());
        QCOMPARE(history.datStartTime->date(), nelvo::now().date().addDays(-7));
        history.DBGrid1->selectRow(0);
        // Called directly on the selected row; the scripted prompts record an editor opened on the
        // number file's full path.
        history.DBGrid1DblClick();
        QCOMPARE(m_prompts->last()->kind, QStringLiteral("editor"));
        QCOMPARE(m_prompts->last()->text, file);
    }

    // The number file column names the file, not the folder every file shares; times and the file name
    // show whole on one line.
    void historyShowsWholeTimesAndFileNames()
    {
        PickerFixture f;
        const QString file = f.writeNumberFile("13800000001\r\n13800000002\r\n");
        f.addSend(file, 2, QStringLiteral("会议改到下午三点，请准时参加。"));
        TfrmSMSHistory history(*f.data);
        history.show();
        QVERIFY(QTest::qWaitForWindowExposed(&history));
        QTableView *grid = history.DBGrid1;
        // Column 3 is the number-file column; its tooltip carries the full path that the cell text
        // leaves out.
        const QModelIndex name = grid->model()->index(0, 3);
        QCOMPARE(name.data().toString(), QStringLiteral("20260312120000succ.txt"));
        QCOMPARE(name.data(Qt::ToolTipRole).toString(), file);
        const QFontMetrics metrics(grid->font());
        for (const int column : {0, 3}) {
            const QString text = grid->model()->index(0, column).data().toString();
            // Leaves 4 px of padding on each side of the cell: the text must fit in the column
            // width minus 8.
            QVERIFY2(metrics.horizontalAdvance(text) <= grid->columnWidth(column) - 2 * 4,
                     qPrintable(QStringLiteral("\"%1\" in %2 px").arg(text).arg(grid->columnWidth(column))));
        }
        // The columns together must fit the viewport, so no horizontal scrolling is needed.
        QVERIFY(grid->horizontalHeader()->length() <= grid->viewport()->width());
    }
};

QTEST_MAIN(TestComposePickers)
#include "tst_composepickers.moc"
