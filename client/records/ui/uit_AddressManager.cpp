/*
 * The address book window: a group tree on the left and, on the right, a contact grid with a
 * search box, a field query bar, contact buttons and menus. A change of tree node calls
 * treAddressGroupClick, which leads to QueryContacts; that builds one ContactFilter from the tree,
 * both combo boxes, the query value and the search text, and opens it in the model. Group and
 * contact commands write through m_book, then refresh the model or rebuild the tree. The "转移到" and
 * "复制到" submenus hold one action per group carrying its id, so adding, renaming and deleting a
 * group updates the tree and both menus together. Pick shows this same widget inside a modal
 * dialog, swapping the button panels for pnlShowModal, and reads the chosen numbers after the
 * dialog closes.
 */
#include "uit_AddressManager.h"

#include "BusyIndicator.h"
#include "CommonHelpers.h"
#include "ContactImport.h"
#include "ContactListModel.h"
#include "ExportQueryCommand.h"
#include "NelvoError.h"
#include "Prompts.h"
#include "TgParams.h"
#include "WidgetHelpers.h"
#include "WindowCommand.h"
#include "uit_Import.h"
#include "uit_NewCustomer.h"

#include <QApplication>
#include <QComboBox>
#include <QCursor>
#include <QDialog>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QMenu>
#include <QPushButton>
#include <QShortcut>
#include <QSplitter>
#include <QStyle>
#include <QTableView>
#include <QTimer>
#include <QTreeWidget>
#include <QVBoxLayout>

namespace {

// Item data role under which each group node keeps its customergroupid; the root node never gets
// it, and group ids are read only through selectedGroupNode or the root's children.
constexpr int GroupIdRole = Qt::UserRole;

// Every control here gets an object name from a Latin-1 literal, matching the member it is stored
// in.
QPushButton *makeButton(QWidget *parent, const char *name, const QString &caption)
{
    auto *button = new QPushButton(caption, parent);
    button->setObjectName(QString::fromLatin1(name));
    return button;
}

QAction *makeAction(QMenu *menu, const char *name, const QString &caption)
{
    QAction *action = menu->addAction(caption);
    action->setObjectName(QString::fromLatin1(name));
    return action;
}

} // namespace

// The contact editor is created once and reused by btnNewClick and btnModifyClick. pnlShowModal
// starts hidden because only Pick shows it.
TfrmAddressManage::TfrmAddressManage(TdmData &data, QWidget *parent)
    : QWidget(parent), m_book(data, &gParams.cgroupsequence), m_data(data),
      m_model(new ContactListModel(data, this))
{
    setObjectName(QStringLiteral("frmAddressManage"));
    setWindowTitle(QStringLiteral("通讯录"));
    auto *splitter = new QSplitter(this);
    auto *left = new QWidget(splitter);
    auto *right = new QWidget(splitter);
    buildGroupPanel(left);
    buildContactPanel(right);
    splitter->addWidget(left);
    splitter->addWidget(right);
    splitter->setStretchFactor(1, 1);
    splitter->setSizes({220, 780});
    auto *layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->addWidget(splitter);

    frmNewcustomer = new TfrmNewcustomer(m_book, this);
    pnlShowModal->hide();
    // Runs last: it fills mnuMove and mnuCopy from the contact panel and, through
    // treAddressGroupClick, touches pnlMain, btnNew, edtSearch and m_searchDelay, so both panels
    // must already exist.
    BuildGroupTree();
}

TfrmAddressManage::~TfrmAddressManage() = default;

void TfrmAddressManage::buildGroupPanel(QWidget *left)
{
    treAddressGroup = new QTreeWidget(left);
    treAddressGroup->setObjectName(QStringLiteral("treAddressGroup"));
    treAddressGroup->setHeaderHidden(true);
    treAddressGroup->setIconSize(QSize(32, 32));
    treAddressGroup->setIndentation(35);
    treAddressGroup->setContextMenuPolicy(Qt::CustomContextMenu);
    pnlButton1 = new QWidget(left);
    pnlButton1->setObjectName(QStringLiteral("pnlButton1"));
    btnAddGroup = makeButton(pnlButton1, "btnAddGroup", QStringLiteral("添加组"));
    btnDeletegroup = makeButton(pnlButton1, "btnDeletegroup", QStringLiteral("删除组"));
    auto *buttons = new QHBoxLayout(pnlButton1);
    buttons->setContentsMargins(0, 0, 0, 0);
    buttons->addWidget(btnAddGroup);
    buttons->addWidget(btnDeletegroup);
    auto *layout = new QVBoxLayout(left);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->addWidget(treAddressGroup, 1);
    layout->addWidget(pnlButton1);

    // The group menu opens at the tree's pointer position; N1 and N2 share the handlers of the two
    // buttons below the tree.
    pmGroup = new QMenu(this);
    pmGroup->setObjectName(QStringLiteral("pmGroup"));
    N1 = makeAction(pmGroup, "N1", QStringLiteral("添加组"));
    N2 = makeAction(pmGroup, "N2", QStringLiteral("删除组"));
    mniRename = makeAction(pmGroup, "mniRename", QStringLiteral("重命名"));
    pmGroup->addSeparator();
    N4 = makeAction(pmGroup, "N4", QStringLiteral("发短信"));

    // currentItemChanged passes the new and the previous node; only the new one is used. During
    // BuildGroupTree the signal is blocked and the handler is called directly instead.
    connect(treAddressGroup, &QTreeWidget::currentItemChanged, this,
            nelvo::WindowCommand([this](QTreeWidgetItem *current) { treAddressGroupClick(current); }));
    // For an item view the requested position is in viewport coordinates, hence the viewport's
    // mapToGlobal.
    connect(treAddressGroup, &QWidget::customContextMenuRequested, this,
            nelvo::WindowCommand(
                [this](const QPoint &at) { pmGroup->popup(treAddressGroup->viewport()->mapToGlobal(at)); }));
    connect(btnAddGroup, &QPushButton::clicked, this,
            nelvo::WindowCommand(this, &TfrmAddressManage::btnAddGroupClick));
    connect(btnDeletegroup, &QPushButton::clicked, this,
            nelvo::WindowCommand(this, &TfrmAddressManage::btnDeletegroupClick));
    connect(N1, &QAction::triggered, this, nelvo::WindowCommand(this, &TfrmAddressManage::btnAddGroupClick));
    connect(N2, &QAction::triggered, this,
            nelvo::WindowCommand(this, &TfrmAddressManage::btnDeletegroupClick));
    connect(mniRename, &QAction::triggered, this,
            nelvo::WindowCommand(this, &TfrmAddressManage::mniRenameClick));
    connect(N4, &QAction::triggered, this, nelvo::WindowCommand(this, &TfrmAddressManage::N4Click));
}

void TfrmAddressManage::buildContactPanel(QWidget *right)
{
    pnlMain = new QWidget(right);
    pnlMain->setObjectName(QStringLiteral("pnlMain"));
    cbbQueryField = new QComboBox(pnlMain);
    cbbQueryField->setObjectName(QStringLiteral("cbbQueryField"));
    // QueryContacts casts the current index to QueryField, so this item order must follow that
    // enum's order.
    cbbQueryField->addItems({QStringLiteral("手机号"), QStringLiteral("姓名"), QStringLiteral("生日")});
    cbbQueryType = new QComboBox(pnlMain);
    cbbQueryType->setObjectName(QStringLiteral("cbbQueryType"));
    // Likewise cast to QueryOperator in QueryContacts: the order of these four items must match
    // that enum.
    cbbQueryType->addItems({QStringLiteral("等于"), QStringLiteral("大于等于"), QStringLiteral("小于等于"),
                            QStringLiteral("包含")});
    edtQuery = new QLineEdit(pnlMain);
    edtQuery->setObjectName(QStringLiteral("edtQuery"));
    btnGroupQuery = makeButton(pnlMain, "btnGroupQuery", QStringLiteral("查询"));
    edtSearch = new QLineEdit(pnlMain);
    edtSearch->setObjectName(QStringLiteral("edtSearch"));
    edtSearch->setPlaceholderText(QStringLiteral("查找所有组的联系人：姓名、手机号或公司"));
    edtSearch->setClearButtonEnabled(true);
    edtSearch->setMaxLength(50);
    // Typing runs the search once the user pauses, not on every key of a 100,000-contact book.
    m_searchDelay = new QTimer(this);
    m_searchDelay->setSingleShot(true);
    // Each textChanged restarts this timer, so the search runs 250 ms after the last key; Enter
    // runs it at once through SearchContacts.
    m_searchDelay->setInterval(250);
    auto *search = new QHBoxLayout;
    search->addWidget(new QLabel(QStringLiteral("查找："), pnlMain));
    search->addWidget(edtSearch, 1);
    auto *query = new QHBoxLayout;
    query->addWidget(new QLabel(QStringLiteral("查询字段："), pnlMain));
    query->addWidget(cbbQueryField);
    query->addWidget(new QLabel(QStringLiteral("匹配方式："), pnlMain));
    query->addWidget(cbbQueryType);
    query->addWidget(new QLabel(QStringLiteral("匹配值："), pnlMain));
    query->addWidget(edtQuery, 1);
    query->addWidget(btnGroupQuery);

    grdAddress = new QTableView(pnlMain);
    grdAddress->setObjectName(QStringLiteral("grdAddress"));
    grdAddress->setModel(m_model);
    grdAddress->setSelectionBehavior(QAbstractItemView::SelectRows);
    grdAddress->setSelectionMode(QAbstractItemView::ExtendedSelection);
    grdAddress->setEditTriggers(QAbstractItemView::NoEditTriggers);
    grdAddress->setContextMenuPolicy(Qt::CustomContextMenu);
    grdAddress->verticalHeader()->hide();
    StyleGrid(grdAddress);
    grdAddress->horizontalHeader()->setSectionResizeMode(QHeaderView::Interactive);
    grdAddress->horizontalHeader()->setStretchLastSection(true);
    // A click on a title sorts in the database; the list starts in the order of entry.
    grdAddress->horizontalHeader()->setSortIndicator(-1, Qt::AscendingOrder);
    grdAddress->setSortingEnabled(true);
    // Shown while searching, where a contact's groups matter: beside the number, not off to the right.
    grdAddress->horizontalHeader()->moveSection(ContactListModel::ColGroups, ContactListModel::ColSex);
    // Hidden while a single group is listed; QueryContacts shows it only when the filter is
    // searching.
    grdAddress->setColumnHidden(ContactListModel::ColGroups, true);
    // eventFilter takes Ctrl+A (select every contact) and Ctrl+Delete (delete the current row)
    // before the table sees them.
    grdAddress->installEventFilter(this);
    auto *panel = new QVBoxLayout(pnlMain);
    panel->setContentsMargins(0, 0, 0, 0);
    panel->addLayout(search);
    panel->addLayout(query);
    panel->addWidget(grdAddress, 1);

    pmAddress = new QMenu(this);
    pmAddress->setObjectName(QStringLiteral("pmAddress"));
    N5 = makeAction(pmAddress, "N5", QStringLiteral("发短信"));
    pmAddress->addSeparator();
    N7 = makeAction(pmAddress, "N7", QStringLiteral("删除"));
    mnuModify = makeAction(pmAddress, "mnuModify", QStringLiteral("修改"));
    mnuConversation = makeAction(pmAddress, "mnuConversation", QStringLiteral("会话"));
    pmAddress->addSeparator();
    // Both submenus start empty; BuildGroupTree clears them and addGroupMenuItems adds one action
    // per group.
    mnuMove = pmAddress->addMenu(QStringLiteral("转移到"));
    mnuMove->setObjectName(QStringLiteral("mnuMove"));
    mnuCopy = pmAddress->addMenu(QStringLiteral("复制到"));
    mnuCopy->setObjectName(QStringLiteral("mnuCopy"));

    pnlButton2 = new QWidget(right);
    pnlButton2->setObjectName(QStringLiteral("pnlButton2"));
    btnEmport = makeButton(pnlButton2, "btnEmport", QStringLiteral("导入通讯录"));
    btnExport = makeButton(pnlButton2, "btnExport", QStringLiteral("导出通讯录"));
    btnNew = makeButton(pnlButton2, "btnNew", QStringLiteral("新增联系人"));
    btnModify = makeButton(pnlButton2, "btnModify", QStringLiteral("修改联系人"));
    btnDelete = makeButton(pnlButton2, "btnDelete", QStringLiteral("删除联系人"));
    auto *buttons = new QHBoxLayout(pnlButton2);
    buttons->setContentsMargins(0, 0, 0, 0);
    buttons->addStretch();
    for (QPushButton *b : {btnEmport, btnExport, btnNew, btnModify, btnDelete})
        buttons->addWidget(b);
    pmExport = new QMenu(this);
    pmExport->setObjectName(QStringLiteral("pmExport"));
    miExportNull = makeAction(pmExport, "miExportNull", QStringLiteral("导出格式"));
    miExportTheGroup = makeAction(pmExport, "miExportTheGroup", QStringLiteral("导出本组通讯录"));
    miExportAll = makeAction(pmExport, "miExportAll", QStringLiteral("导出所有通讯录"));

    // The picker's buttons; only visible while Pick runs the dialog.
    pnlShowModal = new QWidget(right);
    pnlShowModal->setObjectName(QStringLiteral("pnlShowModal"));
    btnOkAll = makeButton(pnlShowModal, "btnOkAll", QStringLiteral("选择组内所有联系人"));
    btnOk = makeButton(pnlShowModal, "btnOk", QStringLiteral("选择指定联系人"));
    BitBtn3 = makeButton(pnlShowModal, "BitBtn3", QStringLiteral("取消"));
    auto *choose = new QHBoxLayout(pnlShowModal);
    choose->setContentsMargins(0, 0, 0, 0);
    choose->addWidget(new QLabel(QStringLiteral("按着ctrl进行多选"), pnlShowModal));
    choose->addStretch();
    for (QPushButton *b : {btnOkAll, btnOk, BitBtn3})
        choose->addWidget(b);

    auto *layout = new QVBoxLayout(right);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->addWidget(pnlMain, 1);
    layout->addWidget(pnlButton2);
    layout->addWidget(pnlShowModal);

    connect(btnGroupQuery, &QPushButton::clicked, this,
            nelvo::WindowCommand(this, &TfrmAddressManage::btnGroupQueryClick));
    connect(edtQuery, &QLineEdit::returnPressed, this,
            nelvo::WindowCommand(this, &TfrmAddressManage::btnGroupQueryClick));
    // qOverload<> picks the argument-less QTimer::start, which restarts a running timer.
    connect(edtSearch, &QLineEdit::textChanged, m_searchDelay, qOverload<>(&QTimer::start));
    // SearchContacts stops the pending timer first, so Enter followed by the timeout does not
    // query twice.
    connect(edtSearch, &QLineEdit::returnPressed, this,
            nelvo::WindowCommand(this, &TfrmAddressManage::SearchContacts));
    connect(m_searchDelay, &QTimer::timeout, this,
            nelvo::WindowCommand(this, &TfrmAddressManage::SearchContacts));
    // WidgetWithChildrenShortcut limits the Find key to times when focus is inside this window,
    // which also holds when it sits in the picker dialog.
    auto *find = new QShortcut(QKeySequence::Find, this);
    find->setContext(Qt::WidgetWithChildrenShortcut);
    connect(find, &QShortcut::activated, this, [this] {
        edtSearch->setFocus(Qt::ShortcutFocusReason);
        edtSearch->selectAll();
    });
    connect(grdAddress, &QAbstractItemView::doubleClicked, this,
            nelvo::WindowCommand(this, &TfrmAddressManage::btnModifyClick));
    connect(mnuConversation, &QAction::triggered, this,
            nelvo::WindowCommand(this, &TfrmAddressManage::mnuConversationClick));
    connect(grdAddress, &QWidget::customContextMenuRequested, this,
            nelvo::WindowCommand(
                [this](const QPoint &at) { pmAddress->popup(grdAddress->viewport()->mapToGlobal(at)); }));
    connect(pmAddress, &QMenu::aboutToShow, this,
            nelvo::WindowCommand(this, &TfrmAddressManage::pmAddressPopup));
    connect(N5, &QAction::triggered, this, nelvo::WindowCommand(this, &TfrmAddressManage::N5Click));
    connect(N7, &QAction::triggered, this, nelvo::WindowCommand(this, &TfrmAddressManage::btnDeleteClick));
    connect(mnuModify, &QAction::triggered, this,
            nelvo::WindowCommand(this, &TfrmAddressManage::btnModifyClick));
    connect(btnEmport, &QPushButton::clicked, this,
            nelvo::WindowCommand(this, &TfrmAddressManage::btnEmportClick));
    connect(btnExport, &QPushButton::clicked, this,
            // Under the button, also when Ctrl+E pressed it and the mouse is elsewhere.
            nelvo::WindowCommand(
                [this] { pmExport->popup(btnExport->mapToGlobal(QPoint(0, btnExport->height()))); }));
    connect(miExportNull, &QAction::triggered, this,
            nelvo::WindowCommand(this, &TfrmAddressManage::miExportNullClick));
    connect(miExportTheGroup, &QAction::triggered, this,
            nelvo::WindowCommand(this, &TfrmAddressManage::miExportTheGroupClick));
    connect(miExportAll, &QAction::triggered, this,
            nelvo::WindowCommand(this, &TfrmAddressManage::miExportAllClick));
    connect(btnNew, &QPushButton::clicked, this, nelvo::WindowCommand(this, &TfrmAddressManage::btnNewClick));
    connect(btnModify, &QPushButton::clicked, this,
            nelvo::WindowCommand(this, &TfrmAddressManage::btnModifyClick));
    connect(btnDelete, &QPushButton::clicked, this,
            nelvo::WindowCommand(this, &TfrmAddressManage::btnDeleteClick));
    // finishPick(1) takes every mobile of the selected group, finishPick(2) only the selected
    // rows; Pick reads the choice from m_mode.
    connect(btnOkAll, &QPushButton::clicked, this, nelvo::WindowCommand([this] { finishPick(1); }));
    connect(btnOk, &QPushButton::clicked, this, nelvo::WindowCommand([this] { finishPick(2); }));
    // Outside Pick there is no dialog and the cancel button does nothing.
    connect(BitBtn3, &QPushButton::clicked, this, nelvo::WindowCommand([this] {
                if (m_pickDialog)
                    m_pickDialog->reject();
            }));
}

// ---- groups

void TfrmAddressManage::addGroupNode(const TCustGroupInfo &group)
{
    // Appended under m_root, so m_root must be the current tree's root; the group id travels in
    // GroupIdRole.
    auto *node = new QTreeWidgetItem(m_root, {group.name});
    node->setData(0, GroupIdRole, group.customergroupid);
    node->setIcon(0, style()->standardIcon(QStyle::SP_DirIcon));
}

// The lambdas read the id from the action's data when triggered; rename only changes the text, and
// deleting an action also drops its connection.
void TfrmAddressManage::addGroupMenuItems(const TCustGroupInfo &group)
{
    QAction *move = mnuMove->addAction(group.name);
    move->setData(group.customergroupid);
    connect(move, &QAction::triggered, this,
            nelvo::WindowCommand([this, move] { MoveToClick(move->data().toInt()); }));
    QAction *copy = mnuCopy->addAction(group.name);
    copy->setData(group.customergroupid);
    connect(copy, &QAction::triggered, this,
            nelvo::WindowCommand([this, copy] { CopyToClick(copy->data().toInt()); }));
}

// Group names come from m_book before the tree is touched. The blocker keeps clear() and the new
// current item from firing currentItemChanged halfway through; clear() deletes every old node, so
// m_root is made anew and no earlier node pointer stays valid.
void TfrmAddressManage::BuildGroupTree()
{
    const QList<TCustGroupInfo> groups = m_book.Groups();
    {
        const QSignalBlocker blocker(treAddressGroup);
        treAddressGroup->clear();
        mnuMove->clear();
        mnuCopy->clear();
        m_root = new QTreeWidgetItem(treAddressGroup, {QStringLiteral("联系人组")});
        m_root->setIcon(0, style()->standardIcon(QStyle::SP_DirHomeIcon));
        for (const TCustGroupInfo &group : groups) {
            addGroupNode(group);
            addGroupMenuItems(group);
        }
        m_root->setExpanded(true);
        // The last group becomes current, or the root when there are no groups: with groups A, B
        // and C, C is selected.
        treAddressGroup->setCurrentItem(m_root->childCount() ? m_root->child(m_root->childCount() - 1)
                                                             : m_root);
    }
    // Called by hand because the blocked signal did not fire; this runs the first query for the
    // chosen node.
    treAddressGroupClick(treAddressGroup->currentItem());
}

// Null both when no node is current and when the root is, so callers treat the root as "no group".
QTreeWidgetItem *TfrmAddressManage::selectedGroupNode() const
{
    QTreeWidgetItem *node = treAddressGroup->currentItem();
    return node && node != m_root ? node : nullptr;
}

// std::nullopt for the root or no node; otherwise the id stored on the group node.
std::optional<int> TfrmAddressManage::SelectedGroupId() const
{
    if (QTreeWidgetItem *node = selectedGroupNode())
        return node->data(0, GroupIdRole).toInt();
    return std::nullopt;
}

void TfrmAddressManage::treAddressGroupClick(QTreeWidgetItem *node)
{
    // The root lists every contact; contacts are added to a group, and only a group can go.
    const bool group = node && node != m_root;
    // With no node at all the whole contact side is disabled and the model closed.
    pnlMain->setEnabled(node != nullptr);
    btnDeletegroup->setEnabled(group);
    btnNew->setEnabled(group);
    if (!node) {
        m_model->Close();
        return;
    }
    // Choosing a node leaves a search: the grid shows what the tree says.
    if (!edtSearch->text().isEmpty()) {
        // Blocked so that clearing the box does not restart the delay timer; stop() also drops a
        // search that was still pending.
        const QSignalBlocker blocker(edtSearch);
        edtSearch->clear();
        m_searchDelay->stop();
    }
    QueryContacts();
}

void TfrmAddressManage::QueryContacts()
{
    // Same guard as in treAddressGroupClick, for calls from the query button or the timer.
    if (!treAddressGroup->currentItem()) {
        m_model->Close();
        return;
    }
    ContactFilter filter;
    filter.groupId = SelectedGroupId();
    filter.field = static_cast<QueryField>(cbbQueryField->currentIndex());
    filter.op = static_cast<QueryOperator>(cbbQueryType->currentIndex());
    filter.value = edtQuery->text();
    // The field query and the search text go into one filter; whether the search wins or both
    // apply is up to the model and the filter's searching().
    filter.search = edtSearch->text();
    // A failed open shows its message as a warning, and the groups column is still set from the
    // filter below.
    try {
        m_model->Open(filter);
    } catch (const nelvo::Error &error) {
        ShowWarning(error.text());
    }
    // Found across groups, a contact shows where it lives.
    grdAddress->setColumnHidden(ContactListModel::ColGroups, !filter.searching());
}

void TfrmAddressManage::SearchContacts()
{
    m_searchDelay->stop();
    QueryContacts();
}

void TfrmAddressManage::mnuConversationClick()
{
    // Uses the current row, not the selection; the number is trimmed and a blank one does nothing.
    const QModelIndex current = grdAddress->currentIndex();
    if (!OpenConversation || !m_model->IsOpen() || !current.isValid())
        return;
    const QString mobile = m_model->RowAt(current.row()).fields.mobile.trimmed();
    if (!mobile.isEmpty())
        OpenConversation(mobile);
}

void TfrmAddressManage::btnGroupQueryClick()
{
    QueryContacts();
}

// Cancelling either prompt ends the command; a duplicate name gets one more prompt with the name
// filled in.
void TfrmAddressManage::btnAddGroupClick()
{
    bool ok = false;
    QString name = nelvo::prompts().inputLine(QStringLiteral("添加组"), QStringLiteral("请输入组名称"),
                                              QString(), &ok, MaxNameLength);
    if (!ok)
        return;
    if (!IsUniqueNodeText(treAddressGroup, name)) {
        name = nelvo::prompts().inputLine(QStringLiteral("添加组"),
                                          QStringLiteral("组名称重复，请重新输入组名称"), name, &ok,
                                          MaxNameLength);
        if (!ok)
            return;
    }
    // A blank or spaces-only name is dropped without a message.
    if (name.trimmed().isEmpty())
        return;
    const TCustGroupInfo group{m_book.AddGroup(name), QString()};
    // The new group goes to the end of both submenus and the tree without a rebuild, and the
    // current node stays as it was.
    addGroupMenuItems({group.customergroupid, name});
    addGroupNode({group.customergroupid, name});
}

void TfrmAddressManage::btnDeletegroupClick()
{
    QTreeWidgetItem *node = selectedGroupNode();
    if (!node)
        return;
    const int id = node->data(0, GroupIdRole).toInt();
    // The table decides, not the grid: a filter may hide the members.
    if (!m_book.DeleteGroupIfEmpty(id)) {
        ShowWarning(QStringLiteral("“%1”组下有联系人，不能删除该组！").arg(node->text(0)));
        return;
    }
    for (QMenu *menu : {mnuMove, mnuCopy}) {
        // actions() returns a copy of the list, so deleting its entries inside the loop leaves the
        // iteration intact.
        for (QAction *item : menu->actions()) {
            if (item->data().toInt() == id)
                delete item;
        }
    }
    delete node;
    // Refreshes the grid from whichever node the tree has made current after the deletion.
    treAddressGroupClick(treAddressGroup->currentItem());
}

void TfrmAddressManage::mniRenameClick()
{
    QTreeWidgetItem *node = selectedGroupNode();
    if (!node)
        return;
    const QString old = node->text(0);
    bool ok = false;
    QString name = nelvo::prompts().inputLine(QStringLiteral("组命名"), QStringLiteral("请输入组的新名称"),
                                              QString(), &ok, MaxNameLength);
    // Cancel, a blank name or the unchanged name ends the rename before anything is written.
    if (!ok || name.trimmed().isEmpty() || name == old)
        return;
    if (!IsUniqueNodeText(treAddressGroup, name)) {
        name = nelvo::prompts().inputLine(QStringLiteral("组命名"),
                                          QStringLiteral("组名称重复，请重新输入组的新名称"), name, &ok,
                                          MaxNameLength);
        if (!ok || name.trimmed().isEmpty())
            return;
    }
    const int id = node->data(0, GroupIdRole).toInt();
    // The table is renamed first; the node and both submenus then follow by id.
    m_book.RenameGroup(id, name);
    node->setText(0, name);
    for (QMenu *menu : {mnuMove, mnuCopy}) {
        for (QAction *item : menu->actions()) {
            if (item->data().toInt() == id)
                item->setText(name);
        }
    }
}

void TfrmAddressManage::N4Click()
{
    // The group menu's send command; with no SendNumbers set by the owner it does nothing.
    if (!SendNumbers)
        return;
    NumberStore numbers;
    {
        // The busy scope ends with the block, so the receiver's work in SendNumbers runs without
        // it.
        nelvo::BusyScope busy;
        numbers = m_book.Mobiles(SelectedGroupId());
    }
    SendNumbers(std::move(numbers));
}

// ---- contacts

QList<qint64> TfrmAddressManage::selectedKeys() const
{
    QList<qint64> keys;
    // Keys come from the rows of the selection model, in the order it returns them.
    for (const QModelIndex &index : grdAddress->selectionModel()->selectedRows())
        keys.append(m_model->RowAt(index.row()).key);
    return keys;
}

QStringList TfrmAddressManage::selectedMobiles() const
{
    QStringList mobiles;
    for (const QModelIndex &index : grdAddress->selectionModel()->selectedRows())
        mobiles.append(m_model->RowAt(index.row()).fields.mobile);
    return mobiles;
}

void TfrmAddressManage::N5Click()
{
    // Needs both a current row and a non-empty selection; the mobiles are handed over in selection
    // order.
    if (!SendNumbers || !grdAddress->currentIndex().isValid())
        return;
    const QStringList mobiles = selectedMobiles();
    if (mobiles.isEmpty())
        return;
    NumberStore numbers;
    for (const QString &mobile : mobiles)
        numbers.append(mobile);
    SendNumbers(std::move(numbers));
}

void TfrmAddressManage::btnNewClick()
{
    // New contacts need a group node: the root and no node do nothing, matching btnNew being
    // disabled there.
    QTreeWidgetItem *node = selectedGroupNode();
    if (!node)
        return;
    frmNewcustomer->PrepareAdd(node->data(0, GroupIdRole).toInt(), node->text(0));
    frmNewcustomer->exec();
    // Queries again whatever the dialog's result.
    QueryContacts();
}

void TfrmAddressManage::btnModifyClick()
{
    const QModelIndex current = grdAddress->currentIndex();
    if (!m_model->IsOpen() || !current.isValid())
        return;
    // The key is read before the dialog, as Refresh afterwards may reorder the rows.
    const qint64 key = m_model->RowAt(current.row()).key;
    // Listed under the root or found by a search, the contact's own groups are the ones to name.
    const QTreeWidgetItem *group = selectedGroupNode();
    // Listing one group without a search, the node's name is shown; under the root or in a search,
    // the row's ColGroups text.
    const QString groups = group && !m_model->Filter().searching()
                               ? group->text(0)
                               : m_model->index(current.row(), ContactListModel::ColGroups).data().toString();
    frmNewcustomer->PrepareEdit(m_model->RowAt(current.row()).fields, groups);
    if (frmNewcustomer->exec() != QDialog::Accepted)
        return;
    m_book.UpdateContact(key, frmNewcustomer->Fields());
    m_model->Refresh();
    // Restores the current row by position, not by contact: if the edited row moved, another
    // contact at that row becomes current.
    if (current.row() < m_model->rowCount())
        grdAddress->setCurrentIndex(m_model->index(current.row(), 0));
}

void TfrmAddressManage::btnDeleteClick()
{
    // The guard checks only the current index; the deletion then takes every selected row.
    if (!m_model->IsOpen() || !grdAddress->currentIndex().isValid())
        return;
    if (AskYesNo(QStringLiteral("真的要删除选中的联系人吗？")) != mrYes)
        return;
    m_book.DeleteContacts(selectedKeys());
    m_model->Refresh();
}

void TfrmAddressManage::CopyToClick(int targetGroup)
{
    // Copy works from any listing, root and search included; pmAddressPopup disables only the
    // current group as a target.
    m_book.CopyToGroup(selectedKeys(), targetGroup);
    m_model->Refresh();
}

void TfrmAddressManage::MoveToClick(int targetGroup)
{
    const std::optional<int> group = SelectedGroupId();
    // A move needs the source group, so under the root or during a search it does nothing.
    if (!group || m_model->Filter().searching())
        return;
    m_book.MoveToGroup(selectedKeys(), *group, targetGroup);
    m_model->Refresh();
}

void TfrmAddressManage::pmAddressPopup()
{
    // Everything is re-enabled first, so each opening starts from the same state before the rules
    // below.
    for (QAction *item : pmAddress->actions())
        item->setEnabled(true);
    const qsizetype selected = grdAddress->selectionModel()->selectedRows().size();
    // No selection still enables 修改; btnModifyClick then returns when there is no current row.
    mnuModify->setEnabled(selected <= 1);
    mnuConversation->setVisible(bool(OpenConversation));
    mnuConversation->setEnabled(selected == 1 && grdAddress->currentIndex().isValid());
    // -1 under the root, so no target is disabled there: every group is a valid copy target.
    const int current = SelectedGroupId().value_or(-1);
    for (QMenu *menu : {mnuMove, mnuCopy}) {
        for (QAction *item : menu->actions())
            item->setEnabled(item->data().toInt() != current);
    }
    // A move takes a contact out of the group it is listed under: the root and a search list none.
    mnuMove->setEnabled(current >= 0 && !m_model->Filter().searching());
}

void TfrmAddressManage::SelectAllContacts()
{
    {
        nelvo::BusyScope busy;
        // Fetching every row first lets selectAll cover the whole list rather than only the rows
        // read so far.
        m_model->FetchAll();
    }
    grdAddress->selectAll();
    if (m_model->rowCount() > 0)
        grdAddress->selectionModel()->setCurrentIndex(m_model->index(0, 0), QItemSelectionModel::NoUpdate);
    grdAddress->scrollToTop();
}

bool TfrmAddressManage::eventFilter(QObject *watched, QEvent *event)
{
    if (watched == grdAddress && event->type() == QEvent::KeyPress) {
        const auto *key = static_cast<QKeyEvent *>(event);
        // Only exactly Ctrl: Ctrl+Shift+A and the like reach the table unchanged.
        if (key->key() == Qt::Key_A && key->modifiers() == Qt::ControlModifier) {
            SelectAllContacts();
            return true;
        }
        if (key->key() == Qt::Key_Delete && key->modifiers() == Qt::ControlModifier) {
            // Deletes only the current row, not the selection, after its own question; errors
            // raised inside are handled by nelvo::RunShowingErrors.
            nelvo::RunShowingErrors([this] {
                const QModelIndex current = grdAddress->currentIndex();
                if (current.isValid() && AskYesNo(QStringLiteral("确定删除这条记录吗？")) == mrYes) {
                    m_book.DeleteContacts({m_model->RowAt(current.row()).key});
                    m_model->Refresh();
                }
            });
            // Returning true consumes the key so the table does not act on it too.
            return true;
        }
    }
    return QWidget::eventFilter(watched, event);
}

// ---- exports and the import

void TfrmAddressManage::exportQuery(const BoundStatement &statement)
{
    // The export reads through a query on m_data's connection; the success message appears only
    // when ExportQueryCommand returns true.
    QSqlQuery query(m_data.conData());
    if (ExportQueryCommand(statement.sql, QStringLiteral("导出通讯录"), query, QStringLiteral("C:C"),
                           statement.params))
        ShowInfo(QStringLiteral("已经成功导出！"));
}

void TfrmAddressManage::miExportNullClick()
{
    exportQuery(AddressBook::LayoutExport());
}

void TfrmAddressManage::miExportTheGroupClick()
{
    const std::optional<int> group = SelectedGroupId();
    // The group export needs a group node; under the root it warns instead.
    if (!group) {
        ShowWarning(QStringLiteral("您没有选中通讯录组！"));
        return;
    }
    exportQuery(AddressBook::GroupExport(*group));
}

void TfrmAddressManage::miExportAllClick()
{
    exportQuery(AddressBook::AllExport());
}

void TfrmAddressManage::btnEmportClick()
{
    const QString path = TfrmAddressImport::ChooseFile();
    // An empty path means the file dialog was cancelled.
    if (path.isEmpty())
        return;
    // The import window is created on first use and kept for later imports.
    if (!frmAddressImport)
        frmAddressImport = new TfrmAddressImport(this);
    // Remembered before the import so a failed run can return to it after the rebuild.
    const std::optional<int> selected = SelectedGroupId();
    m_model->Close();
    nelvo::SheetImportResult result;
    {
        // The groups as the tree shows them: a name shown twice means its first node.
        QList<TCustGroupInfo> groups;
        for (int i = 0; i < m_root->childCount(); ++i)
            groups.append({m_root->child(i)->data(0, GroupIdRole).toInt(), m_root->child(i)->text(0)});
        // ContactImport lives only in this block, so it is gone before BuildGroupTree rebuilds the
        // groups it was given.
        ContactImport import(m_book, m_data, groups, selected);
        result = frmAddressImport->Run(path, m_data, import.Options(),
                                       [&import](const nelvo::SheetRow &row) { return import(row); });
    }
    // The rebuild makes the last group current, which is where a successful import leaves the
    // user.
    BuildGroupTree();
    // Nothing of a failed import was kept: the user goes on where they were.
    if (result.failed)
        selectGroup(selected);
}

void TfrmAddressManage::selectGroup(std::optional<int> groupId)
{
    QTreeWidgetItem *node = m_root;
    // Without an id, or when no child carries it, the root is chosen.
    for (int i = 0; groupId && i < m_root->childCount(); ++i) {
        if (m_root->child(i)->data(0, GroupIdRole).toInt() == *groupId) {
            node = m_root->child(i);
            break;
        }
    }
    // setCurrentItem on the node that is already current emits nothing, so the grid is refreshed
    // directly.
    if (treAddressGroup->currentItem() == node)
        treAddressGroupClick(node);
    else
        treAddressGroup->setCurrentItem(node); // shows its contacts through currentItemChanged
}

// ---- the picker

bool TfrmAddressManage::Pick(QWidget *parent, NumberStore &numbers)
{
    // The window is moved into this local dialog for the run; the management panels are hidden and
    // the picker's buttons shown. m_mode 0 means no choice yet; only finishPick accepts the
    // dialog.
    QDialog dialog(parent);
    dialog.setObjectName(QStringLiteral("dlgAddressPick"));
    dialog.setWindowTitle(QStringLiteral("通讯录"));
    dialog.setWindowFlag(Qt::WindowContextHelpButtonHint, false);
    auto *layout = new QVBoxLayout(&dialog);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->addWidget(this);
    pnlButton1->hide();
    pnlButton2->hide();
    pnlShowModal->show();
    show();
    dialog.resize(900, 600);
    m_mode = 0;
    // Lets finishPick and the cancel button reach the running dialog; cleared as soon as exec
    // returns.
    m_pickDialog = &dialog;
    const int result = dialog.exec();
    m_pickDialog = nullptr;
    // Out of the dialog before it goes, and back to the management look.
    layout->removeWidget(this);
    hide();
    setParent(nullptr);
    pnlShowModal->hide();
    pnlButton1->show();
    pnlButton2->show();
    // Cancel or closing the dialog returns false and leaves numbers untouched.
    if (result != QDialog::Accepted)
        return false;
    const std::optional<int> group = SelectedGroupId();
    nelvo::BusyScope busy;
    // "All of the group" needs a group node; under the root it falls back to the selected rows, as
    // mode 2 does.
    if (m_mode == 1 && group) {
        numbers = m_book.Mobiles(group);
    } else {
        numbers = NumberStore();
        for (const QString &mobile : selectedMobiles())
            numbers.append(mobile);
    }
    return true;
}

void TfrmAddressManage::finishPick(int mode)
{
    // Ignored when no Pick dialog is running.
    if (!m_pickDialog)
        return;
    m_mode = mode;
    m_pickDialog->accept();
}
