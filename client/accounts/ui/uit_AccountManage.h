#pragma once

#include <QWidget>

class QLineEdit;
class QPushButton;
class QStandardItemModel;
class QTableView;
class TdmData;
class TwebInterFace;
namespace nelvo {
class GridSortModel;
}
struct ChargeRecord;

// The account panel: recharge by card, the account password at the service, and the recharges made from
// this client. Shown embedded in the main window.
class TfrmAccountmanage : public QWidget
{
    Q_OBJECT
public:
    TfrmAccountmanage(TwebInterFace &web, TdmData &data, QWidget *parent = nullptr);

    void btnChargeClick();
    void btnChangePwdClick();

    QLineEdit *edtKardNum;
    QLineEdit *edtKardPwd;
    QPushButton *btnCharge;
    QLineEdit *edtOldPwd;
    QLineEdit *edtNewPwd;
    QLineEdit *edtNewPwd2;
    QPushButton *btnChangePwd;
    QTableView *DBGrid1;

protected:
    bool eventFilter(QObject *watched, QEvent *event) override;

private:
    QWidget *buildRecharge();
    QWidget *buildPassword();
    QWidget *buildHistory();
    void loadHistory();
    void appendRow(const ChargeRecord &record);
    void deleteCurrentRow();

    TwebInterFace &m_web;
    TdmData &m_data;
    QStandardItemModel *m_history;
    nelvo::GridSortModel *m_sorted;
};
