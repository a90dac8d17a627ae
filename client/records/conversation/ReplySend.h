#pragma once

#include "BatchSender.h"

class MessageComposer;
class TdmData;
class TwebInterFace;

// The length rules of a reply as the user left them in the compose window: the signature when it is
// used, the opt-out line when it is added, one message or split into parts (with page numbers).
void ApplyStoredComposeSettings(MessageComposer &composer);

// A reply of 会话: the composer's text to the one number, through the batch sending engine like any send
// of the compose window (opt-out list, length rules, send lock, confirmation, records). The numbers per
// request come from the settings.
SendReport SendReply(TwebInterFace &facade, TdmData &data, MessageComposer &composer, const QString &number,
                     SendOptions options);
