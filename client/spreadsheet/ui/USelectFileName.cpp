/*
 * Runs a two-step import dialog over a workbook opened by OpenWorkbook. On step 0 the user picks a
 * sheet, may mark its first row as titles, and sees a preview of its first rows. On step 1 the
 * user picks one column from a combo box filled from the chosen sheet. Step decides which widgets
 * ShowStep shows, and m_book owns the open workbook. BuildPreview activates the sheet it previews,
 * so activeSheet, FillColumnChoice and LastUsedRow follow the latest preview. After accept,
 * callers read ChosenColumn, TitleRow, LastUsedRow and activeSheet.
 */
#include "USelectFileName.h"
#include "WindowCommand.h"

#include <QSignalBlocker>

#include "BusyIndicator.h"
#include "NumberColumn.h"
#include "Prompts.h"
#include "SpreadsheetError.h"
#include "Workbook.h"

#include <QCheckBox>
#include <QComboBox>
#include <QGridLayout>
#include <QHeaderView>
#include <QLabel>
#include <QListWidget>
#include <QPushButton>
#include <QTreeWidget>

namespace {
const QString nextCaption = QStringLiteral("下一步(&N)");
const QString finishCaption = QStringLiteral("完成(&F)");
// Previews stop at sheet row 6, so with a title row only rows 2 to 6 are listed.
constexpr int previewLastRow = 6;
} // namespace

TfrmSelectFileName::TfrmSelectFileName(QWidget *parent) : QDialog(parent)
{
    setObjectName(QStringLiteral("frmSelectFileName"));
    setWindowTitle(QStringLiteral("导入文件"));
    resize(560, 420);

    Label2 = new QLabel(QStringLiteral("Excel 的文件格式"), this);
    Label2->setObjectName(QStringLiteral("Label2"));
    QFont heading = Label2->font();
    heading.setBold(true);
    Label2->setFont(heading);
    Label1 = new QLabel(QStringLiteral("选择要导入的表单："), this);
    Label1->setObjectName(QStringLiteral("Label1"));
    ChkListBox_1 = new QListWidget(this);
    ChkListBox_1->setObjectName(QStringLiteral("ChkListBox_1"));
    ChkListBox_1->setSelectionMode(QAbstractItemView::SingleSelection);
    ChkListBox_1->setMaximumHeight(90);
    chk_titleset = new QCheckBox(QStringLiteral("设定第一行为标题行"), this);
    chk_titleset->setObjectName(QStringLiteral("chk_titleset"));
    lv_1 = new QTreeWidget(this);
    lv_1->setObjectName(QStringLiteral("lv_1"));
    lv_1->setRootIsDecorated(false);
    lv_1->setEditTriggers(QAbstractItemView::NoEditTriggers);
    lv_1->setSelectionMode(QAbstractItemView::NoSelection);
    lv_1->setColumnCount(0);
    lbl_1 = new QLabel(QStringLiteral("手机（小灵通）号码："), this);
    lbl_1->setObjectName(QStringLiteral("lbl_1"));
    cbb_1 = new QComboBox(this);
    cbb_1->setObjectName(QStringLiteral("cbb_1"));
    // The choices are the sheet's titles, known only once a file is open: the box grows to show them whole.
    cbb_1->setSizeAdjustPolicy(QComboBox::AdjustToContents);
    Button2 = new QPushButton(QStringLiteral("上一步(&B)"), this);
    Button2->setObjectName(QStringLiteral("Button2"));
    Button3 = new QPushButton(nextCaption, this);
    Button3->setObjectName(QStringLiteral("Button3"));
    Button3->setDefault(true);
    Button4 = new QPushButton(QStringLiteral("取消(&C)"), this);
    Button4->setObjectName(QStringLiteral("Button4"));

    auto *layout = new QGridLayout(this);
    layout->addWidget(Label2, 0, 0, 1, 4);
    layout->addWidget(Label1, 1, 0, 1, 4);
    layout->addWidget(ChkListBox_1, 2, 0, 1, 4);
    layout->addWidget(chk_titleset, 3, 0, 1, 4);
    layout->addWidget(lbl_1, 4, 0);
    layout->addWidget(cbb_1, 4, 1, 1, 3);
    layout->addWidget(lv_1, 5, 0, 1, 4);
    layout->addWidget(Button2, 6, 1);
    layout->addWidget(Button3, 6, 2);
    layout->addWidget(Button4, 6, 3);

    connect(Button2, &QPushButton::clicked, this,
            nelvo::WindowCommand(this, &TfrmSelectFileName::Button2Click));
    connect(Button3, &QPushButton::clicked, this,
            nelvo::WindowCommand(this, &TfrmSelectFileName::Button3Click));
    connect(Button4, &QPushButton::clicked, this,
            nelvo::WindowCommand(this, &TfrmSelectFileName::Button4Click));
    // The arrow keys choose a sheet as well as the mouse does, so the preview follows the current row.
    connect(ChkListBox_1, &QListWidget::currentRowChanged, this, nelvo::WindowCommand([this](int row) {
                // -1 means no current row, for example after the list is cleared, and is ignored.
                if (row >= 0)
                    sheetClicked();
            }));
    connect(chk_titleset, &QCheckBox::clicked, this,
            nelvo::WindowCommand(this, &TfrmSelectFileName::titleSetClicked));
    ShowStep();
}

TfrmSelectFileName::~TfrmSelectFileName() = default;

bool TfrmSelectFileName::OpenWorkbook(const QString &path)
{
    try {
        m_book = std::make_unique<nelvo::Workbook>(nelvo::Workbook::open(path));
    } catch (const nelvo::Error &error) {
        // Resetting here means a failed open also drops any workbook opened earlier, and Next does
        // nothing until a later open succeeds.
        m_book.reset();
        // The fixed notice first, then what went wrong, so the user knows what to fix.
        nelvo::prompts().message(QStringLiteral("错误"), QStringLiteral("打开文件失败！\r\n") + error.text(),
                                 nelvo::Prompts::Icon::Error);
        return false;
    }
    ChkListBox_1->clear();
    ChkListBox_1->addItems(m_book->sheetNames());
    // The preview is built directly for sheet 1, and the blocker keeps setCurrentRow(0) from
    // firing currentRowChanged and building the same preview again.
    BuildPreview(1);
    const QSignalBlocker previewBuilt(ChkListBox_1);
    ChkListBox_1->setCurrentRow(0);
    return true;
}

void TfrmSelectFileName::CloseWorkbook()
{
    m_book.reset();
}

int TfrmSelectFileName::selectedSheet() const
{
    // Maps the list row to a 1-based sheet number, so row 2 gives sheet 3; with no current row it
    // falls back to sheet 1.
    return ChkListBox_1->currentRow() < 0 ? 1 : ChkListBox_1->currentRow() + 1;
}

nelvo::Worksheet *TfrmSelectFileName::activeSheet() const
{
    return m_book ? &m_book->activeSheet() : nullptr;
}

void TfrmSelectFileName::BuildPreview(int sheet)
{
    lv_1->clear();
    lv_1->setColumnCount(0);
    // Clearing comes first so a missing workbook or an out-of-range sheet leaves an empty preview
    // rather than the previous one.
    if (!m_book || sheet < 1 || sheet > m_book->sheetCount())
        return;
    nelvo::BusyScope busy;
    // Activating here is what makes the previewed sheet the one later read through activeSheet.
    m_book->activate(sheet);
    const nelvo::Worksheet &ws = m_book->activeSheet();
    const nelvo::CellRef last = ws.lastUsedCell();
    QStringList captions;
    for (int c = 1; c <= last.column; ++c)
        captions << (TitleRow() ? ws.text(1, c) : QStringLiteral("A%1").arg(c));
    lv_1->setColumnCount(last.column);
    lv_1->setHeaderLabels(captions);
    for (int c = 0; c < last.column; ++c)
        lv_1->setColumnWidth(c, 100);
    for (int r = TitleRow() ? 2 : 1; r <= previewLastRow && r <= last.row; ++r) {
        QStringList cells;
        for (int c = 1; c <= last.column; ++c)
            cells << ws.text(r, c);
        new QTreeWidgetItem(lv_1, cells);
    }
}

void TfrmSelectFileName::FillColumnChoice()
{
    cbb_1->clear();
    const nelvo::Worksheet *ws = activeSheet();
    if (!ws)
        return;
    const int columns = ws->lastUsedCell().column;
    for (int c = 1; c <= columns; ++c)
        cbb_1->addItem(TitleRow() ? ws->text(1, c) : QStringLiteral("A%1").arg(c));
    // The combo index is the column minus one, the inverse of the plus one in ChosenColumn.
    cbb_1->setCurrentIndex(nelvo::ProposedNumberColumn(*ws) - 1);
}

void TfrmSelectFileName::sheetClicked()
{
    BuildPreview(selectedSheet());
}

void TfrmSelectFileName::titleSetClicked()
{
    // FillColumnChoice reads the active sheet, which BuildPreview sets. In this branch the
    // captions come from the sheet just previewed; in the other, from the sheet that was active
    // before this click.
    if (chk_titleset->isChecked()) {
        BuildPreview(selectedSheet());
        FillColumnChoice();
    } else {
        FillColumnChoice();
        BuildPreview(selectedSheet());
    }
}

void TfrmSelectFileName::ShowStep()
{
    const bool first = Step == 0;
    Label1->setVisible(first);
    ChkListBox_1->setVisible(first);
    chk_titleset->setVisible(first);
    lbl_1->setVisible(!first);
    cbb_1->setVisible(!first);
    Button2->setEnabled(!first);
    Button3->setText(first ? nextCaption : finishCaption);
}

void TfrmSelectFileName::Button3Click()
{
    // Without a workbook there is nothing to choose from; only cancel leads out.
    if (!m_book)
        return;
    // The caption marks the step: Finish shows only on step 1, and accepting also resets Step to 0
    // for the next showing.
    if (Button3->text() == finishCaption) {
        Step = 0;
        accept();
        return;
    }
    ++Step;
    if (Step == 1) {
        // Entering step 1 makes the chosen sheet active, so the column list and LastUsedRow
        // describe it.
        m_book->activate(selectedSheet());
        FillColumnChoice();
        ShowStep();
    }
}

void TfrmSelectFileName::Button2Click()
{
    // Back acts only on step 1.
    if (Step != 1)
        return;
    Step = 0;
    ShowStep();
}

void TfrmSelectFileName::Button4Click()
{
    // Cancel drops the workbook, so activeSheet returns null and LastUsedRow returns 0 afterwards.
    CloseWorkbook();
    reject();
}

int TfrmSelectFileName::ChosenColumn() const
{
    return cbb_1->currentIndex() + 1;
}

bool TfrmSelectFileName::TitleRow() const
{
    return chk_titleset->isChecked();
}

int TfrmSelectFileName::LastUsedRow() const
{
    const nelvo::Worksheet *ws = activeSheet();
    // 0 when no workbook is open.
    return ws ? ws->lastUsedCell().row : 0;
}
