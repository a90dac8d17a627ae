/*
 * Builds the account panel as recharge and password forms side by side above a grid of past
 * recharges. The rows live in m_history, and the grid shows them through the sort model m_sorted,
 * so a row the user picks must be mapped back to its model row before use. Each row's first item
 * carries the chargeHis key under kIdRole, which is what deleting uses. Recharging talks to the
 * service first and stores a local record only once the service has accepted. Changing the
 * password updates the service, then the running parameters, then config.ini.
 */
#include "uit_AccountManage.h"

#include "AccountRecords.h"
#include "ApplicationTitle.h"
#include "Clock.h"
#include "DataModule.h"
#include "GridOrder.h"
#include "NelvoError.h"
#include "Prompts.h"
#include "RememberedLayout.h"
#include "SortableGrid.h"
#include "TgParams.h"
#include "WidgetHelpers.h"
#include "WindowCommand.h"
#include "WindowKeys.h"
#include "webService.h"

#include <QApplication>
#include <QFormLayout>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QStandardItemModel>
#include <QTableView>
#include <QVBoxLayout>

namespace {

// Role under which each row's first item keeps the database key of its recharge.
constexpr int kIdRole = Qt::UserRole + 1;
// Checked before asking the service, so a new password of 7 characters never leaves the panel.
constexpr int kShortestAccountPassword = 8;

QLineEdit *masked(const char *name, QWidget *parent)
{
    auto *edit = new QLineEdit(parent);
    edit->setObjectName(QString::fromLatin1(name));
    edit->setEchoMode(QLineEdit::Password);
    return edit;
}

void showDatabaseError(const nelvo::Error &error)
{
    nelvo::prompts().message(nelvo::applicationTitle(), error.text(), nelvo::Prompts::Icon::Error);
}

} // namespace

// The history section must be built before loadHistory fills it, and RememberLayout comes last so
// the widgets it restores already exist.
TfrmAccountmanage::TfrmAccountmanage(TwebInterFace &web, TdmData &data, QWidget *parent)
    : QWidget(parent), m_web(web), m_data(data)
{
    setObjectName(QStringLiteral("frmAccountmanage"));
    auto *layout = new QVBoxLayout(this);
    auto *forms = new QHBoxLayout;
    forms->addWidget(buildRecharge());
    forms->addWidget(buildPassword());
    forms->addStretch();
    layout->addLayout(forms);
    layout->addWidget(buildHistory(), 1);
    loadHistory();
    nelvo::RememberLayout(this, QStringLiteral("frmAccountmanage"));
}

QWidget *TfrmAccountmanage::buildRecharge()
{
    auto *section = new QWidget(this);
    auto *layout = new QVBoxLayout(section);
    layout->addWidget(SectionBand(QStringLiteral("帐户充值"), section));
    auto *form = new QFormLayout;
    edtKardNum = new QLineEdit(section);
    edtKardNum->setObjectName(QStringLiteral("edtKardNum"));
    edtKardPwd = masked("edtKardPwd", section);
    form->addRow(QStringLiteral("充值卡号："), edtKardNum);
    form->addRow(QStringLiteral("充值密码："), edtKardPwd);
    layout->addLayout(form);
    btnCharge = new QPushButton(QStringLiteral("充值"), section);
    btnCharge->setObjectName(QStringLiteral("btnCharge"));
    layout->addWidget(btnCharge, 0, Qt::AlignRight);
    layout->addStretch();
    // The click runs through WindowCommand rather than calling the method directly.
    connect(btnCharge, &QPushButton::clicked, this,
            nelvo::WindowCommand(this, &TfrmAccountmanage::btnChargeClick));
    return section;
}

QWidget *TfrmAccountmanage::buildPassword()
{
    auto *section = new QWidget(this);
    auto *layout = new QVBoxLayout(section);
    layout->addWidget(SectionBand(QStringLiteral("修改密码"), section));
    auto *form = new QFormLayout;
    edtOldPwd = masked("edtOldPwd", section);
    edtNewPwd = masked("edtNewPwd", section);
    edtNewPwd2 = masked("edtNewPwd2", section);
    form->addRow(QStringLiteral("原密码："), edtOldPwd);
    form->addRow(QStringLiteral("新密码："), edtNewPwd);
    form->addRow(QStringLiteral("确认新密码："), edtNewPwd2);
    layout->addLayout(form);
    btnChangePwd = new QPushButton(QStringLiteral("修改密码"), section);
    btnChangePwd->setObjectName(QStringLiteral("btnChangePwd"));
    layout->addWidget(btnChangePwd, 0, Qt::AlignRight);
    layout->addStretch();
    connect(btnChangePwd, &QPushButton::clicked, this,
            nelvo::WindowCommand(this, &TfrmAccountmanage::btnChangePwdClick));
    return section;
}

QWidget *TfrmAccountmanage::buildHistory()
{
    auto *section = new QWidget(this);
    auto *layout = new QVBoxLayout(section);
    layout->addWidget(SectionBand(QStringLiteral("充值历史"), section));
    // Starts with no rows and three columns: time, card number and balance.
    m_history = new QStandardItemModel(0, 3, this);
    m_history->setHorizontalHeaderLabels(
        {QStringLiteral("时间"), QStringLiteral("充值卡号"), QStringLiteral("余额")});
    DBGrid1 = new QTableView(section);
    DBGrid1->setObjectName(QStringLiteral("DBGrid1"));
    // The grid displays the sort model returned here, not m_history itself.
    m_sorted = nelvo::MakeSortable(DBGrid1, m_history);
    // A record of what happened: nothing to edit in place; a row may only go as a whole.
    DBGrid1->setEditTriggers(QAbstractItemView::NoEditTriggers);
    DBGrid1->setSelectionBehavior(QAbstractItemView::SelectRows);
    DBGrid1->setSelectionMode(QAbstractItemView::SingleSelection);
    DBGrid1->verticalHeader()->hide();
    DBGrid1->setColumnWidth(0, 174);
    DBGrid1->setColumnWidth(1, 123);
    DBGrid1->setColumnWidth(2, 99);
    // The filter lets the panel catch Ctrl+Delete on the grid, handled in eventFilter.
    DBGrid1->installEventFilter(this);
    nelvo::AddDeleteKey(DBGrid1, [this] { nelvo::RunShowingErrors([this] { deleteCurrentRow(); }); });
    layout->addWidget(DBGrid1, 1);
    return section;
}

void TfrmAccountmanage::loadHistory()
{
    try {
        // Rows are appended without clearing first, which is why this runs only once, from the
        // constructor; if reading fails partway, the rows already added stay.
        for (const ChargeRecord &record : ChargeHistory(m_data, gParams.LoginID))
            appendRow(record);
    } catch (const nelvo::Error &error) {
        showDatabaseError(error);
    }
}

void TfrmAccountmanage::appendRow(const ChargeRecord &record)
{
    // The time is shown in the same text form it is stored in.
    QList<QStandardItem *> row{new QStandardItem(DbDateTime(record.chargeTime)),
                               new QStandardItem(record.cardNumber),
                               new QStandardItem(TwebInterFace::FormatBalance(record.balance))};
    for (QStandardItem *item : row)
        item->setEditable(false);
    // The key goes on the first item only, and deleteCurrentRow reads it from column 0.
    row.first()->setData(record.id, kIdRole);
    // The balance column shows text ("未知" when it could not be asked) but sorts by the amount.
    if (record.balance)
        row.last()->setData(*record.balance, nelvo::SortValueRole);
    m_history->appendRow(row);
}

void TfrmAccountmanage::btnChargeClick()
{
    const QString cardNumber = edtKardNum->text().trimmed();
    const QString cardPassword = edtKardPwd->text().trimmed();
    if (cardNumber.isEmpty()) {
        ShowWarning(QStringLiteral("您没有输入充值卡号！"));
        return;
    }
    if (cardPassword.isEmpty()) {
        ShowWarning(QStringLiteral("您没有输入充值卡密码！"));
        return;
    }
    // The service is asked with the login id and the account password held for this run.
    if (!m_web.ChargeByCard({gParams.LoginID, gParams.AccountPwd}, cardNumber, cardPassword).accepted()) {
        ShowWarning(QStringLiteral("充值失败，原因为：卡号或密码错误。"));
        return;
    }
    // A used card cannot be charged again; its number and password are not left on the screen.
    edtKardNum->clear();
    edtKardPwd->clear();
    ShowInfo(QStringLiteral("充值成功"));
    // The balance is asked only after the charge succeeded, and it may be empty when that request
    // fails.
    const std::optional<double> balance = m_web.QueryBalance({gParams.LoginID, gParams.AccountPwd}).balance;
    try {
        // If storing fails, the charge still stands at the service; only the local record is
        // missing.
        appendRow(RecordCharge(m_data, gParams.LoginID, cardNumber, balance, nelvo::now()));
        DBGrid1->scrollToBottom();
    } catch (const nelvo::Error &error) {
        showDatabaseError(error);
    }
}

void TfrmAccountmanage::btnChangePwdClick()
{
    if (edtOldPwd->text().isEmpty()) {
        ShowWarning(QStringLiteral("您没有输入旧密码！"));
        return;
    }
    // With both new fields empty, this test passes and the empty check below gives the warning.
    if (edtNewPwd->text() != edtNewPwd2->text()) {
        ShowWarning(QStringLiteral("两次输入的新密码不一致！"));
        return;
    }
    // An empty password would lock the account out of every later request.
    if (edtNewPwd->text().isEmpty()) {
        ShowWarning(QStringLiteral("您没有输入新密码！"));
        return;
    }
    // The service refuses shorter passwords; saying so here spares a request and names the rule.
    if (edtNewPwd->text().size() < kShortestAccountPassword) {
        ShowWarning(QStringLiteral("新密码长度不够（8位英文）"));
        return;
    }
    // The service checks the old password as typed, not the one held in gParams.
    if (!m_web.ChangePassword({gParams.LoginID, edtOldPwd->text()}, edtNewPwd->text()).accepted()) {
        ShowWarning(QStringLiteral("密码修改失败，原因为：账户或密码错误"));
        return;
    }
    // The service knows only the new password now: the run uses it even when it cannot be kept.
    gParams.AccountPwd = edtNewPwd->text();
    try {
        KeepAccountPassword(edtNewPwd->text());
    } catch (const nelvo::Error &error) {
        ShowWarning(
            QStringLiteral("密码已在服务器修改，但无法保存到配置文件，下次启动前请在配置文件中改正：") +
            error.text());
        // Returning here skips the success message, since the warning has already said the server
        // side succeeded.
        return;
    }
    ShowInfo(QStringLiteral("密码修改成功"));
}

void TfrmAccountmanage::deleteCurrentRow()
{
    const QModelIndex current = DBGrid1->currentIndex();
    // With no current row there is nothing to delete, and no question is asked.
    if (!current.isValid())
        return;
    if (AskYesNo(QStringLiteral("确定删除这条记录吗？")) != mrYes)
        return;
    // The view row is mapped to the model row; in a sorted grid, using the view row directly would
    // delete a different recharge.
    const int row = m_sorted->sourceRow(current.row());
    try {
        // The row leaves the grid only if the database delete did not raise, so grid and table
        // stay alike.
        DeleteChargeRecord(m_data, m_history->item(row, 0)->data(kIdRole).toLongLong());
        m_history->removeRow(row);
    } catch (const nelvo::Error &error) {
        showDatabaseError(error);
    }
}

bool TfrmAccountmanage::eventFilter(QObject *watched, QEvent *event)
{
    if (watched == DBGrid1 && event->type() == QEvent::KeyPress) {
        const auto *key = static_cast<QKeyEvent *>(event);
        // The test is for exactly Ctrl, so Ctrl+Shift+Delete or a plain Delete does not reach this
        // branch.
        if (key->key() == Qt::Key_Delete && key->modifiers() == Qt::ControlModifier) {
            nelvo::RunShowingErrors([this] { deleteCurrentRow(); });
            // Returning true consumes the key so the grid does not also act on it.
            return true;
        }
    }
    return QWidget::eventFilter(watched, event);
}
