#pragma once

class QWidget;
class TdmData;
class TwebInterFace;

// After sign-in: sends that an earlier run left interrupted are recorded and, when the user says Yes,
// their rest is sent, with the progress window while it goes out.
void RecoverInterruptedSendsAtStart(QWidget *parent, TwebInterFace &web, TdmData &data);

// Before a new send from the window: a send left interrupted meanwhile (its records failed, or another
// program was killed) is taken up first, the same way.
void RecoverInterruptedSendsBeforeSending(QWidget *parent, TwebInterFace &web, TdmData &data);
