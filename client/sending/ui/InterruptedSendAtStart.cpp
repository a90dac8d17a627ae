/*
 * Runs the recovery of interrupted sends with the sending window as its display. The progress
 * callback creates the window on the first report, shows each report in it and deletes it at the
 * Finished stage. The check before a new send starts that recovery only when a send is waiting.
 */
#include "InterruptedSendAtStart.h"

#include "InterruptedSend.h"
#include "NelvoError.h"
#include "SendPrompts.h"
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
        // Handles pending events, so the window repaints between reports.
        QCoreApplication::processEvents();
    };
    options.account = SignedInAccount();
    RecoveryOptions recovery;
    recovery.choice = RecoveryChoice::Ask;
    recovery.ask = AskSendQuestion;
    recovery.tell = ShowSendNotice;
    RecoverInterruptedSends(web, data, recovery, options);
    // Closes a window left open when no Finished report came; deleting a null QPointer does
    // nothing.
    delete window;
}

void RecoverInterruptedSendsBeforeSending(QWidget *parent, TwebInterFace &web, TdmData &data)
{
    bool waiting = false;
    try {
        waiting = InterruptedSend::AnyWaiting();
    } catch (const nelvo::Error &) {
        // The send-list folder is unusable; the send itself says so.
    }
    if (waiting)
        RecoverInterruptedSendsAtStart(parent, web, data);
}
