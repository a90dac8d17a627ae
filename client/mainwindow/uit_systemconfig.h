#pragma once

#include <QDialog>

class QCheckBox;
class QComboBox;
class QGroupBox;
class QLineEdit;
class QPushButton;
class TwebInterFace;

// Automatic receiving and the HTTP proxy, the two settings that change while the client runs. It shows
// what is in force when it opens and changes only what the user changed when it closes.
class TfrmSystemConfig : public QDialog
{
    Q_OBJECT
public:
    explicit TfrmSystemConfig(TwebInterFace &web, QWidget *parent = nullptr);

    // The intervals offered, in seconds.
    static const QList<int> &Intervals();

    void FormShow();
    void FormClose();

    QCheckBox *chkAutoRec;
    QComboBox *cbbAutoRec;
    QCheckBox *chkProxy;
    QGroupBox *grpProxy;
    QLineEdit *edtProxyIP;
    QLineEdit *edtPort;
    QLineEdit *edtUsername;
    QLineEdit *edtProxyPwd;
    QPushButton *btnClose;

    void done(int result) override;

protected:
    void showEvent(QShowEvent *event) override;

private:
    void closeProxy();

    TwebInterFace &m_web;
    int m_shownInterval = 0;
};
