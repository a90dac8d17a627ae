#pragma once

#include "SheetImport.h"

#include <QDialog>
#include <QElapsedTimer>

class QLabel;
class QPlainTextEdit;
class QProgressBar;
class QPushButton;

// The import window "数据导入": progress text and bar, the log of rejected rows, the stop and close
// buttons. It runs a spreadsheet import (SheetImport.h) for any caller; see that header for how a caller
// supplies its own columns. Created once by its owner and reused; it stays open after an import until the
// user closes it, and cannot be closed while one runs.
class TfrmAddressImport : public QDialog, public nelvo::ImportMonitor
{
    Q_OBJECT
public:
    explicit TfrmAddressImport(QWidget *parent = nullptr);

    // The open dialog for a workbook to import; an empty text when cancelled.
    static QString ChooseFile(const QString &title = QStringLiteral("请选择要导入的Excel文件"));

    // Runs the import with this window showing it. A failure outside the rows is shown in a message box
    // naming the file (and in the log when the window was already up).
    nelvo::SheetImportResult Run(const QString &path, TdmData &data, const nelvo::SheetImportOptions &options,
                                 const nelvo::RowHandler &handler);

    bool IsRunning() const { return m_running; }

    QLabel *lblImport;
    QPlainTextEdit *memError;
    QProgressBar *pbImport;
    QPushButton *btnCancel;
    QPushButton *btnClose;

    void btnCancelClick() { m_stopRequested = true; }
    void btnCloseClick();

    // ImportMonitor
    void Started(int total) override;
    void Log(const QString &line) override;
    void Progress(int steps, int readRows, int total) override;
    bool StopRequested() const override { return m_stopRequested; }
    void WithdrawStop() override { m_stopRequested = false; }
    bool ConfirmStop() override;
    void Finished(int total) override;
    void Failed(const QString &message) override;

    void reject() override;

protected:
    void closeEvent(QCloseEvent *event) override;

private:
    void showProgress(int readRows, int total);

    bool m_running = false;
    bool m_stopRequested = false;
    QElapsedTimer m_sinceEvents;
};
