#pragma once

#include <QDialog>

class QLineEdit;
class QPushButton;

// "按号段生成号码": the start segment, the end segment and optional tail digits of a segment import. It
// closes with OK only on texts that make a sound generation; every other case warns and stays open.
class TfrmCreateNumber : public QDialog
{
    Q_OBJECT
public:
    explicit TfrmCreateNumber(QWidget *parent = nullptr);

    QString StartSegment() const;
    QString EndSegment() const;
    QString Tails() const;

    QLineEdit *edtStart;
    QLineEdit *edtEnd;
    QLineEdit *edtEndOf;
    QPushButton *btnOk;
    QPushButton *btnCancel;

    void btnOkClick();

protected:
    bool eventFilter(QObject *watched, QEvent *event) override;
};
