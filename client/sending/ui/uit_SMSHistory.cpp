#include "uit_SMSHistory.h"

#include "Clock.h"
#include "GridOrder.h"
#include "ProgramFolder.h"
#include "Prompts.h"
#include "RememberedLayout.h"
#include "SendHistory.h"
#include "SortableGrid.h"
#include "TgParams.h"
#include "WidgetHelpers.h"
#include "WindowCommand.h"
#include "WrappedTextDelegate.h"

#include <QDateEdit>
#include <QDir>
#include <QGuiApplication>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QScreen>
#include <QSqlQueryModel>
#include <QSqlRecord>
#include <QTableView>
#include <QVBoxLayout>

namespace {

enum Column
{
    CommitTime,
    ScheTime,
    SendText,
    SendList,
    ListCount,
    Success
};

// The number file column shows the file's name: its folder is the same on every row and would push the
// name out of the cell. The whole path stays in the row (the double-click opens it) and in the tip.
class SendHistoryModel : public QSqlQueryModel
{
public:
    using QSqlQueryModel::QSqlQueryModel;

    QVariant data(const QModelIndex &index, int role) const override
    {
        const QVariant value = QSqlQueryModel::data(index, Qt::DisplayRole);
        if (index.column() == SendList && role == Qt::DisplayRole) {
            const QString path = value.toString();
            return path.mid(qMax(path.lastIndexOf(QLatin1Char('/')), path.lastIndexOf(QLatin1Char('\\'))) +
                            1);
        }
        if (index.column() == SendList && role == Qt::ToolTipRole)
            return value;
        return QSqlQueryModel::data(index, role);
    }
};

QDateEdit *makeDate(QWidget *parent, const char *name)
{
    auto *edit = new QDateEdit(parent);
    edit->setObjectName(QString::fromLatin1(name));
    edit->setCalendarPopup(true);
    edit->setDisplayFormat(QStringLiteral("yyyy-MM-dd"));
    return edit;
}

} // namespace

TfrmSMSHistory::TfrmSMSHistory(TdmData &data, QWidget *parent) : QDialog(parent), m_data(data)
{
    setObjectName(QStringLiteral("frmSMSHistory"));
    setWindowTitle(QStringLiteral("发送历史"));

    auto *filters = new QHBoxLayout;
    datStartTime = makeDate(this, "datStartTime");
    datEndTime = makeDate(this, "datEndTime");
    edtContent = new QLineEdit(this);
    edtContent->setObjectName(QStringLiteral("edtContent"));
    btnQuery = new QPushButton(QStringLiteral("查询"), this);
    btnQuery->setObjectName(QStringLiteral("btnQuery"));
    btnQuery->setAutoDefault(false);
    filters->addWidget(new QLabel(QStringLiteral("开始日期："), this));
    filters->addWidget(datStartTime);
    filters->addWidget(new QLabel(QStringLiteral("终止日期："), this));
    filters->addWidget(datEndTime);
    filters->addWidget(new QLabel(QStringLiteral("短信关键字："), this));
    filters->addWidget(edtContent, 1);
    filters->addWidget(btnQuery);

    m_model = new SendHistoryModel(this);
    DBGrid1 = new QTableView(this);
    DBGrid1->setObjectName(QStringLiteral("DBGrid1"));
    m_sorted = nelvo::MakeSortable(DBGrid1, m_model);
    DBGrid1->setSelectionBehavior(QAbstractItemView::SelectRows);
    DBGrid1->setSelectionMode(QAbstractItemView::SingleSelection);
    DBGrid1->setEditTriggers(QAbstractItemView::NoEditTriggers);
    DBGrid1->setItemDelegate(new WrappedTextDelegate(DBGrid1));
    DBGrid1->verticalHeader()->hide();
    DBGrid1->setMinimumWidth(400);

    pnlshowModal = new QWidget(this);
    pnlshowModal->setObjectName(QStringLiteral("pnlshowModal"));
    auto *bottom = new QHBoxLayout(pnlshowModal);
    bottom->setContentsMargins(0, 0, 0, 0);
    btnSend = new QPushButton(QStringLiteral("插入该发送记录的所有号码"), pnlshowModal);
    btnSend->setObjectName(QStringLiteral("btnSend"));
    btnSend->setAutoDefault(false);
    bottom->addStretch();
    bottom->addWidget(btnSend);

    auto *layout = new QVBoxLayout(this);
    layout->addLayout(filters);
    layout->addWidget(DBGrid1, 1);
    layout->addWidget(pnlshowModal);
    resize(900, 560);

    connect(btnQuery, &QPushButton::clicked, this,
            nelvo::WindowCommand(this, &TfrmSMSHistory::btnQueryClick));
    connect(btnSend, &QPushButton::clicked, this, &QDialog::accept);
    connect(DBGrid1, &QTableView::doubleClicked, this,
            nelvo::WindowCommand(this, &TfrmSMSHistory::DBGrid1DblClick));
    // Enter in the keyword box runs the query rather than closing the picker.
    connect(edtContent, &QLineEdit::returnPressed, this,
            nelvo::WindowCommand(this, &TfrmSMSHistory::btnQueryClick));

    const QDate today = nelvo::now().date();
    datStartTime->setDate(today.addDays(-7));
    datEndTime->setDate(today);
    btnQueryClick();
    nelvo::RememberLayout(this, QStringLiteral("frmSMSHistory"));
}

void TfrmSMSHistory::btnQueryClick()
{
    m_model->clear();
    const SendHistoryFilter filter{datStartTime->date(), datEndTime->date(), edtContent->text()};
    m_model->setQuery(QuerySendHistory(m_data, gParams.LoginID, filter));
    // Read to the end: a statement left unfinished keeps a read lock on the database for as long as the
    // picker lives, and every other writer (a row send's filing, nelvosend) waits on it and fails.
    while (m_model->canFetchMore())
        m_model->fetchMore();
    const char *const titles[] = {"提交时间", "定时时间", "发送内容", "号码文件", "号码个数", "提交状态"};
    for (int c = 0; c < int(std::size(titles)); ++c)
        m_model->setHeaderData(c, Qt::Horizontal, QString::fromUtf8(titles[c]));
    StyleGrid(DBGrid1);
    FitColumns();
    if (m_sorted->rowCount() > 0)
        DBGrid1->selectRow(0);
}

std::optional<TfrmSMSHistory::Record> TfrmSMSHistory::CurrentRecord() const
{
    const QModelIndex current = DBGrid1->currentIndex();
    if (!current.isValid())
        return std::nullopt;
    const QSqlRecord row = m_model->record(m_sorted->sourceRow(current.row()));
    return Record{row.value(ListCount).toDouble(), row.value(SendList).toString()};
}

void TfrmSMSHistory::DBGrid1DblClick()
{
    const std::optional<Record> record = CurrentRecord();
    if (!record)
        return;
    if (record->listCount == 1) {
        // A send to one number keeps the number itself; there is no file to open.
        ShowInfo(QStringLiteral("这次发送只有一个号码：") + record->sendList);
        return;
    }
    const QString file = nelvo::resolvePath(record->sendList);
    if (!nelvo::prompts().openInTextEditor(file))
        ShowWarning(QStringLiteral("无法打开号码文件“%1”！").arg(QDir::toNativeSeparators(file)));
}

int TfrmSMSHistory::Pick()
{
    // Where the user left it, or else in the middle of the screen.
    const QScreen *screen = QGuiApplication::primaryScreen();
    if (screen && !nelvo::HasRememberedGeometry(QStringLiteral("frmSMSHistory"))) {
        QRect frame = geometry();
        frame.moveCenter(screen->availableGeometry().center());
        move(frame.topLeft());
    }
    return exec();
}

void TfrmSMSHistory::FitColumns()
{
    // The message text takes what is left, also after StyleGrid made every column the user's again.
    DBGrid1->horizontalHeader()->setSectionResizeMode(SendText, QHeaderView::Stretch);
    // The widths once: after that they are the user's, kept from one run to the next.
    if (m_fitted)
        return;
    m_fitted = true;
    // Times, file names, counts and the state show whole; the message text takes what is left.
    const QStringList time{QStringLiteral("2026-12-12 23:59:59")};
    const struct
    {
        Column column;
        QStringList samples;
    } fitted[] = {
        {CommitTime, time},
        {ScheTime, time},
        {SendList, {QStringLiteral("20261212235959succ_10.txt")}},
        {ListCount, {QStringLiteral("1000000")}},
        {Success, {QStringLiteral("提交成功")}},
    };
    for (const auto &f : fitted)
        DBGrid1->setColumnWidth(f.column, ColumnWidthFor(DBGrid1, f.column, DBGrid1->font(), f.samples));
}

void TfrmSMSHistory::showEvent(QShowEvent *event)
{
    QDialog::showEvent(event);
    StyleGrid(DBGrid1);
    FitColumns();
}
