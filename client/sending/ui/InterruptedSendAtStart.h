#pragma once

class QWidget;
class TdmData;
class TwebInterFace;

// After sign-in: sends that an earlier run left interrupted are recorded and, when the user says Yes,
// their rest is sent, with the progress window while it goes out.
void RecoverInterruptedSendsAtStart(QWidget *parent, TwebInterFace &web, TdmData &data);
