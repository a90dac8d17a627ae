/*
 * Runs the message history window. It shows a tree of folders, a stacked grid with either the
 * current folder's messages (FolderMessages) or a search over every folder (MessageSearch), and a
 * list of the current message's numbers. Choosing a folder runs the folder query with the date and
 * text filters. Choosing an unread row starts Timer1, which marks it read after five seconds.
 * m_folders and the children of m_root stay in the same order, so an item's index is its folder's
 * index, and m_buildingTree silences the tree's handlers while code changes the tree.
 */
#include "uit_RecSMSHistory.h"

#include "BusyIndicator.h"
#include "Clock.h"
#include "CommonHelpers.h"
#include "FolderExport.h"
#include "FolderMessages.h"
#include "IniFile.h"
#include "MessageSearch.h"
#include "NumberStore.h"
#include "Prompts.h"
#include "RecipientListModel.h"
#include "TgParams.h"
#include "WidgetHelpers.h"
#include "WindowCommand.h"
#include "uit_SendSMS.h"
#include "uit_SendSMSAll.h"

#include <QCheckBox>
#include <QComboBox>
#include <QDateEdit>
#include <QDir>
#include <QFile>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QMenu>
#include <QPainter>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QScrollBar>
#include <QShortcut>
#include <QSplitter>
#include <QStackedWidget>
#include <QStyledItemDelegate>
#include <QTabWidget>
#include <QTableView>
#include <QTemporaryFile>
#include <QTimer>
#include <QTreeWidget>

namespace {

// The line NumberLines gives when a number file is missing; it is compared against so that it is
// never treated as a number.
const QString missingNumberFile = QStringLiteral("找不到号码文件");

// Cells are inset and word-wrapped; a message not yet read is drawn bold.
class HistoryDelegate : public QStyledItemDelegate
{
public:
    using QStyledItemDelegate::QStyledItemDelegate;

    // Draws the cell itself: the background follows the selection, unread rows are bold, and the
    // display text is wrapped inside a 4-by-2-pixel inset.
    void paint(QPainter *painter, const QStyleOptionViewItem &option, const QModelIndex &index) const override
    {
        const bool selected = option.state & QStyle::State_Selected;
        painter->fillRect(option.rect, selected ? option.palette.highlight() : option.palette.base());
        QFont font = option.font;
        // Both grids keep "not read yet" under the same role.
        static_assert(int(FolderMessages::UnreadRole) == int(MessageSearch::UnreadRole));
        font.setBold(index.data(FolderMessages::UnreadRole).toBool());
        painter->save();
        painter->setFont(font);
        painter->setPen(selected ? option.palette.highlightedText().color() : option.palette.text().color());
        painter->drawText(option.rect.adjusted(4, 2, -4, -2), Qt::TextWordWrap | Qt::AlignLeft | Qt::AlignTop,
                          index.data().toString());
        painter->restore();
    }
};

// A folder renamed in place: its editor takes a name no longer than the other ways of naming one.
class FolderNameDelegate : public QStyledItemDelegate
{
public:
    using QStyledItemDelegate::QStyledItemDelegate;

    QWidget *createEditor(QWidget *parent, const QStyleOptionViewItem &option,
                          const QModelIndex &index) const override
    {
        // The limit applies only when the default editor is a line edit. MaxNameLength is also the
        // limit the new-folder prompt passes.
        QWidget *editor = QStyledItemDelegate::createEditor(parent, option, index);
        if (auto *line = qobject_cast<QLineEdit *>(editor))
            line->setMaxLength(MaxNameLength);
        return editor;
    }
};

QString settingsFile()
{
    return ConfigIniPath();
}

} // namespace

// The order of building matters. FitColumns sets the row height that buildSearchBar copies to the
// search grid, buildSearchBar creates grdSearch before it joins the stack, and buildMenus creates
// mnuMoveFolder before any tree is built. The tree itself is filled later, by FormShow or
// ShowFolder.
TfrmRecSMSHistory::TfrmRecSMSHistory(TdmData &data, std::function<TfrmSendSMSAll *()> showCompose,
                                     QWidget *parent)
    : QWidget(parent), m_data(data), m_showCompose(std::move(showCompose)),
      m_messages(new FolderMessages(data, this)), m_search(new MessageSearch(data, this))
{
    setObjectName(QStringLiteral("frmRecSMSHistory"));
    setWindowTitle(QStringLiteral("历史记录"));

    auto *bar = new QWidget(this);
    buildFilterBar(bar);

    tvSMS = new QTreeWidget(this);
    tvSMS->setObjectName(QStringLiteral("tvSMS"));
    tvSMS->setIndentation(30);
    tvSMS->setHeaderHidden(true);
    // Renaming starts with the platform's edit key or a click on the folder already selected.
    // Whether an item may be edited is set on each item as the tree is built.
    tvSMS->setEditTriggers(QAbstractItemView::EditKeyPressed | QAbstractItemView::SelectedClicked);
    tvSMS->setContextMenuPolicy(Qt::CustomContextMenu);
    tvSMS->setItemDelegate(new FolderNameDelegate(tvSMS));

    grdHistory = new QTableView(this);
    grdHistory->setObjectName(QStringLiteral("grdHistory"));
    grdHistory->setModel(m_messages);
    grdHistory->setItemDelegate(new HistoryDelegate(grdHistory));
    grdHistory->setSelectionBehavior(QAbstractItemView::SelectRows);
    grdHistory->setSelectionMode(QAbstractItemView::ExtendedSelection);
    grdHistory->setEditTriggers(QAbstractItemView::NoEditTriggers);
    grdHistory->setWordWrap(true);
    grdHistory->setContextMenuPolicy(Qt::CustomContextMenu);
    // Lets eventFilter take Ctrl+A and Ctrl+Delete before the view does.
    grdHistory->installEventFilter(this);
    StyleGrid(grdHistory);
    // The titles sort; their arrows take room the columns fit below.
    QHeaderView *titles = grdHistory->horizontalHeader();
    titles->setSectionsClickable(true);
    titles->setSortIndicatorShown(true);
    titles->setSortIndicator(m_messages->SortColumn(), m_messages->SortOrder());
    FitColumns();
    QWidget *searchBar = buildSearchBar();

    auto *numbers = new QWidget(this);
    numbers->setObjectName(QStringLiteral("pnlMobiles"));
    numbers->setMinimumWidth(100);
    auto *numbersLayout = new QVBoxLayout(numbers);
    numbersLayout->setContentsMargins(0, 0, 0, 0);
    auto *numbersTitle = new QLabel(QStringLiteral("号码列表"), numbers);
    numbersTitle->setAlignment(Qt::AlignCenter);
    lstMobiles = new QListWidget(numbers);
    lstMobiles->setObjectName(QStringLiteral("lstMobiles"));
    lstMobiles->setUniformItemSizes(true);
    numbersLayout->addWidget(numbersTitle);
    numbersLayout->addWidget(lstMobiles, 1);

    m_panes = new QSplitter(this);
    m_panes->setObjectName(QStringLiteral("splPanes"));
    m_panes->setChildrenCollapsible(false);
    m_panes->addWidget(tvSMS);
    // The folder's messages, or what the search box found.
    m_grids = new QStackedWidget(this);
    m_grids->addWidget(grdHistory);
    m_grids->addWidget(grdSearch);
    m_panes->addWidget(m_grids);
    m_panes->addWidget(numbers);
    m_panes->setStretchFactor(1, 1);
    // Once the user drags a divider, the panes are no longer fitted on resizes or tree rebuilds.
    connect(m_panes, &QSplitter::splitterMoved, this, [this] { m_panesSizedByUser = true; });
    auto *layout = new QVBoxLayout(this);
    layout->setContentsMargins(2, 2, 2, 2);
    layout->addWidget(bar);
    layout->addWidget(searchBar);
    layout->addWidget(m_panes, 1);

    Timer1 = new QTimer(this);
    Timer1->setObjectName(QStringLiteral("Timer1"));
    // How long an unread message stays current before it is marked read.
    Timer1->setInterval(5000);
    buildMenus();

    // The date filter starts as the seven days before today, through today.
    const QDate today = nelvo::now().date();
    datStartTime->setDate(today.addDays(-7));
    datEndTime->setDate(today);

    connect(btnQuery, &QPushButton::clicked, this,
            nelvo::WindowCommand(this, &TfrmRecSMSHistory::btnQueryClick));
    connect(edtContent, &QLineEdit::returnPressed, this,
            nelvo::WindowCommand(this, &TfrmRecSMSHistory::btnQueryClick));
    connect(btnexcel, &QPushButton::clicked, this,
            nelvo::WindowCommand(this, &TfrmRecSMSHistory::btnexcelClick));
    connect(Timer1, &QTimer::timeout, this, nelvo::WindowCommand(this, &TfrmRecSMSHistory::Timer1Timer));
    connect(tvSMS, &QTreeWidget::currentItemChanged, this,
            nelvo::WindowCommand([this](QTreeWidgetItem *item) {
                // Ignored while code changes the tree, and for the item already current.
                // SelectPosition calls MakeCurrent itself, so this keeps the folder from being
                // queried twice.
                if (!m_buildingTree && item && item != m_current) {
                    if (IsShowingSearch())
                        LeaveSearch();
                    MakeCurrent(item);
                }
            }));
    connect(tvSMS, &QTreeWidget::itemChanged, this,
            nelvo::WindowCommand(this, &TfrmRecSMSHistory::tvSMSEdited));
    connect(tvSMS, &QWidget::customContextMenuRequested, this,
            nelvo::WindowCommand([this](const QPoint &pos) {
                UpdateFolderMenu(tvSMS->itemAt(pos));
                pmSMSFolder->popup(tvSMS->viewport()->mapToGlobal(pos));
            }));
    connect(grdHistory, &QWidget::customContextMenuRequested, this,
            nelvo::WindowCommand([this](const QPoint &pos) {
                UpdateRowMenu();
                pmSMS->popup(grdHistory->viewport()->mapToGlobal(pos));
            }));
    connect(titles, &QHeaderView::sortIndicatorChanged, this,
            nelvo::WindowCommand(this, &TfrmRecSMSHistory::SortGrid));
    connect(grdHistory, &QAbstractItemView::doubleClicked, this,
            nelvo::WindowCommand([this](const QModelIndex &index) {
                // A double click on the one number of a message opens 会话 with it.
                const StoredMessage message = m_messages->Row(index.row());
                // With no OpenConversation set, or for any other cell or a multi-number message,
                // the double click opens the numbers instead.
                if (OpenConversation && index.column() == FolderMessages::ColNumbers &&
                    message.listcount == 1)
                    openConversationWith(message.sendlist);
                else
                    grdHistoryDblClick();
            }));
    connect(lstMobiles, &QListWidget::itemDoubleClicked, this,
            nelvo::WindowCommand([this](QListWidgetItem *item) {
                // The missing-file line is not a number and opens nothing.
                if (OpenConversation && item && item->text() != missingNumberFile)
                    openConversationWith(item->text());
            }));
    connect(tvSMS, &QTreeWidget::itemClicked, this, nelvo::WindowCommand([this](QTreeWidgetItem *item) {
                // A click on the folder already current leaves the results for it as well.
                if (IsShowingSearch() && item == m_current)
                    LeaveSearch();
            }));
    connect(grdHistory->selectionModel(), &QItemSelectionModel::currentRowChanged, this,
            nelvo::WindowCommand(this, &TfrmRecSMSHistory::CurrentRowChanged));
    // The first row of a fresh result becomes current, as after any query.
    connect(m_messages, &QAbstractItemModel::modelReset, this, nelvo::WindowCommand([this] {
                // With no rows, CurrentRowChanged is called directly, so the number list and the
                // read timer follow the empty grid.
                if (m_messages->rowCount() > 0)
                    grdHistory->setCurrentIndex(m_messages->index(0, 0));
                else
                    CurrentRowChanged();
            }));
}

// Sizes the folder grid's rows and fixed columns from sample texts in the bold font, then lets the
// text column take the rest.
void TfrmRecSMSHistory::FitColumns()
{
    // Unread rows are bold: what fits in bold fits either way. A time shows as its date above its time of
    // day, so two lines must fit a row.
    QFont bold = grdHistory->font();
    bold.setBold(true);
    const QFontMetrics metrics(bold);
    // Two lines plus 2 pixels of inset above and below, with 30 as the least height. A line
    // spacing of 16 gives 36.
    grdHistory->verticalHeader()->setDefaultSectionSize(qMax(30, 2 * metrics.lineSpacing() + 2 * 2));
    const QStringList time{QStringLiteral("2026-12-12"), QStringLiteral("23:59:59")};
    const struct
    {
        FolderMessages::Column column;
        QStringList samples;
    } fitted[] = {
        {FolderMessages::ColType, {QStringLiteral("发送"), QStringLiteral("接收")}},
        {FolderMessages::ColTime, time},
        {FolderMessages::ColSchedule, time},
        {FolderMessages::ColCount, {QStringLiteral("100000")}},
        {FolderMessages::ColName, {QStringLiteral("王小二")}},
        {FolderMessages::ColNumbers, {QStringLiteral("013912345678")}},
    };
    // Only the sorted column's title shows an arrow: the others fit their titles without the room for one.
    QHeaderView *titles = grdHistory->horizontalHeader();
    // Arrows are hidden while measuring so that no title reserves room for one; RoomForArrow then
    // widens only the sorted column.
    const bool arrows = titles->isSortIndicatorShown();
    titles->setSortIndicatorShown(false);
    for (const auto &f : fitted)
        grdHistory->setColumnWidth(f.column, ColumnWidthFor(grdHistory, f.column, bold, f.samples));
    titles->setSortIndicatorShown(arrows);
    RoomForArrow(titles->sortIndicatorSection());
    // The text column takes what the others leave.
    grdHistory->horizontalHeader()->setSectionResizeMode(FolderMessages::ColText, QHeaderView::Stretch);
}

// Widens a column to its title's size hint when that is wider, so the sort arrow fits. The
// stretched text column, no sort column (-1) and a header without arrows are left as they are.
void TfrmRecSMSHistory::RoomForArrow(int column)
{
    QHeaderView *titles = grdHistory->horizontalHeader();
    if (column < 0 || column == FolderMessages::ColText || !titles->isSortIndicatorShown())
        return;
    if (grdHistory->columnWidth(column) < titles->sectionSizeHint(column))
        grdHistory->setColumnWidth(column, titles->sectionSizeHint(column));
}

// The width the grid needs for every fixed column, 240 pixels of message text, the row header, a
// scroll bar and both frame edges. FitPanes gives the side panes only what remains beyond this.
int TfrmRecSMSHistory::GridNeed() const
{
    int columns = 0;
    for (int column = 0; column < FolderMessages::ColumnCount; ++column)
        if (column != FolderMessages::ColText)
            columns += grdHistory->columnWidth(column);
    constexpr int textRoom = 240;
    return columns + textRoom + grdHistory->verticalHeader()->sizeHint().width() +
           grdHistory->verticalScrollBar()->sizeHint().width() + 2 * grdHistory->frameWidth();
}

void TfrmRecSMSHistory::FitPanes()
{
    // The tree and the number list keep their widths while the grid has the room it needs, and give way
    // (down to their least widths) when the window is narrow: the messages are what the window is for.
    constexpr int treeWidth = 200;
    constexpr int numbersWidth = 148;
    QWidget *numbers = m_panes->widget(2);
    // The two handle widths are taken off so that the three sizes add up to the room there is.
    const int total = m_panes->width() - 2 * m_panes->handleWidth();
    const int spare = total - GridNeed();
    int tree = treeWidth;
    int list = numbersWidth;
    if (spare < treeWidth + numbersWidth) {
        // The spare room is split 200 to 148. With 174 spare, the tree gets 100 and the list 74,
        // which is raised to its least width of 100. The grid then gets total minus both, which
        // may fall below GridNeed.
        tree = qMax(tvSMS->minimumWidth(), spare * treeWidth / (treeWidth + numbersWidth));
        list = qMax(numbers->minimumWidth(), spare - tree);
    }
    // A negative remainder becomes 0 rather than a negative size.
    m_panes->setSizes({tree, qMax(0, total - tree - list), list});
}

void TfrmRecSMSHistory::resizeEvent(QResizeEvent *event)
{
    QWidget::resizeEvent(event);
    if (!m_panesSizedByUser)
        FitPanes();
}

void TfrmRecSMSHistory::changeEvent(QEvent *event)
{
    QWidget::changeEvent(event);
    // Built in the constructor first; a skin or a font arriving later changes what fits.
    if (m_panes && (event->type() == QEvent::FontChange || event->type() == QEvent::StyleChange))
        FitColumns();
}

TfrmRecSMSHistory::~TfrmRecSMSHistory()
{
    // Written only if the window was ever shown. A current root (0) or no current item (-1) is
    // stored as 0, which SelectPosition reads as the first folder.
    if (m_shownBefore)
        IniWriteInt(settingsFile(), QStringLiteral("SMS"), QStringLiteral("CurrentFolder"),
                    qMax(0, CurrentPosition()));
}

void TfrmRecSMSHistory::buildFilterBar(QWidget *bar)
{
    auto *row = new QHBoxLayout(bar);
    row->setContentsMargins(4, 2, 4, 2);
    auto date = [bar](const char *name) {
        auto *edit = new QDateEdit(bar);
        edit->setObjectName(QLatin1String(name));
        edit->setCalendarPopup(true);
        edit->setDisplayFormat(QStringLiteral("yyyy-MM-dd"));
        return edit;
    };
    datStartTime = date("datStartTime");
    datEndTime = date("datEndTime");
    edtContent = new QLineEdit(bar);
    edtContent->setObjectName(QStringLiteral("edtContent"));
    edtContent->setMaxLength(140);
    btnQuery = new QPushButton(QStringLiteral("查询"), bar);
    btnQuery->setObjectName(QStringLiteral("btnQuery"));
    btnexcel = new QPushButton(QStringLiteral("导出excel"), bar);
    btnexcel->setObjectName(QStringLiteral("btnexcel"));
    row->addWidget(new QLabel(QStringLiteral("开始日期："), bar));
    row->addWidget(datStartTime);
    row->addWidget(new QLabel(QStringLiteral("结束日期："), bar));
    row->addWidget(datEndTime);
    row->addWidget(new QLabel(QStringLiteral("短信内容："), bar));
    row->addWidget(edtContent, 1);
    row->addWidget(btnQuery);
    row->addWidget(btnexcel);
}

void TfrmRecSMSHistory::buildMenus()
{
    // Each menu item runs its slot through nelvo::WindowCommand, like the other handlers here, and
    // carries its member's name as its objectName.
    auto action = [this](QMenu *menu, const char *name, const QString &caption,
                         void (TfrmRecSMSHistory::*slot)()) {
        QAction *item = menu->addAction(caption);
        item->setObjectName(QLatin1String(name));
        connect(item, &QAction::triggered, this, nelvo::WindowCommand(this, slot));
        return item;
    };
    pmSMSFolder = new QMenu(this);
    pmSMSFolder->setObjectName(QStringLiteral("pmSMSFolder"));
    mnuNewFolder = action(pmSMSFolder, "mnuNewFolder", QStringLiteral("新建短信夹"),
                          &TfrmRecSMSHistory::mnuNewFolderClick);
    mnuDeleteFolder = action(pmSMSFolder, "mnuDeleteFolder", QStringLiteral("删除短信夹"),
                             &TfrmRecSMSHistory::mnuDeleteFolderClick);
    mnuFolderRename = action(pmSMSFolder, "mnuFolderRename", QStringLiteral("重命名"),
                             &TfrmRecSMSHistory::mnuFolderRenameClick);
    mnuClearFolder = action(pmSMSFolder, "mnuClearFolder", QStringLiteral("清空短信夹"),
                            &TfrmRecSMSHistory::mnuClearFolderClick);

    pmSMS = new QMenu(this);
    pmSMS->setObjectName(QStringLiteral("pmSMS"));
    mnuReturn = action(pmSMS, "mnuReturn", QStringLiteral("回复短信"), &TfrmRecSMSHistory::mnuReturnClick);
    mnuReSend = action(pmSMS, "mnuReSend", QStringLiteral("重新发送"), &TfrmRecSMSHistory::mnuReSendClick);
    mnuTransfer =
        action(pmSMS, "mnuTransfer", QStringLiteral("转发短信"), &TfrmRecSMSHistory::mnuTransferClick);
    // A submenu that AddMoveItem fills with one entry per folder, each carrying its folder id as
    // data.
    mnuMoveFolder = pmSMS->addMenu(QStringLiteral("转移短信夹"));
    mnuMoveFolder->setObjectName(QStringLiteral("mnuMoveFolder"));
    mnuDeleteSMS =
        action(pmSMS, "mnuDeleteSMS", QStringLiteral("删除短信"), &TfrmRecSMSHistory::mnuDeleteSMSClick);
    pmSMS->addSeparator();
    mnuConversation =
        action(pmSMS, "mnuConversation", QStringLiteral("会话"), &TfrmRecSMSHistory::mnuConversationClick);

    pmSearch = new QMenu(this);
    pmSearch->setObjectName(QStringLiteral("pmSearch"));
    mnuSearchShow = pmSearch->addAction(QStringLiteral("转到所在短信夹"));
    mnuSearchShow->setObjectName(QStringLiteral("mnuSearchShow"));
    connect(mnuSearchShow, &QAction::triggered, this, nelvo::WindowCommand([this] {
                if (grdSearch->currentIndex().isValid())
                    ShowFoundMessage(grdSearch->currentIndex().row());
            }));
    mnuSearchConversation = pmSearch->addAction(QStringLiteral("会话"));
    mnuSearchConversation->setObjectName(QStringLiteral("mnuSearchConversation"));
    connect(mnuSearchConversation, &QAction::triggered, this, nelvo::WindowCommand([this] {
                const QModelIndex current = grdSearch->currentIndex();
                // A conversation is only for a message with one number; a message with several
                // names a file instead.
                if (current.isValid() && m_search->Found(current.row()).message.listcount == 1)
                    openConversationWith(m_search->Found(current.row()).message.sendlist);
            }));
}

// Builds the search box and its label, and also grdSearch, which the constructor then puts in the
// grid stack.
QWidget *TfrmRecSMSHistory::buildSearchBar()
{
    auto *bar = new QWidget(this);
    auto *row = new QHBoxLayout(bar);
    row->setContentsMargins(4, 0, 4, 2);
    edtSearch = new QLineEdit(bar);
    edtSearch->setObjectName(QStringLiteral("edtSearch"));
    edtSearch->setPlaceholderText(QStringLiteral("在所有短信夹中按号码、联系人姓名或短信内容查找"));
    edtSearch->setClearButtonEnabled(true);
    edtSearch->setMaxLength(140);
    lblSearch = new QLabel(bar);
    lblSearch->setObjectName(QStringLiteral("lblSearch"));
    row->addWidget(new QLabel(QStringLiteral("查找："), bar));
    row->addWidget(edtSearch, 2);
    row->addWidget(lblSearch, 1);

    grdSearch = new QTableView(this);
    grdSearch->setObjectName(QStringLiteral("grdSearch"));
    grdSearch->setModel(m_search);
    grdSearch->setItemDelegate(new HistoryDelegate(grdSearch));
    grdSearch->setSelectionBehavior(QAbstractItemView::SelectRows);
    grdSearch->setSelectionMode(QAbstractItemView::SingleSelection);
    grdSearch->setEditTriggers(QAbstractItemView::NoEditTriggers);
    grdSearch->setWordWrap(true);
    grdSearch->setContextMenuPolicy(Qt::CustomContextMenu);
    StyleGrid(grdSearch);
    // Copies the row height FitColumns set on the folder grid, so both grids fit two-line times
    // alike.
    grdSearch->verticalHeader()->setDefaultSectionSize(grdHistory->verticalHeader()->defaultSectionSize());
    grdSearch->horizontalHeader()->setSectionResizeMode(MessageSearch::ColText, QHeaderView::Stretch);

    // Typing searches once the user pauses; Enter at once.
    m_searchDelay = new QTimer(this);
    m_searchDelay->setSingleShot(true);
    m_searchDelay->setInterval(300);
    connect(edtSearch, &QLineEdit::textChanged, m_searchDelay, qOverload<>(&QTimer::start));
    connect(edtSearch, &QLineEdit::returnPressed, this,
            nelvo::WindowCommand(this, &TfrmRecSMSHistory::SearchMessages));
    connect(m_searchDelay, &QTimer::timeout, this,
            nelvo::WindowCommand(this, &TfrmRecSMSHistory::SearchMessages));
    connect(m_search, &MessageSearch::progressed, this, [this] { lblSearch->setText(m_search->Summary()); });
    connect(grdSearch->selectionModel(), &QItemSelectionModel::currentRowChanged, this,
            nelvo::WindowCommand(this, &TfrmRecSMSHistory::SearchRowChanged));
    connect(m_search, &QAbstractItemModel::modelReset, this,
            nelvo::WindowCommand([this] { SearchRowChanged(); }));
    connect(grdSearch, &QAbstractItemView::doubleClicked, this,
            nelvo::WindowCommand([this](const QModelIndex &index) { ShowFoundMessage(index.row()); }));
    connect(grdSearch, &QWidget::customContextMenuRequested, this,
            nelvo::WindowCommand([this](const QPoint &pos) {
                const QModelIndex current = grdSearch->currentIndex();
                mnuSearchShow->setEnabled(current.isValid());
                // The entry is hidden when no conversation can be opened at all.
                mnuSearchConversation->setVisible(bool(OpenConversation));
                mnuSearchConversation->setEnabled(current.isValid() &&
                                                  m_search->Found(current.row()).message.listcount == 1);
                pmSearch->popup(grdSearch->viewport()->mapToGlobal(pos));
            }));
    auto *find = new QShortcut(QKeySequence::Find, this);
    // Works while focus is anywhere in this window, grids included.
    find->setContext(Qt::WidgetWithChildrenShortcut);
    connect(find, &QShortcut::activated, this, [this] {
        edtSearch->setFocus(Qt::ShortcutFocusReason);
        edtSearch->selectAll();
    });
    return bar;
}

// Runs before each search, so the folder column fits the names as they are now. Every fitted
// column is held to 200 pixels at most.
void TfrmRecSMSHistory::FitSearchColumns()
{
    // As in the folder's grid: what fits in bold (unread) fits either way, a time is two lines, and the
    // folder column takes the longest folder name there is.
    QFont bold = grdSearch->font();
    bold.setBold(true);
    QStringList folderNames;
    for (const TSMSFolder &folder : std::as_const(m_folders))
        folderNames << folder.smsfoldername;
    const QStringList time{QStringLiteral("2026-12-12"), QStringLiteral("23:59:59")};
    const std::pair<int, QStringList> fitted[] = {
        {MessageSearch::ColFolder, folderNames},
        {MessageSearch::ColType, {QStringLiteral("发送"), QStringLiteral("接收")}},
        {MessageSearch::ColTime, time},
        {MessageSearch::ColName, {QStringLiteral("王小二")}},
        {MessageSearch::ColNumbers, {QStringLiteral("013912345678")}},
    };
    for (const auto &[column, samples] : fitted)
        grdSearch->setColumnWidth(column, qMin(200, ColumnWidthFor(grdSearch, column, bold, samples)));
}

bool TfrmRecSMSHistory::IsShowingSearch() const
{
    return m_grids && m_grids->currentWidget() == grdSearch;
}

// An empty box leaves the search. Otherwise the read timer stops, so it marks nothing while the
// folder grid is hidden. The search grid is shown before Run, whose first slice is read at once
// and may raise an error.
void TfrmRecSMSHistory::SearchMessages()
{
    m_searchDelay->stop();
    if (edtSearch->text().trimmed().isEmpty()) {
        if (IsShowingSearch())
            LeaveSearch();
        return;
    }
    Timer1->stop();
    FitSearchColumns();
    m_grids->setCurrentWidget(grdSearch);
    m_search->Run(gParams.LoginID, edtSearch->text());
    // Making the first hit current fills the number list through SearchRowChanged.
    if (m_search->rowCount() > 0)
        grdSearch->setCurrentIndex(m_search->index(0, 0));
}

void TfrmRecSMSHistory::LeaveSearch()
{
    m_searchDelay->stop();
    {
        // The blocker keeps the clearing from restarting the search delay.
        const QSignalBlocker blocker(edtSearch);
        edtSearch->clear();
    }
    m_search->Clear();
    m_grids->setCurrentWidget(grdHistory);
    // Refills the number list from the folder grid's current row, and restarts the read timer if
    // that row is unread.
    CurrentRowChanged();
}

void TfrmRecSMSHistory::SearchRowChanged()
{
    // The number list belongs to the folder grid while that grid is shown.
    if (!IsShowingSearch())
        return;
    lstMobiles->clear();
    const QModelIndex current = grdSearch->currentIndex();
    if (current.isValid())
        lstMobiles->addItems(NumberLines(m_search->Found(current.row()).message));
}

void TfrmRecSMSHistory::ShowFoundMessage(int row)
{
    if (row < 0 || row >= m_search->rowCount())
        return;
    // A copy, because LeaveSearch clears the rows it came from.
    const FoundMessage found = m_search->Found(row);
    // The folder's filter must let the message through: its day inside the dates, no text filter.
    const QDate day = QDate::fromString(found.time.left(10), QStringLiteral("yyyy-MM-dd"));
    // A time not in the yyyy-MM-dd form gives an invalid day and leaves the dates alone. The dates
    // are only ever widened: a message from 2 March with a range of 5 to 12 March moves the start
    // to 2 March.
    if (day.isValid() && day < datStartTime->date())
        datStartTime->setDate(day);
    if (day.isValid() && day > datEndTime->date())
        datEndTime->setDate(day);
    edtContent->clear();
    LeaveSearch();
    ShowMessages(found.folderId, {found.message.id});
}

void TfrmRecSMSHistory::openConversationWith(const QString &number)
{
    // A blank number opens nothing, and any other number is passed on trimmed.
    if (OpenConversation && !number.trimmed().isEmpty())
        OpenConversation(number.trimmed());
}

void TfrmRecSMSHistory::mnuConversationClick()
{
    const StoredMessage message = m_messages->Row(CurrentRow());
    if (message.id != 0 && message.listcount == 1)
        openConversationWith(message.sendlist);
}

void TfrmRecSMSHistory::FormShow()
{
    // The first show takes the folder from the settings file; later shows keep whatever is
    // current.
    const int position =
        m_shownBefore ? CurrentPosition()
                      : IniReadInt(settingsFile(), QStringLiteral("SMS"), QStringLiteral("CurrentFolder"));
    m_shownBefore = true;
    BuildTree();
    SelectPosition(position);
}

// Marks the window shown, so the destructor saves the position, and rebuilds the tree from the
// table.
void TfrmRecSMSHistory::ShowFolder(int folderId)
{
    m_shownBefore = true;
    BuildTree();
    QTreeWidgetItem *item = FolderItem(folderId);
    // An id not in the table opens the first folder.
    SelectPosition(item ? m_root->indexOfChild(item) + 1 : 1);
}

// Opens the folder and selects the given messages. Ids not found there are skipped, and with none
// found the folder's first row stays current.
void TfrmRecSMSHistory::ShowMessages(int folderId, const QList<qint64> &ids)
{
    ShowFolder(folderId);
    if (ids.isEmpty() || m_messages->rowCount() == 0)
        return;
    // The whole folder is read so that each message is found wherever it sorts. Current is then
    // set without touching the selection.
    m_messages->FetchAll();
    QItemSelection selection;
    int first = -1;
    for (int row = 0; row < m_messages->rowCount(); ++row) {
        if (!ids.contains(m_messages->MessageId(row)))
            continue;
        selection.select(m_messages->index(row, 0), m_messages->index(row, m_messages->columnCount() - 1));
        if (first < 0)
            first = row;
    }
    if (first < 0)
        return;
    grdHistory->selectionModel()->select(selection, QItemSelectionModel::ClearAndSelect);
    grdHistory->selectionModel()->setCurrentIndex(m_messages->index(first, 0), QItemSelectionModel::NoUpdate);
    grdHistory->scrollTo(m_messages->index(first, 0));
}

// Rebuilds the tree and the move submenu from the folder table. The current item is dropped, so
// the caller must select a position afterwards.
void TfrmRecSMSHistory::BuildTree()
{
    // Set while clearing and refilling, so neither currentItemChanged nor itemChanged acts on
    // half-built items.
    m_buildingTree = true;
    tvSMS->clear();
    mnuMoveFolder->clear();
    m_current = nullptr;
    // Tree rows are made in m_folders order; every later lookup by index relies on this.
    m_folders = folders::ReadFolders(m_data);
    m_root = new QTreeWidgetItem(tvSMS, {QStringLiteral("短信文件夹")});
    m_root->setIcon(0, style()->standardIcon(QStyle::SP_DirIcon));
    for (const TSMSFolder &folder : std::as_const(m_folders)) {
        auto *node = new QTreeWidgetItem(m_root, {folder.smsfoldername});
        node->setFlags(node->flags() | Qt::ItemIsEditable);
        node->setIcon(0, style()->standardIcon(QStyle::SP_DirClosedIcon));
        AddMoveItem(folder);
    }
    m_root->setExpanded(true);
    m_buildingTree = false;
    // The tree may give way to the grid, but never so far that a folder's name is cut.
    tvSMS->setMinimumWidth(qMin(200, static_cast<const QAbstractItemView *>(tvSMS)->sizeHintForColumn(0) +
                                         2 * tvSMS->frameWidth() + 4));
    if (!m_panesSizedByUser)
        FitPanes();
}

void TfrmRecSMSHistory::AddMoveItem(const TSMSFolder &folder)
{
    QAction *item = mnuMoveFolder->addAction(folder.smsfoldername);
    item->setData(folder.smsfolderid);
    const int id = folder.smsfolderid;
    // The id is captured by value, so the action keeps moving to its folder after m_folders
    // changes.
    connect(item, &QAction::triggered, this, nelvo::WindowCommand([this, id] { MoveToFolder(id); }));
}

void TfrmRecSMSHistory::SelectPosition(int position)
{
    // With no folders there is nothing to select, and the grid is emptied.
    if (m_folders.isEmpty()) {
        m_messages->Clear();
        return;
    }
    // Positions count folders from 1. A position of 0, below 0 or past the end means the first
    // folder.
    if (position <= 0 || position > m_folders.size())
        position = 1;
    QTreeWidgetItem *item = m_root->child(position - 1);
    // The item is made current with the handler silenced, and MakeCurrent is then called directly,
    // so the query runs once.
    m_buildingTree = true;
    tvSMS->setCurrentItem(item);
    m_buildingTree = false;
    tvSMS->scrollToItem(item);
    MakeCurrent(item);
}

void TfrmRecSMSHistory::MakeCurrent(QTreeWidgetItem *item)
{
    m_current = item;
    // The root shows nothing of its own: the grid keeps the rows it has.
    if (item != m_root)
        QueryCurrentFolder();
}

// Position 0 is the root and -1 means no current item. Folders count from 1, as SelectPosition
// takes them.
int TfrmRecSMSHistory::CurrentPosition() const
{
    if (!m_current)
        return -1;
    if (m_current == m_root)
        return 0;
    return m_root->indexOfChild(m_current) + 1;
}

const TSMSFolder *TfrmRecSMSHistory::FolderOf(const QTreeWidgetItem *item) const
{
    if (!item || !m_root || item->parent() != m_root)
        return nullptr;
    const int index = m_root->indexOfChild(const_cast<QTreeWidgetItem *>(item));
    // Only direct children of the root are folders, matched by their place under it; the root
    // itself gives null.
    return index >= 0 && index < m_folders.size() ? &m_folders.at(index) : nullptr;
}

const TSMSFolder *TfrmRecSMSHistory::CurrentFolder() const
{
    return FolderOf(m_current);
}

QTreeWidgetItem *TfrmRecSMSHistory::FolderItem(int folderId) const
{
    for (int i = 0; i < m_folders.size(); ++i)
        if (m_folders.at(i).smsfolderid == folderId)
            return m_root->child(i);
    return nullptr;
}

void TfrmRecSMSHistory::QueryCurrentFolder()
{
    const TSMSFolder *folder = CurrentFolder();
    if (!folder)
        return;
    Timer1->stop();
    // The query takes this account, the folder, both dates and the text filter as they stand now.
    // The model's reset handler then makes the first row current.
    m_messages->Run(
        {gParams.LoginID, folder->smsfolderid, datStartTime->date(), datEndTime->date(), edtContent->text()});
}

void TfrmRecSMSHistory::btnQueryClick()
{
    QueryCurrentFolder();
}

int TfrmRecSMSHistory::CurrentRow() const
{
    const QModelIndex current = grdHistory->currentIndex();
    return current.isValid() ? current.row() : -1;
}

// Each change of row stops the read timer first, so a message passed over in under five seconds
// stays unread.
void TfrmRecSMSHistory::CurrentRowChanged()
{
    Timer1->stop();
    lstMobiles->clear();
    const int row = CurrentRow();
    if (row < 0)
        return;
    const StoredMessage message = m_messages->Row(row);
    // An id of 0 marks a row that no longer exists; such a row shows no numbers.
    if (message.id == 0)
        return;
    lstMobiles->addItems(NumberLines(message));
    if (!message.read)
        Timer1->start();
}

// Marks the message of the row current when the timer fires, then re-reads that row so the bold
// goes. Nothing happens for no row or a vanished one.
void TfrmRecSMSHistory::Timer1Timer()
{
    const int row = CurrentRow();
    if (row < 0)
        return;
    const qint64 id = m_messages->MessageId(row);
    if (id == 0)
        return;
    folders::MarkRead(m_data, id);
    m_messages->RefreshRow(row);
}

// Gives the ids of every selected row, in selection order, each once. Rows whose id is 0 are left
// out.
QList<qint64> TfrmRecSMSHistory::SelectedMessageIds() const
{
    QList<qint64> ids;
    QSet<qint64> seen;
    for (const QItemSelectionRange &range : grdHistory->selectionModel()->selection())
        for (int row = range.top(); row <= range.bottom(); ++row) {
            const qint64 id = m_messages->MessageId(row);
            if (id != 0 && !seen.contains(id)) {
                seen.insert(id);
                ids << id;
            }
        }
    return ids;
}

void TfrmRecSMSHistory::SelectAllRows()
{
    if (m_messages->rowCount() == 0)
        return;
    nelvo::BusyScope busy;
    grdHistory->setUpdatesEnabled(false);
    // Rows are read to the end first, because selectAll covers only rows the model already has.
    // Painting is off meanwhile.
    m_messages->FetchAll();
    grdHistory->selectAll();
    grdHistory->selectionModel()->setCurrentIndex(m_messages->index(0, 0), QItemSelectionModel::NoUpdate);
    grdHistory->scrollToTop();
    grdHistory->setUpdatesEnabled(true);
}

// Called by the header's signal or directly. A direct call only moves the indicator; the
// indicator's signal calls back here with matching values, and that call sorts.
void TfrmRecSMSHistory::SortGrid(int column, Qt::SortOrder order)
{
    QHeaderView *titles = grdHistory->horizontalHeader();
    if (titles->sortIndicatorSection() != column || titles->sortIndicatorOrder() != order) {
        // Called directly: the title shows the order too (and, through its signal, comes back here).
        titles->setSortIndicator(column, order);
        return;
    }
    RoomForArrow(column);
    // The selection and the current message are kept by id, because sorting moves every row.
    const QList<qint64> selected = SelectedMessageIds();
    const qint64 current = m_messages->MessageId(CurrentRow());
    m_messages->sort(column, order);
    // A message may now be anywhere in a long folder: it is looked for only among the rows read so far,
    // so that sorting never waits for the whole folder.
    QItemSelection selection;
    int currentRow = m_messages->LoadedRowOf(current);
    for (const qint64 id : selected) {
        const int row = m_messages->LoadedRowOf(id);
        if (row < 0)
            continue;
        selection.select(m_messages->index(row, 0), m_messages->index(row, m_messages->columnCount() - 1));
        // Without the current message among the loaded rows, the first selected message found
        // becomes current.
        if (currentRow < 0)
            currentRow = row;
    }
    // With neither found, the selection is left as the sort left it.
    if (currentRow < 0)
        return;
    if (selection.isEmpty())
        selection.select(m_messages->index(currentRow, 0),
                         m_messages->index(currentRow, m_messages->columnCount() - 1));
    // Current is set first without selecting; the selection then replaces the old one.
    grdHistory->selectionModel()->setCurrentIndex(m_messages->index(currentRow, 0),
                                                  QItemSelectionModel::NoUpdate);
    grdHistory->selectionModel()->select(selection, QItemSelectionModel::ClearAndSelect);
    grdHistory->scrollTo(m_messages->index(currentRow, 0));
}

bool TfrmRecSMSHistory::eventFilter(QObject *watched, QEvent *event)
{
    if (watched == grdHistory &&
        (event->type() == QEvent::KeyPress || event->type() == QEvent::ShortcutOverride)) {
        auto *key = static_cast<QKeyEvent *>(event);
        // Keypad Delete counts as Delete. Any modifier besides Control lets the key through.
        const bool ctrlOnly = (key->modifiers() & ~Qt::KeypadModifier) == Qt::ControlModifier;
        if (ctrlOnly && (key->key() == Qt::Key_A || key->key() == Qt::Key_Delete)) {
            // Accepting the ShortcutOverride keeps a window shortcut from taking these keys, so
            // they come back as a KeyPress, and only that event does the work.
            event->accept();
            if (event->type() == QEvent::KeyPress) {
                if (key->key() == Qt::Key_A)
                    SelectAllRows();
                else
                    nelvo::RunShowingErrors([this] { mnuDeleteSMSClick(); });
            }
            return true;
        }
    }
    return QWidget::eventFilter(watched, event);
}

// Follows the folder under the pointer. Nothing there, the root, or a built-in folder (type 0)
// cannot be deleted or renamed, and only a folder can be emptied.
void TfrmRecSMSHistory::UpdateFolderMenu(QTreeWidgetItem *underPointer)
{
    const TSMSFolder *folder = FolderOf(underPointer);
    mnuNewFolder->setEnabled(true);
    mnuDeleteFolder->setEnabled(folder && folder->smsfoldertype != 0);
    mnuFolderRename->setEnabled(folder && folder->smsfoldertype != 0);
    mnuClearFolder->setEnabled(folder != nullptr);
}

void TfrmRecSMSHistory::UpdateRowMenu()
{
    const int row = CurrentRow();
    const StoredMessage message = m_messages->Row(row);
    const bool hasRow = row >= 0 && message.id != 0;
    // Reply, resend, forward and conversation need a single row; move and delete take the whole
    // selection.
    const bool single = grdHistory->selectionModel()->selectedRows().size() <= 1;
    mnuReturn->setEnabled(hasRow && single && message.isReceived());
    mnuReSend->setEnabled(hasRow && single && !message.isReceived());
    mnuTransfer->setEnabled(hasRow && single);
    mnuMoveFolder->setEnabled(hasRow);
    mnuDeleteSMS->setEnabled(hasRow);
    mnuConversation->setVisible(bool(OpenConversation));
    mnuConversation->setEnabled(hasRow && single && message.listcount == 1);
    const TSMSFolder *current = CurrentFolder();
    // The current folder's own entry is disabled, since moving there would change nothing.
    for (QAction *item : mnuMoveFolder->actions())
        item->setEnabled(hasRow && (!current || item->data().toInt() != current->smsfolderid));
}

void TfrmRecSMSHistory::mnuNewFolderClick()
{
    bool ok = false;
    const QString name =
        nelvo::prompts().inputLine(QStringLiteral("新增短信文件夹"), QStringLiteral("请输入文件夹名称"),
                                   QStringLiteral("新短信夹"), &ok, MaxNameLength);
    if (!ok)
        return;
    if (name.trimmed().isEmpty()) {
        ShowWarning(QStringLiteral("请输入文件夹名称"));
        return;
    }
    // The folder is stored with the name as typed, untrimmed. It joins m_folders and becomes the
    // last tree child together, keeping both in step, and it does not become current.
    const TSMSFolder folder = folders::CreateFolder(m_data, gParams.psmsfoldersequence, name);
    m_folders.append(folder);
    m_buildingTree = true;
    auto *node = new QTreeWidgetItem(m_root, {folder.smsfoldername});
    node->setFlags(node->flags() | Qt::ItemIsEditable);
    node->setIcon(0, style()->standardIcon(QStyle::SP_DirClosedIcon));
    m_buildingTree = false;
    AddMoveItem(folder);
}

void TfrmRecSMSHistory::mnuDeleteFolderClick()
{
    const TSMSFolder *folder = CurrentFolder();
    if (!folder)
        return;
    const int id = folder->smsfolderid;
    // Checked before asking so the user is told at once. The delete checks again in the same
    // statement, in case a message was filed meanwhile.
    if (folders::MessageCount(m_data, id) > 0) {
        ShowWarning(QStringLiteral("该短信夹下还有短信，不能删除短信夹！"));
        return;
    }
    if (folder->smsfoldertype == 0) {
        ShowWarning(QStringLiteral("该短信夹不是自定义短信夹，不能删除！"));
        return;
    }
    if (AskYesNo(QStringLiteral("真的要删除这个短信夹吗？")) != mrYes)
        return;
    if (!folders::DeleteEmptyUserFolder(m_data, id)) {
        ShowWarning(QStringLiteral("该短信夹下还有短信，不能删除短信夹！"));
        return;
    }
    // Removes the folder's move entry, found by the id it carries.
    for (QAction *item : mnuMoveFolder->actions())
        if (item->data().toInt() == id)
            delete item;
    // The folder's index is taken before the item goes. As a 1-based position it names the folder
    // above: deleting index 3 selects the third folder, and deleting index 0 gives 0, which
    // SelectPosition reads as the first.
    const int index = m_root->indexOfChild(m_current);
    m_folders.removeAt(index);
    m_buildingTree = true;
    // The item is deleted with the handlers silenced, so no current-item change is acted on
    // mid-removal.
    delete m_current;
    m_current = nullptr;
    m_buildingTree = false;
    m_root->setExpanded(true);
    // The folder above takes its place; the first one when there is none above.
    SelectPosition(index);
}

void TfrmRecSMSHistory::mnuFolderRenameClick()
{
    // Only user folders open an editor; tvSMSEdited stores what is typed.
    if (CurrentFolder() && CurrentFolder()->smsfoldertype != 0)
        tvSMS->editItem(m_current);
}

void TfrmRecSMSHistory::tvSMSEdited(QTreeWidgetItem *item)
{
    if (m_buildingTree)
        return;
    const TSMSFolder *folder = FolderOf(item);
    // Reached for every change to an item, so only a new text on a folder goes further.
    if (!folder || item->text(0) == folder->smsfoldername)
        return;
    const int index = m_root->indexOfChild(item);
    const QString name = item->text(0);
    if (name.trimmed().isEmpty() || folder->smsfoldertype == 0) {
        // A folder without a name could not be told apart in the menus; built-in names belong to the data.
        m_buildingTree = true;
        item->setText(0, folder->smsfoldername);
        m_buildingTree = false;
        return;
    }
    folders::RenameFolder(m_data, folder->smsfolderid, name);
    // The folder list, the tree and the move entries all take the new name.
    m_folders[index].smsfoldername = name;
    for (QAction *move : mnuMoveFolder->actions())
        if (move->data().toInt() == folder->smsfolderid)
            move->setText(name);
}

void TfrmRecSMSHistory::mnuClearFolderClick()
{
    const TSMSFolder *folder = CurrentFolder();
    if (!folder)
        return;
    // Counts only this account's messages, which are all EmptyFolder deletes. With none, nothing
    // is asked.
    const int count = folders::AccountMessageCount(m_data, gParams.LoginID, folder->smsfolderid);
    if (count == 0)
        return;
    if (AskYesNo(QStringLiteral("该短信夹共有%1条短信，真的要清空这个短信夹吗？").arg(count)) != mrYes)
        return;
    // The grid is emptied before the delete, so it shows none of the rows being removed.
    m_messages->Clear();
    folders::EmptyFolder(m_data, gParams.LoginID, folder->smsfolderid);
    QueryCurrentFolder();
}

TfrmSendSMSAll *TfrmRecSMSHistory::OpenCompose()
{
    // There is no compose window without the callback. When there is one, pgSMSType is set to its
    // first page.
    TfrmSendSMSAll *compose = m_showCompose ? m_showCompose() : nullptr;
    if (compose)
        compose->pgSMSType->setCurrentIndex(0);
    return compose;
}

void TfrmRecSMSHistory::mnuReturnClick()
{
    const StoredMessage message = m_messages->Row(CurrentRow());
    if (message.id == 0)
        return;
    // Nothing opens when the row is gone or there is no compose window.
    if (TfrmSendSMSAll *compose = OpenCompose())
        compose->frmSendSMS->LoadDraft(MessageDraft::Reply(message.sendlist));
}

void TfrmRecSMSHistory::mnuReSendClick()
{
    const StoredMessage message = m_messages->Row(CurrentRow());
    if (message.id == 0)
        return;
    TfrmSendSMSAll *compose = OpenCompose();
    if (!compose)
        return;
    const QStringList lines = NumberLines(message);
    // Only a multi-number message can lose its file. The draft then gets no numbers and a warning
    // follows, while the text and schedule still carry over.
    const bool numbersLost = lines == QStringList{missingNumberFile} && message.listcount != 1;
    NumberStore numbers;
    if (!numbersLost) {
        for (const QString &line : lines)
            numbers.append(line);
    }
    // ParseStoredSchedule gives nothing for an empty or unreadable schedule, and the draft then
    // has none.
    compose->frmSendSMS->LoadDraft(
        MessageDraft::SendAgain(std::move(numbers), message.sendtext, ParseStoredSchedule(message.schetime)));
    if (numbersLost)
        ShowWarning(missingNumberFile);
}

void TfrmRecSMSHistory::mnuTransferClick()
{
    const StoredMessage message = m_messages->Row(CurrentRow());
    if (message.id == 0)
        return;
    if (TfrmSendSMSAll *compose = OpenCompose())
        compose->frmSendSMS->LoadDraft(MessageDraft::Forward(message.sendtext));
}

// Moves every selected message, then re-reads the folder so the moved rows leave the grid.
void TfrmRecSMSHistory::MoveToFolder(int folderId)
{
    const QList<qint64> ids = SelectedMessageIds();
    if (ids.isEmpty())
        return;
    folders::MoveMessages(m_data, ids, folderId);
    QueryCurrentFolder();
}

void TfrmRecSMSHistory::mnuDeleteSMSClick()
{
    // Without a current row nothing is deleted, even when rows are selected.
    if (CurrentRow() < 0)
        return;
    const QList<qint64> ids = SelectedMessageIds();
    if (ids.isEmpty())
        return;
    if (AskYesNo(QStringLiteral("真的要删除吗？")) != mrYes)
        return;
    folders::DeleteMessages(m_data, ids);
    QueryCurrentFolder();
}

void TfrmRecSMSHistory::grdHistoryDblClick()
{
    const StoredMessage message = m_messages->Row(CurrentRow());
    if (message.id == 0)
        return;
    // A message with several numbers opens sendlist as a file if it exists, and shows the
    // missing-file warning otherwise.
    if (message.listcount != 1) {
        if (QFile::exists(message.sendlist))
            nelvo::prompts().openInTextEditor(message.sendlist);
        else
            ShowWarning(missingNumberFile);
        return;
    }
    // The editor needs a file: the one number goes into a small one that lives as long as this window.
    auto file =
        std::make_unique<QTemporaryFile>(QDir::tempPath() + QStringLiteral("/nelvodesk-number-XXXXXX.txt"));
    if (!file->open())
        return;
    file->write(message.sendlist.toUtf8() + "\n");
    file->flush();
    const QString path = file->fileName();
    file->close();
    // The file is closed but its QTemporaryFile is kept, because the file is removed when that
    // object is destroyed along with this window.
    m_numberFiles.push_back(std::move(file));
    nelvo::prompts().openInTextEditor(path);
}

// Hands the folder grid's model and the chosen path to ExportFolderMessages while a
// nelvo::BusyScope is held. The success note comes after the scope ends.
void TfrmRecSMSHistory::btnexcelClick()
{
    const QString path = nelvo::prompts().saveFileName(QStringLiteral("导出excel"),
                                                       {QStringLiteral("Excel 文件 (*.xls)"),
                                                        QStringLiteral("Excel 2007 文件 (*.xlsx)"),
                                                        QStringLiteral("CSV 文件 (*.csv)")},
                                                       QString());
    // The save dialog has asked before handing back a file that exists; the export replaces it only once
    // the new file is whole.
    if (path.isEmpty())
        return;
    {
        nelvo::BusyScope busy;
        ExportFolderMessages(*m_messages, path);
    }
    ShowInfo(QStringLiteral("成功导出数据!"));
}
