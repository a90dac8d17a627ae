#pragma once

#include <QDialog>

class QLineEdit;
class QPushButton;
class TdmData;

// Changes the sign-in password of the local user who signed in.
class TfrmChangePwd : public QDialog
{
    Q_OBJECT
public:
    explicit TfrmChangePwd(TdmData &data, QWidget *parent = nullptr);

    void btnOkClick();

    QLineEdit *edtnewpwd;
    QLineEdit *edtnewPwd2;
    QPushButton *btnOk;
    QPushButton *BitBtn2;

private:
    TdmData &m_data;
};
