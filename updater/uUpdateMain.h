#pragma once

#include "UpdateFlow.h"

#include <QIcon>
#include <QWidget>

class QLabel;
class QPlainTextEdit;
class QPushButton;
class QStackedWidget;
class QTreeWidget;

// The updater's only window: the steps of the update on the first page, an error text on the second.
class TfrmUpdateMain : public QWidget, private updater::UpdateView
{
    Q_OBJECT
public:
    explicit TfrmUpdateMain(QWidget *parent = nullptr);

    updater::TUpdateFlow &Flow() { return m_flow; }

    QWidget *pnl1;
    QLabel *img1;
    QStackedWidget *pgc1;
    QTreeWidget *lv_files;
    QPlainTextEdit *mmo1;
    QPushButton *btn_next;
    QPushButton *btn_cannel;

    // The row images: in progress, done, failed.
    static QIcon RowIcon(int image);

protected:
    void showEvent(QShowEvent *event) override;
    void closeEvent(QCloseEvent *event) override;

private:
    void btn_nextClick();
    void btn_cannelClick();

    int RowCount() const override;
    int AddRow(const QString &caption, int image) override;
    void SetRowCaption(int row, const QString &caption) override;
    void SetRowImage(int row, int image) override;
    void SetButtons(bool nextEnabled, bool cancelEnabled) override;
    void ShowErrorPage(const QString &text) override;
    void ReportError(const QString &text) override;
    void Finish() override;

    updater::TUpdateFlow m_flow;
    bool m_ending = false;
};
