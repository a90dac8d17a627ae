/*
 * Drives the TfrmSelectFileName wizard, which picks a sheet and a column from a spreadsheet, both
 * on its own and through the import button of TfrmSendSMS. init installs ScriptedPrompts before
 * each test. It answers file dialogs from a queue and records each message shown, and tests read
 * these through last() and shown(). Workbooks are written with nelvo::Workbook into a temporary
 * folder and opened by the wizard's OpenWorkbook. When the compose window shows the wizard as a
 * modal widget, a zero-delay timer set before the click presses the wizard's buttons.
 */
#include "DataModule.h"
#include "RecipientListModel.h"
#include "ScriptedPrompts.h"
#include "TempProgramFolder.h"
#include "TextFileImport.h"
#include "TgParams.h"
#include "USelectFileName.h"
#include "Workbook.h"
#include "uit_SendSMS.h"
#include "webService.h"

#include <QApplication>
#include <QCheckBox>
#include <QComboBox>
#include <QLabel>
#include <QListWidget>
#include <QPushButton>
#include <QTemporaryDir>
#include <QTreeWidget>
#include <QtTest>

namespace {

// Three sheets; the first has 4 columns and 3 rows, its first row titles.
QString writeThreeSheets(const QString &folder)
{
    // Row 2 of column B holds a number and row 3 holds a number as text. Sheet3 fills only column
    // B, rows 1 to 10, so it previews as two columns with ten used rows.
    nelvo::Workbook book;
    nelvo::Worksheet &first = book.sheet(1);
    const QStringList titles{QStringLiteral("姓名"), QStringLiteral("手机"), QStringLiteral("公司"),
                             QStringLiteral("备注")};
    for (int c = 1; c <= 4; ++c)
        first.setText(1, c, titles.at(c - 1));
    first.setText(2, 1, QStringLiteral("张三"));
    first.setNumber(2, 2, 13800138000.0);
    first.setText(3, 1, QStringLiteral("李四"));
    first.setText(3, 2, QStringLiteral("13900139000"));
    book.addSheet(QStringLiteral("第二页")).setText(1, 1, QStringLiteral("x"));
    nelvo::Worksheet &third = book.addSheet(QStringLiteral("sheet3"));
    for (int r = 1; r <= 10; ++r)
        third.setText(r, 2, QStringLiteral("v%1").arg(r));
    const QString path = folder + QStringLiteral("/three.xlsx");
    book.saveAs(path);
    return path;
}

// The captions of the preview's columns, in order.
QStringList headers(const QTreeWidget *list)
{
    QStringList result;
    for (int c = 0; c < list->columnCount(); ++c)
        result << list->headerItem()->text(c);
    return result;
}

QStringList comboItems(const QComboBox *box)
{
    QStringList result;
    for (int i = 0; i < box->count(); ++i)
        result << box->itemText(i);
    return result;
}

} // namespace

class TestSelectFileName : public QObject
{
    Q_OBJECT
    ScriptedPrompts *m_prompts = nullptr;
    QTemporaryDir m_dir;

private Q_SLOTS:
    // Runs before each test function, so each test starts with a fresh prompt record.
    void init() { m_prompts = ScriptedPrompts::install(); }

    void listsTheSheetsAndPreviewsTheFirst()
    {
        TfrmSelectFileName wizard;
        QVERIFY(wizard.OpenWorkbook(writeThreeSheets(m_dir.path())));
        QCOMPARE(wizard.ChkListBox_1->count(), 3);
        QCOMPARE(wizard.ChkListBox_1->item(1)->text(), QStringLiteral("第二页"));
        QCOMPARE(wizard.ChkListBox_1->currentRow(), 0);
        // Without the title option, columns are captioned A1, A2, ... by position, and every row
        // is previewed, titles included.
        QCOMPARE(headers(wizard.lv_1), (QStringList{"A1", "A2", "A3", "A4"}));
        QCOMPARE(wizard.lv_1->topLevelItemCount(), 3);
        // Second preview row, second column: the number stored with setNumber reads as plain
        // digits, with no exponent or decimal part.
        QCOMPARE(wizard.lv_1->topLevelItem(1)->text(1), QStringLiteral("13800138000"));

        // With titles on, the first row becomes the captions and leaves the preview, and the
        // column choice offers the titles. Turning the option off brings back A1 to A4.
        wizard.chk_titleset->click();
        QCOMPARE(headers(wizard.lv_1), (QStringList{"姓名", "手机", "公司", "备注"}));
        QCOMPARE(wizard.lv_1->topLevelItemCount(), 2);
        QCOMPARE(comboItems(wizard.cbb_1), (QStringList{"姓名", "手机", "公司", "备注"}));
        wizard.chk_titleset->click();
        QCOMPARE(comboItems(wizard.cbb_1), (QStringList{"A1", "A2", "A3", "A4"}));

        // A long sheet previews six rows at most; the arrow keys choose it as a click does.
        wizard.ChkListBox_1->setFocus();
        // Two Down presses from row 0 reach sheet3: ten rows, six previewed, and captions for its
        // two columns.
        QTest::keyClick(wizard.ChkListBox_1, Qt::Key_Down);
        QTest::keyClick(wizard.ChkListBox_1, Qt::Key_Down);
        QCOMPARE(wizard.ChkListBox_1->currentRow(), 2);
        QCOMPARE(wizard.lv_1->topLevelItemCount(), 6);
        QCOMPARE(headers(wizard.lv_1), (QStringList{"A1", "A2"}));
        // Up goes to 第二页, which has one cell, so there is one caption and one row.
        QTest::keyClick(wizard.ChkListBox_1, Qt::Key_Up);
        QCOMPARE(headers(wizard.lv_1), (QStringList{"A1"}));
        QCOMPARE(wizard.lv_1->topLevelItemCount(), 1);
    }

    void nextBackAndFinish()
    {
        TfrmSelectFileName wizard;
        // Shown so that isVisible reports which page of the wizard is up.
        wizard.show();
        QVERIFY(wizard.OpenWorkbook(writeThreeSheets(m_dir.path())));
        // On step 0, Back is disabled and the right button reads Next. On step 1 it reads Finish.
        QVERIFY(!wizard.Button2->isEnabled());
        QCOMPARE(wizard.Button3->text(), QStringLiteral("下一步(&N)"));
        wizard.Button3->click();
        QCOMPARE(wizard.Step, 1);
        QCOMPARE(wizard.Button3->text(), QStringLiteral("完成(&F)"));
        QVERIFY(wizard.Button2->isEnabled());
        // Step 1 hides the sheet list and shows the column choice, with four entries for the first
        // sheet.
        QVERIFY(!wizard.ChkListBox_1->isVisible());
        QVERIFY(wizard.cbb_1->isVisible());
        QCOMPARE(wizard.cbb_1->count(), 4);
        wizard.Button2->click();
        QCOMPARE(wizard.Step, 0);
        QVERIFY(wizard.ChkListBox_1->isVisible());
        QCOMPARE(wizard.Button3->text(), QStringLiteral("下一步(&N)"));
        // Another sheet, then next again: the choice follows that sheet.
        wizard.ChkListBox_1->setCurrentRow(2);
        Q_EMIT wizard.ChkListBox_1->itemClicked(wizard.ChkListBox_1->item(2));
        wizard.Button3->click();
        QCOMPARE(comboItems(wizard.cbb_1), (QStringList{"A1", "A2"}));
        // Index 1 is the second column, so the 1-based ChosenColumn is 2.
        wizard.cbb_1->setCurrentIndex(1);
        wizard.Button3->click();
        // Finish accepts the dialog and resets Step to 0. The wizard keeps the open workbook with
        // sheet3 active, whose last used row is 10.
        QCOMPARE(wizard.result(), int(QDialog::Accepted));
        QCOMPARE(wizard.Step, 0);
        QCOMPARE(wizard.ChosenColumn(), 2);
        QCOMPARE(wizard.LastUsedRow(), 10);
        QCOMPARE(wizard.Workbook()->activeSheet().text(10, 2), QStringLiteral("v10"));
    }

    void aFileThatDoesNotOpenLeavesOnlyCancel_data()
    {
        QTest::addColumn<QByteArray>("content");
        QTest::newRow("not a workbook") << QByteArray("just some text\x01\x02 that is no spreadsheet");
        // The length 8 is given explicitly because the bytes include zeros, which would end the
        // literal early.
        QTest::newRow("truncated xlsx") << QByteArray("PK\x03\x04\x14\x00\x00\x00", 8);
    }
    void aFileThatDoesNotOpenLeavesOnlyCancel()
    {
        QFETCH(QByteArray, content);
        const QString path = m_dir.path() + QStringLiteral("/broken.xlsx");
        QFile file(path);
        QVERIFY(file.open(QIODevice::WriteOnly | QIODevice::Truncate));
        file.write(content);
        file.close();
        TfrmSelectFileName wizard;
        wizard.show();
        // OpenWorkbook returns false and shows an error prompt, and the sheet list stays empty.
        QVERIFY(!wizard.OpenWorkbook(path));
        QCOMPARE(m_prompts->last()->caption, QStringLiteral("错误"));
        QVERIFY(m_prompts->last()->text.startsWith(QStringLiteral("打开文件失败！")));
        QCOMPARE(m_prompts->last()->icon, nelvo::Prompts::Icon::Error);
        QCOMPARE(wizard.ChkListBox_1->count(), 0);
        // With nothing open, Next does nothing: the wizard stays visible on step 0, and Cancel
        // rejects it.
        wizard.Button3->click();
        QVERIFY(wizard.isVisible());
        QCOMPARE(wizard.Step, 0);
        wizard.Button4->click();
        QCOMPARE(wizard.result(), int(QDialog::Rejected));
    }

    // The column choice starts on the column of the numbers, by its title or by what it holds.
    void proposesTheNumberColumn_data()
    {
        QTest::addColumn<QList<QStringList>>("rows");
        QTest::addColumn<int>("proposed");
        // Proposals are 1-based columns. A known title is enough even when its cells hold no
        // number, such as "x" under 手机号码 or an empty second row. Without titles, a column of
        // number-like contents is chosen, mobile or not. With neither, column 1 is proposed.
        QTest::newRow("title 手机号码")
            << QList<QStringList>{{"姓名", "公司", "手机号码"}, {"张三", "甲", "x"}} << 3;
        QTest::newRow("title Mobile") << QList<QStringList>{{"Name", "Mobile"}, {"Joe", ""}} << 2;
        QTest::newRow("title 联系电话") << QList<QStringList>{{"姓名", "联系电话", "手机"}, {}} << 2;
        QTest::newRow("mobile numbers, no titles")
            << QList<QStringList>{{"张三", "8", "13800138000"}, {"李四", "9", "13900139000"}} << 3;
        QTest::newRow("other numbers, no titles")
            << QList<QStringList>{{"张三", "abc", "62345678"}, {"李四", "def", "62345679"}} << 3;
        QTest::newRow("nothing like a number") << QList<QStringList>{{"a", "b"}, {"c", "d"}} << 1;
    }
    void proposesTheNumberColumn()
    {
        QFETCH(QList<QStringList>, rows);
        QFETCH(int, proposed);
        nelvo::Workbook book;
        // Cells are set one by one. An empty row list writes nothing, so that sheet has a single
        // row.
        for (int r = 0; r < rows.size(); ++r)
            for (int c = 0; c < rows[r].size(); ++c)
                book.sheet(1).setText(r + 1, c + 1, rows[r][c]);
        const QString path = m_dir.path() + QStringLiteral("/proposal.xlsx");
        book.saveAs(path);
        TfrmSelectFileName wizard;
        QVERIFY(wizard.OpenWorkbook(path));
        // Next without touching the choice reads back the proposal.
        wizard.Button3->click();
        QCOMPARE(wizard.ChosenColumn(), proposed);
        // The title option changes the captions, not the proposal.
        wizard.Button2->click();
        wizard.chk_titleset->click();
        wizard.Button3->click();
        QCOMPARE(wizard.ChosenColumn(), proposed);
    }

    // An import that brings no number says why: the file is empty, or the column read holds none.
    void anImportWithoutNumbersSaysSo_data()
    {
        QTest::addColumn<bool>("empty");
        QTest::addColumn<QString>("said");
        QTest::newRow("empty file") << true << "文件“%1”是空的，没有可以导入的号码。";
        QTest::newRow("column without numbers")
            << false << "所选的列“姓名”（第1列）中没有找到手机号码，没有导入任何号码。";
    }
    void anImportWithoutNumbersSaysSo()
    {
        QFETCH(bool, empty);
        QFETCH(QString, said);
        TempProgramFolder folder;
        gParams = TgParams{};
        gParams.SmsLengths = {70, 70, 70, 56};
        const QString path =
            m_dir.path() + (empty ? QStringLiteral("/empty.csv") : QStringLiteral("/names.xlsx"));
        if (empty) {
            // Opening for writing creates the file with no bytes, and QFile closes it at the end
            // of the block.
            QFile file(path);
            QVERIFY(file.open(QIODevice::WriteOnly | QIODevice::Truncate));
        } else {
            nelvo::Workbook book;
            book.sheet(1).setText(1, 1, QStringLiteral("姓名"));
            book.sheet(1).setText(1, 2, QStringLiteral("手机"));
            book.sheet(1).setText(2, 1, QStringLiteral("张三"));
            book.saveAs(path);
        }
        TwebInterFace web(TwebInterFace::StatusPanel(), folder.bin() + QStringLiteral("libnelvogate.so"));
        TdmData data;
        TfrmSendSMS window(web, data, nullptr);
        // The queued path answers the import's file dialog.
        m_prompts->queueText(path);
        bool wizardShown = false;
        // Runs once the event loop turns during the import. When no wizard is the active modal
        // widget, as for the empty file, it does nothing. Otherwise it turns titles on, chooses
        // column 1 (姓名) and finishes, cancelling if the wizard is still open.
        QTimer::singleShot(0, &window, [&wizardShown] {
            auto *wizard = qobject_cast<TfrmSelectFileName *>(QApplication::activeModalWidget());
            if (!wizard)
                return;
            wizardShown = true;
            wizard->chk_titleset->click();
            wizard->Button3->click();
            wizard->cbb_1->setCurrentIndex(0);
            wizard->Button3->click();
            if (wizard->isVisible())
                wizard->Button4->click();
        });
        window.btnExcelImport->click();
        // The empty file is refused before any wizard appears, and the other file brings no
        // number, so the list stays empty either way.
        QCOMPARE(wizardShown, !empty);
        QCOMPARE(window.List().Count(), 0);
        // Only the empty-file message contains the path, in native separators.
        QCOMPARE(m_prompts->last()->text, empty ? said.arg(QDir::toNativeSeparators(path)) : said);
    }

    void theComposeWindowImportsTheChosenColumnAndReportsTheRest()
    {
        TempProgramFolder folder;
        gParams = TgParams{};
        gParams.ChannelLength = 70;
        gParams.SmsLengths = {70, 70, 70, 56};
        nelvo::Workbook book;
        nelvo::Worksheet &sheet = book.sheet(1);
        sheet.setText(1, 2, QStringLiteral("手机号码"));
        // Rows 2 to 101 of column B hold 100 numbers. Row 50 is then replaced by text and row 51
        // by a number starting with 0, which leaves 99 numbers.
        for (int r = 2; r <= 101; ++r)
            sheet.setNumber(r, 2, 13800000000.0 + r);
        sheet.setText(50, 2, QStringLiteral("not a number"));
        sheet.setText(51, 2, QStringLiteral("01012345678"));
        const QString path = m_dir.path() + QStringLiteral("/numbers.xls");
        book.saveAs(path);

        TwebInterFace web(TwebInterFace::StatusPanel(), folder.bin() + QStringLiteral("libnelvogate.so"));
        TdmData data;
        TfrmSendSMS window(web, data, nullptr);
        m_prompts->queueText(path);
        QTimer::singleShot(0, &window, [] {
            auto *wizard = qobject_cast<TfrmSelectFileName *>(QApplication::activeModalWidget());
            if (!wizard)
                return;
            wizard->chk_titleset->click();
            wizard->Button3->click();
            // Index 1 is column B, under the title 手机号码.
            wizard->cbb_1->setCurrentIndex(1);
            wizard->Button3->click();
            // Should the workbook not open, Next does nothing: leave by cancel instead of hanging.
            if (wizard->isVisible())
                wizard->Button4->click();
        });
        window.btnExcelImport->click();
        // The import button is enabled again once the import ends.
        QVERIFY(window.btnExcelImport->isEnabled());
        QCOMPARE(window.List().Count(), 99);
        QCOMPARE(window.lblMobileCount->text(), QStringLiteral("99"));
        // The number starting with 0 comes first in the list. The content limit is 56, the fourth
        // value of SmsLengths, not the channel's 70.
        QCOMPARE(window.List().Number(0), QStringLiteral("01012345678"));
        QCOMPARE(window.Composer().ContentLimit(), 56);
        // LibreOffice's own format is offered beside Excel's, under a title of the spreadsheet import's own.
        QVERIFY(m_prompts->shown().first().text.contains(QStringLiteral("*.ods")));
        QCOMPARE(m_prompts->shown().first().caption, QStringLiteral("请选择要导入号码的 Excel 文件"));
        // The cell that is no number is reported as the text import reports its tokens, title left out.
        QCOMPARE(m_prompts->last()->kind, QStringLiteral("okCancel"));
        // The last prompt names the rejected-tokens file, and reading that file back gives the
        // single text cell.
        QVERIFY(m_prompts->last()->text.contains(QDir::toNativeSeparators(RejectedTokensFile())));
        QFile rejected(RejectedTokensFile());
        QVERIFY(rejected.open(QIODevice::ReadOnly));
        QCOMPARE(QString::fromLocal8Bit(rejected.readAll()).trimmed(), QStringLiteral("not a number"));
    }
};

// QTEST_MAIN builds a QApplication, which the widgets need.
QTEST_MAIN(TestSelectFileName)
#include "tst_selectfilename.moc"
