/*
 * Shows a send's progress in a small tool window kept above the other windows. ShowProgress sets
 * the label and the bar; OfferStop shows a button whose click sets the flag the sender reads
 * through StopRequested.
 */
#include "uit_SMSSending.h"

#include "BatchSender.h"
#include "WindowCommand.h"

#include <QApplication>
#include <QLabel>
#include <QProgressBar>
#include <QPushButton>
#include <QScreen>
#include <QVBoxLayout>

#include <climits>

TfrmSMSSending::TfrmSMSSending(QWidget *parent) : QWidget(parent, Qt::Tool | Qt::WindowStaysOnTopHint)
{
    setObjectName(QStringLiteral("frmSMSSending"));
    setWindowTitle(QStringLiteral("正在发送短信"));
    setFixedSize(360, 90);
    Label1 = new QLabel(QStringLiteral("短信发送进度："), this);
    Label1->setObjectName(QStringLiteral("Label1"));
    proSending = new QProgressBar(this);
    proSending->setObjectName(QStringLiteral("proSending"));
    // A 0..0 range makes the bar a busy indicator until the first ShowProgress.
    proSending->setRange(0, 0);
    btnStop = new QPushButton(QStringLiteral("停止发送"), this);
    btnStop->setObjectName(QStringLiteral("btnStop"));
    btnStop->hide();
    // The button is disabled after one click, so the request cannot be repeated.
    connect(btnStop, &QPushButton::clicked, this, nelvo::WindowCommand([this] {
                m_stopRequested = true;
                btnStop->setEnabled(false);
            }));
    auto *layout = new QVBoxLayout(this);
    layout->addWidget(Label1);
    layout->addWidget(proSending);
    layout->addWidget(btnStop, 0, Qt::AlignRight);
    if (const QScreen *screen = QApplication::primaryScreen())
        move(screen->availableGeometry().center() - rect().center());
}

void TfrmSMSSending::ShowProgress(const SendProgress &progress)
{
    Label1->setText(progress.label);
    // The bar counts numbers; a list of millions with several parts can pass what an int holds.
    const double scale = progress.maximum > INT_MAX ? double(INT_MAX) / double(progress.maximum) : 1.0;
    proSending->setMaximum(int(progress.maximum * scale));
    proSending->setValue(int(progress.position * scale));
}

void TfrmSMSSending::OfferStop()
{
    // The flag is reset, so a stop from an earlier send does not end this one. The window grows by
    // the button's height plus 6 pixels.
    m_stopRequested = false;
    btnStop->setEnabled(true);
    btnStop->show();
    setFixedSize(360, 90 + btnStop->sizeHint().height() + 6);
}
