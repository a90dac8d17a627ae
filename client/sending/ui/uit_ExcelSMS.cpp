/*
 * Runs the page where each number gets its own text: it exports a two-column format, imports a
 * filled sheet row by row into the account's pending rows, shows them in a sortable grid, clears
 * them and sends them. The import callback checks each row and can fill a template from the row's
 * titled columns. It stores good rows at once and keeps rows that match recent ones for a single
 * yes/no question once the whole file is read. m_sending is set by setSendingState around a send,
 * and while it is set the import, clear, send and show paths return early. Import, clear and send
 * end by reloading the grid from the database, so the grid shows only what was stored.
 */
#include "uit_ExcelSMS.h"

#include "BatchSender.h"
#include "Clock.h"
#include "DataModule.h"
#include "DbTransaction.h"
#include "ExportQueryCommand.h"
#include "MessageRows.h"
#include "MessageTemplate.h"
#include "NelvoError.h"
#include "PendingRowsModel.h"
#include "Prompts.h"
#include "RememberedLayout.h"
#include "RowSender.h"
#include "ScheduleControls.h"
#include "SendPrompts.h"
#include "SheetImport.h"
#include "SortableGrid.h"
#include "TgParams.h"
#include "WidgetHelpers.h"
#include "WindowCommand.h"
#include "WindowKeys.h"
#include "uit_Import.h"
#include "uit_SMSSending.h"

#include <QApplication>
#include <QCheckBox>
#include <QComboBox>
#include <QDateEdit>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QLabel>
#include <QLineEdit>
#include <QPainter>
#include <QPushButton>
#include <QShowEvent>
#include <QSqlQuery>
#include <QStyledItemDelegate>
#include <QTableView>
#include <QTimer>
#include <QVBoxLayout>

#include <optional>

namespace {

// Cells show their whole text wrapped inside the cell, 4 pixels in from the sides and 2 from the edges.
class WrappedCellDelegate : public QStyledItemDelegate
{
public:
    using QStyledItemDelegate::QStyledItemDelegate;

    // Paints in two passes: the style draws the background, selection and focus with no text, then
    // the cell's text is drawn by hand with word wrap inside a rect inset 4 pixels at the sides
    // and 2 at the top and bottom.
    void paint(QPainter *painter, const QStyleOptionViewItem &option, const QModelIndex &index) const override
    {
        QStyleOptionViewItem background = option;
        initStyleOption(&background, index);
        // Without clearing the text, the style would also paint its own single-line, elided copy
        // under the wrapped one.
        background.text.clear();
        const QWidget *widget = option.widget;
        // An option that carries no widget falls back to the application style.
        QStyle *style = widget ? widget->style() : QApplication::style();
        style->drawControl(QStyle::CE_ItemViewItem, &background, painter, widget);

        // The pen follows the selection, so wrapped text stays readable on the highlight colour.
        const bool selected = option.state & QStyle::State_Selected;
        // save and restore keep the pen change out of whatever the view paints after this cell.
        painter->save();
        painter->setPen(option.palette.color(selected ? QPalette::HighlightedText : QPalette::Text));
        painter->drawText(option.rect.adjusted(4, 2, -4, -2),
                          Qt::AlignLeft | Qt::AlignVCenter | Qt::TextWordWrap, index.data().toString());
        painter->restore();
    }
};

// Returns a button with no parent; it is reparented when a layout holding it is set on the page.
QPushButton *makeButton(const char *name, const QString &caption)
{
    auto *button = new QPushButton(caption);
    button->setObjectName(QString::fromLatin1(name));
    return button;
}

// Columns a template may draw on.
constexpr int kTemplateColumns = 30;

} // namespace

// m_rows is created first and parented to the page, so the grid set up below can be made sortable
// over it. The widgets are built without parents and join the page when the layout is set on this
// at the end.
TfrmExcelSMS::TfrmExcelSMS(TwebInterFace &web, TdmData &data, QWidget *parent)
    : QWidget(parent), m_web(web), m_data(data), m_rows(new PendingRowsModel(this))
{
    setObjectName(QStringLiteral("frmExcelSMS"));

    // The names differ from the captions: btnDelete carries "导入记录" and runs the import handler,
    // and BitBtn1 exports the format.
    BitBtn1 = makeButton("BitBtn1", QStringLiteral("导出格式"));
    btnDelete = makeButton("btnDelete", QStringLiteral("导入记录"));
    btnClear = makeButton("btnClear", QStringLiteral("清空记录"));
    Label1 = new QLabel(
        QStringLiteral("    请您先通过“导出格式”导出Excel文件格式，按照导出格式充实内容后，使用“导入记录”"
                       "导入到系统中。"));
    Label1->setObjectName(QStringLiteral("Label1"));
    Label1->setWordWrap(true);
    auto *top = new QHBoxLayout;
    top->addWidget(BitBtn1);
    top->addWidget(btnDelete);
    top->addWidget(btnClear);
    top->addWidget(Label1, 1);

    edtTemplate = new QLineEdit;
    edtTemplate->setObjectName(QStringLiteral("edtTemplate"));
    edtTemplate->setPlaceholderText(QStringLiteral(
        "留空时第二列是短信内容；填写时如“尊敬的{姓名}，您的积分为{积分}”，第一行的标题是占位符"));
    auto *templateRow = new QHBoxLayout;
    templateRow->addWidget(new QLabel(QStringLiteral("模板：")));
    templateRow->addWidget(edtTemplate, 1);

    DBGrid1 = new QTableView;
    DBGrid1->setObjectName(QStringLiteral("DBGrid1"));
    nelvo::MakeSortable(DBGrid1, m_rows);
    StyleGrid(DBGrid1);
    // The delegate is parented to the grid, so it is destroyed with it.
    DBGrid1->setItemDelegate(new WrappedCellDelegate(DBGrid1));
    DBGrid1->setSelectionBehavior(QAbstractItemView::SelectRows);
    DBGrid1->setEditTriggers(QAbstractItemView::NoEditTriggers);
    // Only the first two columns get starting widths; because the last section stretches, the last
    // column takes whatever width is left.
    DBGrid1->setColumnWidth(0, 150);
    DBGrid1->setColumnWidth(1, 537);
    DBGrid1->horizontalHeader()->setStretchLastSection(true);

    btnQuery = makeButton("btnQuery", QStringLiteral("发送短信"));
    auto *bottom = new QHBoxLayout;
    bottom->addWidget(buildSchedule());
    bottom->addStretch();
    bottom->addWidget(btnQuery);

    auto *layout = new QVBoxLayout(this);
    layout->addLayout(top);
    layout->addLayout(templateRow);
    layout->addWidget(DBGrid1, 1);
    layout->addLayout(bottom);

    connect(BitBtn1, &QPushButton::clicked, this, nelvo::WindowCommand(this, &TfrmExcelSMS::BitBtn1Click));
    connect(btnDelete, &QPushButton::clicked, this,
            nelvo::WindowCommand(this, &TfrmExcelSMS::btnDeleteClick));
    connect(btnClear, &QPushButton::clicked, this, nelvo::WindowCommand(this, &TfrmExcelSMS::btnClearClick));
    connect(btnQuery, &QPushButton::clicked, this, nelvo::WindowCommand(this, &TfrmExcelSMS::btnQueryClick));
    // Ctrl+E triggers BitBtn1, the export-format button.
    nelvo::AddWindowKey(this, QKeySequence(Qt::CTRL | Qt::Key_E), BitBtn1);
    nelvo::RememberLayout(this, QStringLiteral("frmExcelSMS"));
}

// Builds the schedule row: a checkbox plus the date, hour and minute controls in pnlScheDule. The
// three pointers are kept for btnQueryClick to read.
QWidget *TfrmExcelSMS::buildSchedule()
{
    auto *box = new QWidget;
    auto *row = new QHBoxLayout(box);
    row->setContentsMargins(0, 0, 0, 0);
    chkScheTime = new QCheckBox(QStringLiteral("定时发送时间："));
    chkScheTime->setObjectName(QStringLiteral("chkScheTime"));
    pnlScheDule = new QWidget;
    pnlScheDule->setObjectName(QStringLiteral("pnlScheDule"));
    const ScheduleControls schedule = BuildScheduleControls(pnlScheDule);
    datScheDate = schedule.date;
    cbbHour = schedule.hour;
    cbbMin = schedule.minute;
    // The date starts at today's date as nelvo::now gives it.
    datScheDate->setDate(nelvo::now().date());
    row->addWidget(chkScheTime);
    row->addWidget(pnlScheDule);
    // The panel starts disabled. From here on the toggled signal keeps it enabled exactly while
    // the box is checked.
    pnlScheDule->setEnabled(false);
    connect(chkScheTime, &QCheckBox::toggled, pnlScheDule, &QWidget::setEnabled);
    return box;
}

void TfrmExcelSMS::showEvent(QShowEvent *event)
{
    QWidget::showEvent(event);
    // A spontaneous show comes from the window system, for example a restore after minimising, so
    // it does not reload. During a send the rows are left alone, because btnQueryClick reloads
    // once the sender returns.
    if (event->spontaneous() || m_sending)
        return;
    // Brings the schedule panel back in line with the checkbox each time the program shows the
    // page.
    pnlScheDule->setEnabled(chkScheTime->isChecked());
    // Told once the page is up: a message box opened from its show event would run its own event loop in
    // the middle of the showing.
    const QString failure = LoadRows();
    if (!failure.isEmpty())
        QTimer::singleShot(0, this, nelvo::WindowCommand([this, failure] {
                               if (isVisible())
                                   ShowWarning(failure);
                           }));
}

// Unlike the show path, the warning appears at once, because Reload is called from button handlers
// rather than from a show event.
void TfrmExcelSMS::Reload()
{
    const QString failure = LoadRows();
    if (!failure.isEmpty())
        ShowWarning(failure);
}

// On nelvo::Error the grid is emptied, so it never shows rows from an earlier load next to a
// failure message. Success returns an empty string.
QString TfrmExcelSMS::LoadRows()
{
    try {
        m_rows->setRows(LoadPendingRows(m_data, gParams.LoginID));
        return {};
    } catch (const nelvo::Error &error) {
        m_rows->setRows({});
        return error.text();
    }
}

// Exports kMessageTemplateSql over the data module's connection. The success note appears only
// when ExportQueryCommand returns true; a false return shows nothing.
void TfrmExcelSMS::BitBtn1Click()
{
    try {
        QSqlQuery query(m_data.conData());
        // Both columns as text, so that a number typed in keeps its leading zero and its digits.
        if (ExportQueryCommand(kMessageTemplateSql, QStringLiteral("导出格式"), query, QStringLiteral("A:B")))
            ShowInfo(QStringLiteral("已经成功导出！"));
    } catch (const nelvo::Error &error) {
        ShowWarning(error.text());
    }
}

void TfrmExcelSMS::btnDeleteClick()
{
    // No import while a send is running, because the pending rows are being read and updated by
    // it.
    if (m_sending)
        return;
    const QString path = TfrmAddressImport::ChooseFile();
    // An empty path means no file was chosen, so nothing changes and the grid keeps its rows.
    if (path.isEmpty())
        return;
    // The import window is made once, as a child of the page, and reused for every later import.
    if (!frmAddressImport)
        frmAddressImport = new TfrmAddressImport(this);

    // The grid lets go of the rows while they change under it.
    m_rows->setRows({});
    nelvo::SheetImportOptions options;
    const QString templateText = edtTemplate->text().trimmed();
    // A template may use any column the file has titled.
    options.columns = templateText.isEmpty() ? 2 : kTemplateColumns;
    options.askAgainAfterNo = true;
    std::optional<RowTemplate> rowTemplate;
    // The length limits are copied once and used for the check of every row in this import.
    const std::array<int32_t, 4> lengths = gParams.SmsLengths;
    // Rows equal to rows pending or sent lately are held back until the user says they go again: the
    // same file imported twice would otherwise send every row twice.
    QList<int> repeatedRows;
    QList<MessageRowCheck> repeated;
    try {
        // The writer and the matcher live for the whole import. Rows that match recent ones are
        // kept both as row numbers, for the question, and as checks, for a late write.
        PendingRowWriter writer(m_data, gParams.LoginID);
        RecentRowMatcher recent(m_data, gParams.LoginID);
        // Run calls the lambda once per sheet row. The lambda's verdict stores, skips or rejects
        // the row, and a rejection carries its reason text.
        const nelvo::SheetImportResult result =
            frmAddressImport->Run(path, m_data, options, [&](const nelvo::SheetRow &row) {
                // Column 2 is the text unless a template replaces it below.
                QString text = row.cell(2);
                // The template applies only when it is non-empty and the row has something in
                // column 1. A row with a blank column 1 goes straight to CheckMessageRow with
                // column 2's text.
                if (!templateText.isEmpty() && !row.cell(1).trimmed().isEmpty()) {
                    // Prepared lazily from the titles of the first row that needs it; that one
                    // prepared template then serves every later row.
                    if (!rowTemplate)
                        rowTemplate = PrepareRowTemplate(templateText, row.titles);
                    // Unknown placeholders reject every templated row. For example, unknown A and
                    // B join into "{A}、{B}", because the format wraps the joined list in braces
                    // and the separator is "}、{".
                    if (!rowTemplate->unknown.isEmpty())
                        return nelvo::RowVerdict::Rejected(
                            QStringLiteral("第%1行没有导入：模板中的 {%2} 在第一行的标题中找不到")
                                .arg(row.number)
                                .arg(rowTemplate->unknown.join(QStringLiteral("}、{"))));
                    QString lacking;
                    text = FillRowTemplate(*rowTemplate, row.cells, &lacking);
                    // An empty filled text rejects the row, naming in lacking the value it did not
                    // have.
                    if (text.isEmpty())
                        return nelvo::RowVerdict::Rejected(
                            QStringLiteral("第%1行没有“%2”，没有导入！").arg(row.number).arg(lacking));
                }
                // From here on the checked number and text are used, not the raw cells.
                const MessageRowCheck check = CheckMessageRow(row.number, row.cell(1), text, lengths);
                if (check.kind == MessageRowCheck::Kind::Skipped)
                    return nelvo::RowVerdict::Skipped();
                if (check.kind == MessageRowCheck::Kind::Rejected)
                    return nelvo::RowVerdict::Rejected(check.reason);
                // A repeat is not written now. Its row number and check are kept for the question
                // after the import.
                if (recent.Matches(check.number, check.text)) {
                    repeatedRows.append(row.number);
                    repeated.append(check);
                    return nelvo::RowVerdict::Skipped();
                }
                writer.Append(check.number, check.text);
                return nelvo::RowVerdict::Stored();
            });
        // The question comes only when the import neither failed nor was stopped and at least one
        // row was held back. For rows 3 and 7 it lists them and asks about 2 rows; only "Yes"
        // writes them.
        if (!result.failed && !result.stopped && !repeated.isEmpty() &&
            AskYesNo(SheetRowList(repeatedRows) +
                     QStringLiteral("与待发送或%1天内已发送的短信相同（号码和内容都相同），没有导入。"
                                    "是否仍然导入这%2行，再次发送？")
                         .arg(kRecentRowDays)
                         .arg(repeated.size())) == mrYes) {
            // commit is reached only after every held-back row has been appended.
            DbTransaction transaction(m_data);
            for (const MessageRowCheck &check : std::as_const(repeated))
                writer.Append(check.number, check.text);
            transaction.commit();
        }
    } catch (const nelvo::Error &error) {
        // Errors from the writer, the matcher, the import window or the late appends all end here
        // as one warning.
        ShowWarning(error.text());
    }
    // The reload also runs after a failure, which refills the grid that was emptied before the
    // import.
    Reload();
}

void TfrmExcelSMS::btnClearClick()
{
    // Clearing is refused during a send, like importing.
    if (m_sending)
        return;
    // Reloads first, so the count in the question and the ids deleted are the rows in the database
    // now, not a stale grid.
    Reload();
    // Only these ids are passed to DeleteUnsentRows.
    const QList<qint64> shown = m_rows->ids();
    if (shown.isEmpty())
        return;
    if (AskYesNo(QStringLiteral("您确定要清空表格中的%1条短信吗？").arg(shown.size())) != mrYes)
        return;
    try {
        DeleteUnsentRows(m_data, shown);
    } catch (const nelvo::Error &error) {
        ShowWarning(error.text());
    }
    // Reloads after the delete whether it succeeded or failed.
    Reload();
}

void TfrmExcelSMS::setSendingState(bool sending)
{
    m_sending = sending;
    // Import, clear, send and the schedule controls are disabled during a send; BitBtn1 and the
    // template box stay usable.
    for (QWidget *w :
         std::initializer_list<QWidget *>{btnQuery, btnDelete, btnClear, chkScheTime, pnlScheDule})
        w->setEnabled(!sending);
    // When the send ends, the panel comes back only if the checkbox is checked, not merely
    // re-enabled.
    if (!sending)
        pnlScheDule->setEnabled(chkScheTime->isChecked());
}

void TfrmExcelSMS::btnQueryClick()
{
    // Does nothing while a send runs or when the grid has no rows.
    if (m_sending || m_rows->rowCount() == 0)
        return;
    QString scheduleTime;
    // A past time leads to a question. Yes leaves scheduleTime empty, so the rows go out at once;
    // No returns without sending.
    if (chkScheTime->isChecked()) {
        // A time already over would be held by the gateway for nobody, or sent at once unannounced.
        if (!ScheduleIsPast(datScheDate->date(), cbbHour->currentText(), cbbMin->currentText()))
            scheduleTime =
                RowScheduleTimeText(datScheDate->date(), cbbHour->currentText(), cbbMin->currentText());
        else if (!AskSendNowInstead())
            return;
    }
    // The progress window is made once and kept; it is only hidden after a send.
    if (!frmSMSSending)
        frmSMSSending = new TfrmSMSSending(this);

    RowSendOptions options;
    options.account = SignedInAccount();
    options.scheduleTime = scheduleTime;
    // On the call with position 0 the window is titled, offered a stop button and shown. Later
    // calls only update the bar.
    options.progress = [this](const RowSendProgress &progress) {
        SendProgress shown;
        shown.label = QStringLiteral("短信发送进度：");
        shown.position = progress.position;
        shown.maximum = progress.maximum;
        frmSMSSending->ShowProgress(shown);
        if (progress.position == 0) {
            frmSMSSending->setWindowTitle(QStringLiteral("正在发送短信"));
            frmSMSSending->OfferStop();
            frmSMSSending->show();
        }
        // The window repaints and the stop button answers between rows.
        QCoreApplication::processEvents();
    };
    // The sender polls this between rows; the window's stop button sets the flag.
    options.stopRequested = [this] { return frmSMSSending->StopRequested(); };
    // A question counts as agreed only on mrYes.
    options.confirm = [](const QString &question) { return AskYesNo(question) == mrYes; };

    // Set before the sender runs, because processEvents in the progress callback lets clicks reach
    // the page, and m_sending makes its handlers return.
    setSendingState(true);
    RowSender sender(m_web, m_data);
    // SendPending returns only when the send is over.
    const RowSendReport report = sender.SendPending(options);
    frmSMSSending->hide();
    setSendingState(false);
    // Reloads before any notice, so the grid already shows the rows that remain.
    Reload();
    // Refused shows the lock refusal notice. Cancelled says nothing. Nothing warns only when
    // opted-out numbers were the reason. Every other result gets the final notice, which is told
    // whether rows are still pending.
    if (report.result == RowSendReport::Result::Refused) {
        ShowSendNotice(report.lockRefusal);
        return;
    }
    if (report.result == RowSendReport::Result::Cancelled)
        return;
    if (report.result == RowSendReport::Result::Nothing) {
        if (report.optedOut > 0)
            ShowWarning(QStringLiteral("表格中的号码都在退订名单中，没有可发送的短信！\r\n") +
                        OptOutExclusionText(report.optedOut));
        return;
    }
    const RowSendNotice notice = FinalRowSendNotice(report, m_rows->rowCount() > 0);
    if (notice.warning)
        ShowWarning(notice.text);
    else
        ShowInfo(notice.text);
}
