#pragma once

#include <QWidget>

class PendingRowsModel;
class QCheckBox;
class QComboBox;
class QDateEdit;
class QLabel;
class QLineEdit;
class QPushButton;
class QTableView;
class TdmData;
class TfrmAddressImport;
class TfrmSMSSending;
class TwebInterFace;

// Page "发Excel短信" of the sending container: a different text to each number. The user exports an
// empty template, fills it, imports it into the pending rows, looks at them and sends them, one request
// a row. The rules live in MessageRows and RowSender; the import runs in the shared import window.
class TfrmExcelSMS : public QWidget
{
    Q_OBJECT
public:
    TfrmExcelSMS(TwebInterFace &web, TdmData &data, QWidget *parent = nullptr);

    // Reads the account's pending rows into the grid again.
    void Reload();

    QPushButton *BitBtn1;
    QPushButton *btnDelete;
    QPushButton *btnClear;
    QLabel *Label1;
    // "模板": empty, column 2 is each row's text; else each row's text is this, its placeholders filled
    // from the columns whose titles name them.
    QLineEdit *edtTemplate;
    QTableView *DBGrid1;
    QCheckBox *chkScheTime;
    QWidget *pnlScheDule;
    QDateEdit *datScheDate;
    QComboBox *cbbHour;
    QComboBox *cbbMin;
    QPushButton *btnQuery;
    TfrmAddressImport *frmAddressImport = nullptr;
    TfrmSMSSending *frmSMSSending = nullptr;

    void BitBtn1Click();
    void btnDeleteClick();
    void btnClearClick();
    void btnQueryClick();

protected:
    void showEvent(QShowEvent *event) override;

private:
    // The rows into the grid; the failure's text, or empty text.
    QString LoadRows();
    QWidget *buildSchedule();
    void setSendingState(bool sending);

    TwebInterFace &m_web;
    TdmData &m_data;
    PendingRowsModel *m_rows;
    bool m_sending = false;
};
