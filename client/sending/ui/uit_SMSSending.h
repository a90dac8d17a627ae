#pragma once

#include <QWidget>

class QLabel;
class QProgressBar;
class QPushButton;
struct SendProgress;

// The small window that follows a send: on top of the others, not modal.
class TfrmSMSSending : public QWidget
{
    Q_OBJECT
public:
    explicit TfrmSMSSending(QWidget *parent = nullptr);
    void ShowProgress(const SendProgress &progress);
    // Offers "停止发送" for a send that can end between requests; hidden otherwise.
    void OfferStop();
    bool StopRequested() const { return m_stopRequested; }

    QLabel *Label1;
    QProgressBar *proSending;
    QPushButton *btnStop;

private:
    bool m_stopRequested = false;
};
