/*
 * Shows and edits the opt-out list of one login through OptOutList. Reload is the one refresh: it
 * rebuilds the count label and the grid from m_list, and it runs at construction and after every
 * add, delete and import. Typed and imported numbers both pass through OptOutList::Normalise and
 * then plausibleNumber before Add sees them. Deletion works on the numbers shown in column 0 of
 * the selected rows. Export hands the list's SQL and parameters to ExportQueryCommand.
 */
#include "uit_OptOutList.h"

#include "CommonHelpers.h"
#include "DataModule.h"
#include "ExportQueryCommand.h"
#include "NelvoError.h"
#include "Prompts.h"
#include "RememberedLayout.h"
#include "SortableGrid.h"
#include "WindowCommand.h"
#include "WindowKeys.h"
#include "uit_Import.h"

#include <QHBoxLayout>
#include <QHeaderView>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QSet>
#include <QSqlQuery>
#include <QTableWidget>
#include <QVBoxLayout>

namespace {

QPushButton *button(const char *name, const QString &text, QWidget *parent)
{
    auto *b = new QPushButton(text, parent);
    b->setObjectName(QString::fromLatin1(name));
    return b;
}

// What a person types or a file holds counts as a number when, without blanks, dashes and +86, it is
// digits of a plausible length.
bool plausibleNumber(const QString &number)
{
    // Between 3 and 20 characters, all ASCII digits: "13800138000" passes, while "12" and
    // "138-0013" fail, the latter on its dash.
    if (number.size() < 3 || number.size() > 20)
        return false;
    for (const QChar c : number)
        if (c < QLatin1Char('0') || c > QLatin1Char('9'))
            return false;
    return true;
}

} // namespace

TfrmOptOutList::TfrmOptOutList(TdmData &data, const QString &loginId, QWidget *parent)
    : QDialog(parent), m_data(data), m_list(data, loginId)
{
    setObjectName(QStringLiteral("frmOptOutList"));
    setWindowTitle(QStringLiteral("退订名单"));
    // CustomizeWindowHint with only the title and close hints leaves a bare title bar: no help,
    // minimise or maximise buttons.
    setWindowFlags(Qt::Dialog | Qt::CustomizeWindowHint | Qt::WindowTitleHint | Qt::WindowCloseButtonHint);
    resize(640, 480);

    lblCount = new QLabel(this);
    lblCount->setObjectName(QStringLiteral("lblCount"));
    edtSearch = new QLineEdit(this);
    edtSearch->setObjectName(QStringLiteral("edtSearch"));
    edtSearch->setPlaceholderText(QStringLiteral("输入号码或其中几位"));
    btnSearch = button("btnSearch", QStringLiteral("查询"), this);
    grdOptOut = new QTableWidget(0, 3, this);
    grdOptOut->setObjectName(QStringLiteral("grdOptOut"));
    grdOptOut->setHorizontalHeaderLabels(
        {QStringLiteral("手机号码"), QStringLiteral("退订时间"), QStringLiteral("来源")});
    grdOptOut->setSelectionBehavior(QAbstractItemView::SelectRows);
    grdOptOut->setEditTriggers(QAbstractItemView::NoEditTriggers);
    grdOptOut->verticalHeader()->hide();
    grdOptOut->horizontalHeader()->setSectionResizeMode(0, QHeaderView::ResizeToContents);
    grdOptOut->horizontalHeader()->setSectionResizeMode(1, QHeaderView::ResizeToContents);
    grdOptOut->horizontalHeader()->setSectionResizeMode(2, QHeaderView::Stretch);
    // Sort indicator -1 sorts no column, so the rows first appear in the order Find returns them
    // until a header is clicked.
    grdOptOut->horizontalHeader()->setSortIndicator(-1, Qt::AscendingOrder);
    grdOptOut->horizontalHeader()->setSortIndicatorShown(true);
    grdOptOut->setSortingEnabled(true);
    btnAdd = button("btnAdd", QStringLiteral("添加"), this);
    btnDelete = button("btnDelete", QStringLiteral("删除"), this);
    btnImport = button("btnImport", QStringLiteral("导入"), this);
    btnExport = button("btnExport", QStringLiteral("导出"), this);
    btnClose = button("btnClose", QStringLiteral("关闭"), this);

    auto *search = new QHBoxLayout;
    search->addWidget(lblCount, 1);
    search->addWidget(edtSearch);
    search->addWidget(btnSearch);
    auto *buttons = new QHBoxLayout;
    for (QPushButton *b : {btnAdd, btnDelete, btnImport, btnExport})
        buttons->addWidget(b);
    buttons->addStretch();
    buttons->addWidget(btnClose);
    auto *layout = new QVBoxLayout(this);
    layout->addLayout(search);
    layout->addWidget(grdOptOut, 1);
    layout->addLayout(buttons);

    connect(btnSearch, &QPushButton::clicked, this, nelvo::WindowCommand(this, &TfrmOptOutList::Reload));
    connect(edtSearch, &QLineEdit::returnPressed, this, nelvo::WindowCommand(this, &TfrmOptOutList::Reload));
    connect(btnAdd, &QPushButton::clicked, this, nelvo::WindowCommand(this, &TfrmOptOutList::btnAddClick));
    connect(btnDelete, &QPushButton::clicked, this,
            nelvo::WindowCommand(this, &TfrmOptOutList::btnDeleteClick));
    connect(btnImport, &QPushButton::clicked, this,
            nelvo::WindowCommand(this, &TfrmOptOutList::btnImportClick));
    connect(btnExport, &QPushButton::clicked, this,
            nelvo::WindowCommand(this, &TfrmOptOutList::btnExportClick));
    connect(btnClose, &QPushButton::clicked, this, &QDialog::accept);
    // Delete in the grid presses btnDelete, Ctrl+E presses btnExport, and the search key goes to
    // edtSearch.
    nelvo::AddDeleteKey(grdOptOut, btnDelete);
    nelvo::AddWindowKey(this, QKeySequence(Qt::CTRL | Qt::Key_E), btnExport);
    nelvo::AddSearchKey(this, edtSearch);
    nelvo::RememberLayout(this, QStringLiteral("frmOptOutList"));
    // The list is filled once here; afterwards only the search and the editing commands refresh
    // it.
    Reload();
}

void TfrmOptOutList::Reload()
{
    // The total counts the whole list, while entries is only what the search matched, at most
    // ShownEntries. For example, with 5000 numbers and Find returning 1000 entries for "138", the
    // label reads "共 5000 个号码，找到 1000 个（只列出前 1000 个）". With 999 entries the limit notice is left
    // off.
    const qsizetype count = m_list.Count();
    const QList<OptOutEntry> entries = m_list.Find(edtSearch->text(), ShownEntries);
    QString text = QStringLiteral("共 %1 个号码").arg(count);
    if (!edtSearch->text().trimmed().isEmpty())
        text += QStringLiteral("，找到 %1 个").arg(entries.size());
    if (entries.size() >= ShownEntries)
        text += QStringLiteral("（只列出前 %1 个）").arg(ShownEntries);
    lblCount->setText(text);
    // Rows go in unsorted and are sorted once, by the column the user chose.
    grdOptOut->setSortingEnabled(false);
    grdOptOut->setRowCount(int(entries.size()));
    for (int row = 0; row < entries.size(); ++row) {
        const OptOutEntry &entry = entries.at(row);
        grdOptOut->setItem(row, 0, new nelvo::SortableItem(entry.number));
        grdOptOut->setItem(row, 1, new nelvo::SortableItem(entry.when));
        grdOptOut->setItem(row, 2, new nelvo::SortableItem(entry.source));
    }
    grdOptOut->setSortingEnabled(true);
}

void TfrmOptOutList::btnAddClick()
{
    const QString typed =
        InputText(QStringLiteral("添加退订号码"), QStringLiteral("请输入手机号码"), QString(), 30);
    // A blank answer adds nothing and shows no warning.
    if (typed.trimmed().isEmpty())
        return;
    const QString number = OptOutList::Normalise(typed);
    if (!plausibleNumber(number)) {
        ShowWarning(QStringLiteral("“") + typed.trimmed() + QStringLiteral("”不是手机号码！"));
        return;
    }
    // Add returns false when the number is already listed; the grid is reloaded either way.
    if (!m_list.Add(number, OptOutList::kManual))
        ShowInfo(number + QStringLiteral("已经在退订名单中。"));
    Reload();
}

void TfrmOptOutList::btnDeleteClick()
{
    // selectedItems holds one item per selected cell, so two whole rows of three columns give six
    // items. The set reduces them to two rows, and the number is read from column 0 of each.
    QStringList numbers;
    QSet<int> rows;
    for (const QTableWidgetItem *item : grdOptOut->selectedItems())
        rows.insert(item->row());
    for (int row : std::as_const(rows))
        numbers.append(grdOptOut->item(row, 0)->text());
    if (numbers.isEmpty()) {
        ShowWarning(QStringLiteral("请先选择要删除的号码！"));
        return;
    }
    // One number is named in the question; several are counted, so "这3个号码".
    const QString question =
        numbers.size() == 1
            ? QStringLiteral("确定把%1从退订名单中删除吗？删除后可以再向这个号码发送短信。")
                  .arg(numbers.first())
            : QStringLiteral("确定把这%1个号码从退订名单中删除吗？删除后可以再向它们发送短信。")
                  .arg(numbers.size());
    if (AskYesNo(question) != mrYes)
        return;
    m_list.Remove(numbers);
    Reload();
}

void TfrmOptOutList::btnImportClick()
{
    // An empty path means no file was chosen.
    const QString path = TfrmAddressImport::ChooseFile(QStringLiteral("请选择要导入退订名单的文件"));
    if (path.isEmpty())
        return;
    // One import window is created on first use and reused for later imports.
    if (!m_import)
        m_import = new TfrmAddressImport(this);
    nelvo::SheetImportOptions options;
    // Each sheet row is read for a single column: the number.
    options.columns = 1;
    options.startedText = QStringLiteral("开始导入退订名单!");
    m_import->Run(path, m_data, options, [this](const nelvo::SheetRow &row) {
        // A plain list of numbers has no title row: its first number is no title to skip.
        if (row.number == 2) {
            // The title cell goes through the same Normalise and plausibility test as any cell. A
            // real heading fails the test and is dropped silently, and a number in its place is
            // added only once, when row 2 arrives.
            const QString first = OptOutList::Normalise(row.title(1));
            if (plausibleNumber(first))
                m_list.Add(first, OptOutList::kImported);
        }
        const QString number = OptOutList::Normalise(row.cell(1));
        // Blank cells are skipped rather than reported, so empty lines in the file cause no
        // messages.
        if (number.isEmpty())
            return nelvo::RowVerdict::Skipped();
        if (!plausibleNumber(number))
            return nelvo::RowVerdict::Rejected(
                QStringLiteral("第%1行的“%2”不是手机号码，没有导入！").arg(row.number).arg(row.cell(1)));
        m_list.Add(number, OptOutList::kImported);
        return nelvo::RowVerdict::Stored();
    });
    // Reloaded after Run so the count and grid include what the import added.
    Reload();
}

void TfrmOptOutList::btnExportClick()
{
    // The export reads through the data connection. The success message appears only when
    // ExportQueryCommand returns true.
    QSqlQuery query(m_data.conData());
    if (ExportQueryCommand(m_list.ExportSql(), QStringLiteral("导出退订名单"), query, QStringLiteral("A:A"),
                           m_list.ExportParams()))
        ShowInfo(QStringLiteral("已经成功导出！"));
}
