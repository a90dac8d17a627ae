#pragma once

#include "SendAccount.h"
#include "SendNotice.h"

#include <QString>

// The sending windows' side of the engine: they ask its questions and show its notices through the
// prompts, and hand it the signed-in account.

// A warning or an information box; nothing for an empty notice.
void ShowSendNotice(const SendNotice &notice);
// A Yes/No question of the engine (the confirmation, resuming an interrupted send); true for Yes.
bool AskSendQuestion(const QString &question);
// The scheduled time is over already: true sends at once, without a scheduled time.
bool AskSendNowInstead();
// The account of the run state, the one the main window signed in with.
SendAccount SignedInAccount();
