#include "InterruptedSendAtStart.h"

#include "InterruptedSend.h"
#include "uit_SMSSending.h"

#include <QCoreApplication>
#include <QPointer>

void RecoverInterruptedSendsAtStart(QWidget *parent, TwebInterFace &web, TdmData &data)
{
    QPointer<TfrmSMSSending> window;
    SendOptions options;
    options.progress = [&window, parent](const SendProgress &progress) {
        if (progress.stage == SendProgress::Stage::Finished) {
            delete window;
            return;
        }
        if (!window) {
            window = new TfrmSMSSending(parent);
            window->show();
        }
        window->ShowProgress(progress);
        QCoreApplication::processEvents();
    };
    RecoverInterruptedSends(web, data, RecoveryChoice::Ask, options);
    delete window;
}
