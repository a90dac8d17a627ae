/*
 * Connects the sending engine to the prompt boxes: notices become warning or information boxes,
 * questions become Yes/No answers, and the account comes from the global parameters.
 */
#include "SendPrompts.h"

#include "BatchSender.h"
#include "Prompts.h"
#include "TgParams.h"

void ShowSendNotice(const SendNotice &notice)
{
    if (notice.isEmpty())
        return;
    if (notice.warning)
        ShowWarning(notice.text);
    else
        ShowInfo(notice.text);
}

bool AskSendQuestion(const QString &question)
{
    return AskYesNo(question) == mrYes;
}

bool AskSendNowInstead()
{
    return AskSendQuestion(SendNowInsteadQuestion());
}

SendAccount SignedInAccount()
{
    return {gParams.LoginID, gParams.AccountPwd};
}
