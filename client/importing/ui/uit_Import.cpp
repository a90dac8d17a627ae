/*
 * Shows a spreadsheet import in a modal window and acts as its ImportMonitor. Run clears the stop
 * request, disables the close button and hands itself to RunSheetImport, which then calls Started,
 * Progress, Log and Finished or Failed as rows are read. StopRequested, WithdrawStop and
 * ConfirmStop let the import ask whether the stop button was pressed and whether the user means
 * it. m_running is set around RunSheetImport and cleared by Failed; while it is set, the close
 * button, Escape and the window's close box are all refused. Pending events are handled in Started
 * and at most every EventIntervalMs in Progress.
 */
#include "uit_Import.h"

#include "ApplicationTitle.h"
#include "Prompts.h"
#include "WindowCommand.h"

#include <QApplication>
#include <QCloseEvent>
#include <QHBoxLayout>
#include <QLabel>
#include <QPlainTextEdit>
#include <QProgressBar>
#include <QPushButton>
#include <QScrollBar>
#include <QVBoxLayout>

namespace {
// Pending events (the stop button, repaints) are let through at most this often; letting them through at
// every tenth row of a large file would cost more than the import itself.
constexpr int EventIntervalMs = 40;
} // namespace

TfrmAddressImport::TfrmAddressImport(QWidget *parent) : QDialog(parent)
{
    setObjectName(QStringLiteral("frmAddressImport"));
    setWindowTitle(QStringLiteral("数据导入"));
    setWindowFlags(windowFlags() | Qt::WindowStaysOnTopHint);
    setWindowFlag(Qt::WindowContextHelpButtonHint, false);
    // While rows are read the rest of the program must not change what is being imported into.
    setWindowModality(Qt::ApplicationModal);
    resize(460, 340);

    lblImport = new QLabel(QStringLiteral("导入进度："), this);
    lblImport->setObjectName(QStringLiteral("lblImport"));
    auto *outputLabel = new QLabel(QStringLiteral("过程输出："), this);
    memError = new QPlainTextEdit(this);
    memError->setObjectName(QStringLiteral("memError"));
    memError->setReadOnly(true);
    memError->setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOn);
    pbImport = new QProgressBar(this);
    pbImport->setObjectName(QStringLiteral("pbImport"));
    pbImport->setTextVisible(false);
    btnCancel = new QPushButton(QStringLiteral("终止导入"), this);
    btnCancel->setObjectName(QStringLiteral("btnCancel"));
    btnClose = new QPushButton(QStringLiteral("关闭"), this);
    btnClose->setObjectName(QStringLiteral("btnClose"));
    // Neither button becomes the default, so pressing Enter in the dialog clicks neither stop nor
    // close.
    btnCancel->setAutoDefault(false);
    btnClose->setAutoDefault(false);

    auto *buttons = new QHBoxLayout;
    buttons->addStretch();
    buttons->addWidget(btnCancel);
    buttons->addWidget(btnClose);
    auto *layout = new QVBoxLayout(this);
    layout->addWidget(lblImport);
    layout->addWidget(outputLabel);
    layout->addWidget(memError, 1);
    layout->addWidget(pbImport);
    layout->addLayout(buttons);

    // Stop only raises m_stopRequested; the import sees it through StopRequested and can ask
    // ConfirmStop and WithdrawStop.
    connect(btnCancel, &QPushButton::clicked, this,
            nelvo::WindowCommand(this, &TfrmAddressImport::btnCancelClick));
    connect(btnClose, &QPushButton::clicked, this,
            nelvo::WindowCommand(this, &TfrmAddressImport::btnCloseClick));
}

// Static, so a caller can pick the file before the window is shown; an empty result means the user
// cancelled.
QString TfrmAddressImport::ChooseFile(const QString &title)
{
    return nelvo::prompts().openFileName(
        title, {QStringLiteral("Excel 文件 (*.xls *.xlsx *.ods *.csv)"), QStringLiteral("所有文件 (*)")});
}

nelvo::SheetImportResult TfrmAddressImport::Run(const QString &path, TdmData &data,
                                                const nelvo::SheetImportOptions &options,
                                                const nelvo::RowHandler &handler)
{
    // Reset before each run, so a stop pressed after the last import ended does not end this one
    // at once.
    m_stopRequested = false;
    m_running = true;
    btnClose->setEnabled(false);
    btnCancel->setEnabled(true);
    // Range 0..1 with value 0 shows an empty bar until Started supplies the row count; a 0..0
    // range would show a busy bar.
    pbImport->setRange(0, 1);
    pbImport->setValue(0);
    nelvo::SheetImportResult result;
    try {
        result = nelvo::RunSheetImport(path, data, *this, options, handler);
    } catch (...) {
        // The window is made closable again before the exception goes on to the caller.
        m_running = false;
        btnClose->setEnabled(true);
        throw;
    }
    m_running = false;
    btnCancel->setEnabled(false);
    btnClose->setEnabled(true);
    return result;
}

void TfrmAddressImport::Started(int total)
{
    lblImport->setText(QStringLiteral("导入进度：0/%1").arg(total));
    // qMax keeps the range at least 0..1: a total of 0 would give 0..0, which QProgressBar draws
    // as a busy bar rather than progress.
    pbImport->setRange(0, qMax(total, 1));
    pbImport->setValue(0);
    // The window is reused, so the previous run's log is cleared here.
    memError->clear();
    if (!isVisible())
        show();
    raise();
    // The timer starts here, so the first Progress call handles events only once 40 ms have
    // passed.
    m_sinceEvents.start();
    // Paints the cleared window before the first row is read.
    QApplication::processEvents();
}

void TfrmAddressImport::Log(const QString &line)
{
    memError->appendPlainText(line);
}

void TfrmAddressImport::showProgress(int readRows, int total)
{
    lblImport->setText(QStringLiteral("导入进度：%1/%2").arg(readRows).arg(total));
}

void TfrmAddressImport::Progress(int steps, int readRows, int total)
{
    showProgress(readRows, total);
    pbImport->setValue(steps);
    // With a row every fraction of a millisecond, e.g. 10,000 rows over 2 s, events are handled
    // about 2000 / 40 = 50 times instead of 10,000.
    if (m_sinceEvents.elapsed() >= EventIntervalMs) {
        QApplication::processEvents();
        m_sinceEvents.start();
    }
}

void TfrmAddressImport::Finished(int total)
{
    // Fills the bar to its maximum, which is 1 when total was 0, and shows total/total as the
    // text.
    pbImport->setValue(pbImport->maximum());
    showProgress(total, total);
}

void TfrmAddressImport::Failed(const QString &message)
{
    // m_running is cleared here, so the window can be closed while the message box is up and
    // before Run returns.
    m_running = false;
    btnCancel->setEnabled(false);
    btnClose->setEnabled(true);
    // While the window is hidden, as when a failure comes before the first Started, the message
    // box alone reports the failure.
    if (isVisible())
        Log(message);
    nelvo::prompts().message(nelvo::applicationTitle(), message, nelvo::Prompts::Icon::Error);
}

void TfrmAddressImport::btnCloseClick()
{
    if (!m_running)
        hide();
}

void TfrmAddressImport::reject()
{
    // Escape ends up here; refusing it while an import runs keeps the window up.
    if (!m_running)
        QDialog::reject();
}

void TfrmAddressImport::closeEvent(QCloseEvent *event)
{
    if (m_running)
        event->ignore();
    else
        QDialog::closeEvent(event);
}

bool TfrmAddressImport::ConfirmStop()
{
    // True only when the user answers Yes.
    return AskYesNo(QStringLiteral("您真的终止当前导入进程吗？")) == mrYes;
}
