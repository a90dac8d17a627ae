/*
 * Loads the SMS section of the config ini into a MessageComposer, and sends a reply to one number
 * through BatchSender with a single-entry recipient list.
 */
#include "ReplySend.h"

#include "IniFile.h"
#include "MessageComposer.h"
#include "OptOutWords.h"
#include "RecipientListModel.h"
#include "TgParams.h"

void ApplyStoredComposeSettings(MessageComposer &composer)
{
    const QString config = ConfigIniPath();
    composer.setSignature(IniReadStr(config, QStringLiteral("SMS"), QStringLiteral("SMSSIGN")));
    composer.setUseSign(
        IniReadFlag(config, QStringLiteral("SMS"), QStringLiteral("UseSMSSIGN")).value_or(false));
    composer.setOptOutLine(StoredOptOutLine());
    composer.setAddOptOutLine(StoredAddOptOutLine());
    // Settings missing or unreadable mean the safe mode: one message, no page numbers.
    const bool multi =
        !IniReadFlag(config, QStringLiteral("SMS"), QStringLiteral("LimitSingle")).value_or(true);
    composer.setMultiMode(multi);
    composer.setPageNumbers(
        multi && IniReadFlag(config, QStringLiteral("SMS"), QStringLiteral("UsePage")).value_or(false));
}

SendReport SendReply(TwebInterFace &facade, TdmData &data, MessageComposer &composer, const QString &number,
                     SendOptions options)
{
    // The recipient list is built on the composer and holds only the one number.
    RecipientListModel list(composer);
    list.AddMobile(number);
    // Whatever eashSendCount the caller set is replaced by the value from the ini.
    options.eashSendCount =
        IniReadInt(ConfigIniPath(), QStringLiteral("SMS"), QStringLiteral("EashSendCount"));
    return BatchSender(facade, data).Send(composer, list, options);
}
