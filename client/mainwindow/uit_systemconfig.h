#pragma once

#include <QDialog>
#include <QHash>
#include <QStringList>

class QCheckBox;
class QComboBox;
class QGroupBox;
class QLineEdit;
class QPlainTextEdit;
class QPushButton;
class TwebInterFace;

// Automatic receiving, the HTTP proxy and the opt-out words, the settings that change while the client runs.
// It shows what is in force when it opens and changes only what the user changed when it closes.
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
    // The answers that put a sender on the opt-out list, and the line "添加退订提示" appends.
    QGroupBox *grpOptOut;
    QPlainTextEdit *memOptOutWords;
    QLineEdit *edtOptOutLine;
    // The fallback word of each address-book placeholder, by placeholder name.
    QGroupBox *grpFallbacks;
    QHash<QString, QLineEdit *> m_fallbackEdits;
    QPushButton *btnClose;

    void done(int result) override;

protected:
    void showEvent(QShowEvent *event) override;

private:
    void closeProxy();
    void closeOptOut();
    void closeFallbacks();

    TwebInterFace &m_web;
    int m_shownInterval = 0;
    QStringList m_shownWords;
    QString m_shownLine;
    QHash<QString, QString> m_shownFallbacks;
};
