#pragma once

#include <QDialog>

#include <optional>

class QDateEdit;
class QLineEdit;
class QPushButton;
class QSqlQueryModel;
class QTableView;
namespace nelvo {
class GridSortModel;
}
class TdmData;

// "发送历史": the account's accepted sends, filtered by dates and a keyword. The compose window keeps one
// and shows it as a modal picker; the filters and the last result survive between uses.
class TfrmSMSHistory : public QDialog
{
    Q_OBJECT
public:
    explicit TfrmSMSHistory(TdmData &data, QWidget *parent = nullptr);

    struct Record
    {
        double listCount = 0;
        QString sendList;
    };
    // The row the user stands on, when there is one.
    std::optional<Record> CurrentRecord() const;

    // Shows the window modally in the middle of the screen; QDialog::Accepted when the user takes a send.
    int Pick();

    QDateEdit *datStartTime;
    QDateEdit *datEndTime;
    QLineEdit *edtContent;
    QPushButton *btnQuery;
    QTableView *DBGrid1;
    QWidget *pnlshowModal;
    QPushButton *btnSend;

    void btnQueryClick();
    void DBGrid1DblClick();

protected:
    void showEvent(QShowEvent *event) override;

private:
    void FitColumns();

    TdmData &m_data;
    QSqlQueryModel *m_model;
    nelvo::GridSortModel *m_sorted;
    bool m_fitted = false;
};
