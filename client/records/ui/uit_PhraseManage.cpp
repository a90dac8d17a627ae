/*
 * Shows the phrase library: phrase types as children of a single root node on the left, and the
 * phrases of the selected type in a sortable grid on the right. It creates and deletes types,
 * creates, edits and deletes phrases, exports through a menu and imports a file through the shared
 * import window. All data goes through m_library, and the grid is refilled by ShowPhrases from
 * whatever type SelectedType reads off the tree. The same instance serves embedded management and,
 * through PickPhrase, a modal picker. m_picking switches the panels and decides whether
 * double-click, Ctrl+Delete and reject act. Tree changes are made under QSignalBlocker and
 * followed by one explicit TypeClick, so the grid is refilled once per change.
 */
#include "uit_PhraseManage.h"

#include "CommonHelpers.h"
#include "DataModule.h"
#include "ExportQueryCommand.h"
#include "GridOrder.h"
#include "Prompts.h"
#include "RememberedLayout.h"
#include "SortableGrid.h"
#include "TgParams.h"
#include "WidgetHelpers.h"
#include "WindowCommand.h"
#include "WindowKeys.h"
#include "WrappedTextDelegate.h"
#include "uit_Import.h"

#include <QAction>
#include <QCursor>
#include <QGuiApplication>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QKeyEvent>
#include <QMenu>
#include <QPushButton>
#include <QScreen>
#include <QSqlQuery>
#include <QStyle>
#include <QTableView>
#include <QTreeWidget>
#include <QVBoxLayout>

namespace {

// Each type node keeps its type id under this role; the root node has none, and SelectedType
// treats it as no type.
constexpr int TypeIdRole = Qt::UserRole;

QPushButton *makeButton(QWidget *parent, const char *name, const QString &caption)
{
    auto *button = new QPushButton(caption, parent);
    button->setObjectName(QString::fromLatin1(name));
    // With auto-default off, Enter in the dialog does not press whichever button last had focus.
    button->setAutoDefault(false);
    return button;
}

QWidget *makePanel(QWidget *parent, const char *name, std::initializer_list<QPushButton *> buttons)
{
    auto *panel = new QWidget(parent);
    panel->setObjectName(QString::fromLatin1(name));
    auto *layout = new QHBoxLayout(panel);
    layout->setContentsMargins(0, 0, 0, 0);
    for (QPushButton *button : buttons) {
        // The buttons are moved into the panel, so hiding the panel hides them too. The trailing
        // stretch keeps them packed to the left.
        button->setParent(panel);
        layout->addWidget(button);
    }
    layout->addStretch();
    return panel;
}

// A type node: its own picture, another while selected.
QIcon typeNodeIcon(const QStyle *style)
{
    QIcon icon(style->standardIcon(QStyle::SP_FileIcon));
    icon.addPixmap(style->standardPixmap(QStyle::SP_FileDialogContentsView), QIcon::Selected);
    return icon;
}

} // namespace

TfrmPhraseManage::TfrmPhraseManage(TdmData &data, QWidget *parent)
    : QDialog(parent), m_data(data), m_library(data)
{
    setObjectName(QStringLiteral("frmPhraseManage"));
    setWindowTitle(QStringLiteral("短语"));
    setWindowFlag(Qt::WindowContextHelpButtonHint, false);
    // The controls must exist before BuildTypeTree fills the tree and selects a node, which also
    // fills the grid.
    buildControls();
    BuildTypeTree();
    nelvo::RememberLayout(this, QStringLiteral("frmPhraseManage"));
}

void TfrmPhraseManage::buildControls()
{
    trePhraseType = new QTreeWidget(this);
    trePhraseType->setObjectName(QStringLiteral("trePhraseType"));
    trePhraseType->setHeaderHidden(true);
    trePhraseType->setIndentation(35);
    trePhraseType->setMinimumWidth(180);
    trePhraseType->setMaximumWidth(260);

    btnAddGroup = makeButton(this, "btnAddGroup", QStringLiteral("添加类型"));
    btnDeletegroup = makeButton(this, "btnDeletegroup", QStringLiteral("删除类型"));
    pnlButton1 = makePanel(this, "pnlButton1", {btnAddGroup, btnDeletegroup});

    m_model = new PhraseListModel(this);
    DBGrid1 = new QTableView(this);
    DBGrid1->setObjectName(QStringLiteral("DBGrid1"));
    // The grid shows m_model through m_sorted, so view rows and model rows can differ;
    // CurrentPhrase and ShowPhrases translate between them.
    m_sorted = nelvo::MakeSortable(DBGrid1, m_model);
    DBGrid1->setSelectionBehavior(QAbstractItemView::SelectRows);
    DBGrid1->setSelectionMode(QAbstractItemView::SingleSelection);
    DBGrid1->setEditTriggers(QAbstractItemView::NoEditTriggers);
    DBGrid1->setItemDelegate(new WrappedTextDelegate(DBGrid1));
    DBGrid1->verticalHeader()->hide();
    DBGrid1->setMinimumWidth(300);
    DBGrid1->installEventFilter(this);

    btnNew = makeButton(this, "btnNew", QStringLiteral("新建短语"));
    btnModify = makeButton(this, "btnModify", QStringLiteral("修改短语"));
    btnDelete = makeButton(this, "btnDelete", QStringLiteral("删除短语"));
    btnExport = makeButton(this, "btnExport", QStringLiteral("导出短语"));
    btnImport = makeButton(this, "btnImport", QStringLiteral("导入短语"));
    pnlButton2 = makePanel(this, "pnlButton2", {btnNew, btnModify, btnDelete, btnExport, btnImport});

    pmExport = new QMenu(this);
    pmExport->setObjectName(QStringLiteral("pmExport"));
    miExportNull = pmExport->addAction(QStringLiteral("导出格式"));
    miExportNull->setObjectName(QStringLiteral("miExportNull"));
    miExportTheGroup = pmExport->addAction(QStringLiteral("导出当前类型短语"));
    miExportTheGroup->setObjectName(QStringLiteral("miExportTheGroup"));
    miExportAll = pmExport->addAction(QStringLiteral("导出所有所有短语"));
    miExportAll->setObjectName(QStringLiteral("miExportAll"));

    btnSelect = makeButton(this, "btnSelect", QStringLiteral("选择短语"));
    BitBtn3 = makeButton(this, "BitBtn3", QStringLiteral("取消"));
    pnlShowModal = makePanel(this, "pnlShowModal", {btnSelect, BitBtn3});
    pnlShowModal->hide();

    auto *left = new QVBoxLayout;
    left->addWidget(trePhraseType, 1);
    left->addWidget(pnlButton1);
    pnlPhrase = new QWidget(this);
    pnlPhrase->setObjectName(QStringLiteral("pnlPhrase"));
    auto *right = new QVBoxLayout(pnlPhrase);
    right->setContentsMargins(0, 0, 0, 0);
    right->addWidget(DBGrid1, 1);
    right->addWidget(pnlButton2);
    auto *top = new QHBoxLayout;
    top->addLayout(left);
    top->addWidget(pnlPhrase, 1);
    auto *layout = new QVBoxLayout(this);
    layout->addLayout(top, 1);
    layout->addWidget(pnlShowModal);

    // The current node changing, by mouse or keys, refreshes the phrase buttons and the grid
    // through TypeClick.
    connect(trePhraseType, &QTreeWidget::currentItemChanged, this,
            nelvo::WindowCommand([this](QTreeWidgetItem *current) { TypeClick(current); }));
    connect(btnAddGroup, &QPushButton::clicked, this,
            nelvo::WindowCommand(this, &TfrmPhraseManage::btnAddGroupClick));
    connect(btnDeletegroup, &QPushButton::clicked, this,
            nelvo::WindowCommand(this, &TfrmPhraseManage::btnDeletegroupClick));
    connect(btnNew, &QPushButton::clicked, this, nelvo::WindowCommand(this, &TfrmPhraseManage::btnNewClick));
    connect(btnModify, &QPushButton::clicked, this,
            nelvo::WindowCommand(this, &TfrmPhraseManage::btnModifyClick));
    connect(btnDelete, &QPushButton::clicked, this,
            nelvo::WindowCommand(this, &TfrmPhraseManage::btnDeleteClick));
    // The export button only opens the menu at the cursor; the three actions do the exporting.
    connect(btnExport, &QPushButton::clicked, this,
            nelvo::WindowCommand([this] { pmExport->popup(QCursor::pos()); }));
    connect(miExportNull, &QAction::triggered, this,
            nelvo::WindowCommand([this] { ExportPhrases(PhraseLibrary::LayoutExport()); }));
    connect(miExportTheGroup, &QAction::triggered, this,
            nelvo::WindowCommand(this, &TfrmPhraseManage::miExportTheGroupClick));
    connect(miExportAll, &QAction::triggered, this,
            nelvo::WindowCommand([this] { ExportPhrases(PhraseLibrary::AllExport()); }));
    connect(btnImport, &QPushButton::clicked, this,
            nelvo::WindowCommand(this, &TfrmPhraseManage::btnImportClick));
    connect(btnSelect, &QPushButton::clicked, this, &QDialog::accept);
    connect(BitBtn3, &QPushButton::clicked, this, &QDialog::reject);
    connect(DBGrid1, &QTableView::doubleClicked, this,
            nelvo::WindowCommand(this, &TfrmPhraseManage::DBGrid1DblClick));
    // Not while picking: the management buttons are hidden then, and the keys with them.
    nelvo::AddDeleteKey(DBGrid1, btnDelete);
    nelvo::AddWindowKey(this, QKeySequence(Qt::CTRL | Qt::Key_E), btnExport);
}

void TfrmPhraseManage::BuildTypeTree()
{
    const QList<PhraseType> types = m_library.Types();
    {
        // Signals stay blocked while the tree is cleared and refilled, so TypeClick does not run
        // against half-built nodes or the deleted m_root.
        const QSignalBlocker quiet(trePhraseType);
        trePhraseType->clear();
        m_root = new QTreeWidgetItem(trePhraseType, {QStringLiteral("短语分类")});
        m_root->setIcon(0, style()->standardIcon(QStyle::SP_DirIcon));
        const QIcon typeIcon = typeNodeIcon(style());
        for (const PhraseType &type : types) {
            auto *node = new QTreeWidgetItem(m_root, {type.name});
            node->setData(0, TypeIdRole, type.id);
            node->setIcon(0, typeIcon);
        }
        m_root->setExpanded(true);
    }
    // The last type is selected after a rebuild, or the root when there are no types. It is set
    // without signals and then given exactly one TypeClick.
    QTreeWidgetItem *last = m_root->childCount() > 0 ? m_root->child(m_root->childCount() - 1) : m_root;
    {
        const QSignalBlocker quiet(trePhraseType);
        trePhraseType->setCurrentItem(last);
    }
    TypeClick(last);
}

std::optional<PhraseType> TfrmPhraseManage::SelectedType() const
{
    const QTreeWidgetItem *item = trePhraseType->currentItem();
    if (!item || item == m_root)
        return std::nullopt;
    // The type is rebuilt from the node itself: its id from TypeIdRole and its name from the node
    // text.
    return PhraseType{item->data(0, TypeIdRole).toInt(), item->text(0)};
}

std::optional<PhraseRow> TfrmPhraseManage::CurrentPhrase() const
{
    const QModelIndex current = DBGrid1->currentIndex();
    // The grid's current row goes through m_sorted's sourceRow before Rows() is indexed. No
    // current cell, or a row outside 0..rowCount-1, gives no phrase.
    const int row = current.isValid() ? m_sorted->sourceRow(current.row()) : -1;
    if (row < 0 || row >= m_model->rowCount())
        return std::nullopt;
    return m_model->Rows().at(row);
}

void TfrmPhraseManage::TypeClick(QTreeWidgetItem *item)
{
    // A null item or the root disables the phrase buttons and "删除类型", and empties the grid.
    const bool isType = item && item != m_root;
    pnlButton2->setEnabled(isType);
    btnDeletegroup->setEnabled(isType);
    if (isType)
        ShowPhrases();
    else
        m_model->SetRows({});
}

void TfrmPhraseManage::ShowPhrases(std::optional<qint64> currentRowId)
{
    const std::optional<PhraseType> type = SelectedType();
    // The previous view row is read before the model is refilled, while it still refers to the old
    // rows.
    const int previousRow = DBGrid1->currentIndex().row();
    m_model->SetRows(type ? m_library.Phrases(type->id) : QList<PhraseRow>());
    StylePhraseGrid();
    const QList<PhraseRow> &rows = m_model->Rows();
    if (rows.isEmpty())
        return;
    int row = 0;
    if (currentRowId) {
        // With a row id, the phrase's model index i is turned into its view row through m_sorted.
        // If the id is not found, the first row is selected.
        for (int i = 0; i < rows.size(); ++i)
            if (rows.at(i).rowId == *currentRowId)
                row = qMax(0, m_sorted->rowOf(i));
    } else if (previousRow >= 0) {
        // Without a row id, the same view row stays current, clamped to the new last row. For
        // example, row 5 with only 3 phrases left selects row 2.
        row = std::min(previousRow, int(rows.size()) - 1);
    }
    DBGrid1->selectRow(row);
}

void TfrmPhraseManage::btnAddGroupClick()
{
    const QString caption = QStringLiteral("添加短语类型");
    bool ok = false;
    QString name = nelvo::prompts().inputLine(caption, QStringLiteral("请输入短语类型名称"), QString(), &ok,
                                              MaxNameLength);
    // Two types of one name could not be told apart (the import files phrases under the first), so the
    // question is repeated until the name is new or the user gives up.
    while (ok && !IsUniqueNodeText(trePhraseType, name))
        name = nelvo::prompts().inputLine(caption, QStringLiteral("短语类型名称重复，请重新输入短语类型名称"),
                                          name, &ok, MaxNameLength);
    // A blank name, or a dialog left with Cancel, adds no type.
    if (!ok || name.trimmed().isEmpty())
        return;
    const PhraseType type = m_library.AddType(name, gParams.ptypesequence);
    // The new node is added at the end of the root but not selected, so the grid keeps showing the
    // current type.
    auto *node = new QTreeWidgetItem(m_root, {type.name});
    node->setData(0, TypeIdRole, type.id);
    node->setIcon(0, typeNodeIcon(style()));
    m_root->setExpanded(true);
}

void TfrmPhraseManage::btnDeletegroupClick()
{
    const std::optional<PhraseType> type = SelectedType();
    if (!type)
        return;
    // The grid holds exactly the selected type's phrases (TypeClick loaded them), so a non-zero
    // row count means the type still has phrases.
    if (m_model->rowCount() > 0) {
        ShowWarning(QStringLiteral("“") + type->name +
                    QStringLiteral("”该短语类型下存在短语，不能删除该类型！"));
        return;
    }
    m_library.DeleteType(type->id);
    QTreeWidgetItem *node = trePhraseType->currentItem();
    const int index = m_root->indexOfChild(node);
    // The next node to select is the following sibling, else the previous one, else the root.
    // Deleting C from A, B, C selects B; deleting the only type selects the root.
    QTreeWidgetItem *next = m_root->child(index + 1);
    if (!next)
        next = index > 0 ? m_root->child(index - 1) : m_root;
    {
        // The node is made non-current and deleted with signals blocked, so no signal carries the
        // deleted node; TypeClick then runs once for its successor.
        const QSignalBlocker quiet(trePhraseType);
        trePhraseType->setCurrentItem(next);
        delete node;
    }
    TypeClick(next);
}

void TfrmPhraseManage::btnNewClick()
{
    const std::optional<PhraseType> type = SelectedType();
    if (!type)
        return;
    const QString text = InputText(QStringLiteral("新增短语"), QStringLiteral("请输入新增短语内容："),
                                   QString(), PhraseLibrary::MaxTypedLength);
    if (text.trimmed().isEmpty())
        return;
    // The id AddPhrase returns is passed on, so the new phrase is the selected row after the
    // refresh.
    ShowPhrases(m_library.AddPhrase(type->id, text));
}

void TfrmPhraseManage::btnModifyClick()
{
    const std::optional<PhraseRow> phrase = CurrentPhrase();
    if (!phrase)
        return;
    const QString text = InputText(QStringLiteral("编辑短语"), QStringLiteral("请在下面编辑短语内容："),
                                   phrase->text, PhraseLibrary::MaxTypedLength);
    const QString trimmed = text.trimmed();
    // Nothing is written when the text is blank or unchanged, even if only by surrounding blanks:
    // "hello " for "hello" trims to the old text. An accepted edit stores the text untrimmed.
    if (trimmed.isEmpty() || trimmed == phrase->text || text == phrase->text)
        return;
    m_library.UpdatePhrase(phrase->rowId, text);
    ShowPhrases(phrase->rowId);
}

void TfrmPhraseManage::DeleteCurrentPhrase(const QString &question)
{
    const std::optional<PhraseRow> phrase = CurrentPhrase();
    if (!phrase || AskYesNo(question) != mrYes)
        return;
    m_library.DeletePhrase(phrase->rowId);
    // Refreshed without a row id, so the row that moved into the deleted one's place becomes
    // current, or the new last row if the last was deleted.
    ShowPhrases();
}

void TfrmPhraseManage::btnDeleteClick()
{
    DeleteCurrentPhrase(QStringLiteral("真的要删除这句短语吗？"));
}

void TfrmPhraseManage::ExportPhrases(const PhraseLibrary::Export &what)
{
    QSqlQuery query(m_data.conData());
    // Both columns as text: a phrase of digits keeps its leading zeros.
    if (ExportQueryCommand(what.sql, QStringLiteral("导出短语"), query, QStringLiteral("A:B"), what.params))
        ShowInfo(QStringLiteral("已经成功导出！"));
}

void TfrmPhraseManage::miExportTheGroupClick()
{
    const std::optional<PhraseType> type = SelectedType();
    // With the root selected there is no type to export, and the user is told so.
    if (!type) {
        ShowWarning(QStringLiteral("您没有选中短语类型！"));
        return;
    }
    ExportPhrases(PhraseLibrary::TypeExport(*type));
}

void TfrmPhraseManage::btnImportClick()
{
    const QString path = TfrmAddressImport::ChooseFile();
    if (path.isEmpty())
        return;
    // One import window is created on first use and kept as a child of this dialog.
    if (!frmImport)
        frmImport = new TfrmAddressImport(this);
    // Types are found by the text of their nodes, first node first.
    QList<PhraseType> types;
    // The list is taken in tree order, so the first node of a duplicated name comes first.
    for (int i = 0; i < m_root->childCount(); ++i)
        types.append({m_root->child(i)->data(0, TypeIdRole).toInt(), m_root->child(i)->text(0)});
    const std::optional<PhraseType> selected = SelectedType();
    // With the root selected, -1 is passed as the type id.
    PhraseImport import(m_library, types, selected ? selected->id : -1, gParams.ptypesequence);
    frmImport->Run(path, m_data, PhraseImport::Options(),
                   [&import](const nelvo::SheetRow &row) { return import(row); });
    // The tree is rebuilt from the library afterwards, and its last type selected, so it matches
    // what the import left there.
    BuildTypeTree();
}

void TfrmPhraseManage::DBGrid1DblClick()
{
    // Double-click only picks; in management it does nothing, and editing stays with "修改短语".
    if (m_picking && CurrentPhrase())
        accept();
}

void TfrmPhraseManage::ShowForManagement()
{
    // Undoes PickPhrase's panel swap and picking flag, but not its reparenting or resizing.
    m_picking = false;
    pnlShowModal->hide();
    pnlButton1->show();
    pnlButton2->show();
}

std::optional<QString> TfrmPhraseManage::PickPhrase()
{
    m_picking = true;
    pnlButton1->hide();
    pnlButton2->hide();
    pnlShowModal->show();
    // The dialog is reparented to its parent's top-level window with the Dialog flag, so it
    // appears as its own modal window instead of inside the page.
    QWidget *owner = parentWidget() ? parentWidget()->window() : nullptr;
    setParent(owner, Qt::Dialog);
    setWindowFlag(Qt::WindowContextHelpButtonHint, false);
    // The dialog grows to at least 860×540 but is never shrunk, then centred on the primary
    // screen's available area.
    resize(size().expandedTo(QSize(860, 540)));
    if (const QScreen *screen = QGuiApplication::primaryScreen()) {
        QRect frame = geometry();
        frame.moveCenter(screen->availableGeometry().center());
        move(frame.topLeft());
    }
    const int result = exec();
    m_picking = false;
    // The phrase is read after exec, from the row current when the dialog closed; Cancel or no
    // current row gives no phrase.
    const std::optional<PhraseRow> phrase = CurrentPhrase();
    if (result != QDialog::Accepted || !phrase)
        return std::nullopt;
    return phrase->text;
}

void TfrmPhraseManage::reject()
{
    // Embedded in the main window, Escape must not hide the page.
    if (m_picking)
        QDialog::reject();
}

void TfrmPhraseManage::StylePhraseGrid()
{
    StyleGrid(DBGrid1);
    // A phrase of several lines shows all of them: its row grows to fit, and the text takes the grid's width.
    DBGrid1->horizontalHeader()->setSectionResizeMode(0, QHeaderView::Stretch);
    DBGrid1->verticalHeader()->setSectionResizeMode(QHeaderView::ResizeToContents);
}

void TfrmPhraseManage::showEvent(QShowEvent *event)
{
    QDialog::showEvent(event);
    // The grid is styled again when shown, as well as after each refill in ShowPhrases.
    StylePhraseGrid();
}

bool TfrmPhraseManage::eventFilter(QObject *watched, QEvent *event)
{
    if (watched == DBGrid1 && event->type() == QEvent::KeyPress) {
        const auto *key = static_cast<QKeyEvent *>(event);
        // The modifiers must be exactly Ctrl, so Ctrl+Shift+Delete does nothing, and the key is
        // ignored while picking. The call runs inside nelvo::RunShowingErrors because the key does
        // not pass through a WindowCommand as the buttons do.
        if (key->key() == Qt::Key_Delete && key->modifiers() == Qt::ControlModifier && !m_picking) {
            nelvo::RunShowingErrors([this] { DeleteCurrentPhrase(QStringLiteral("确定删除这条记录吗？")); });
            return true;
        }
    }
    return QDialog::eventFilter(watched, event);
}
