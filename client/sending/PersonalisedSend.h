#pragma once

#include "BatchSender.h"
#include "MessageTemplate.h"

#include <QHash>
#include <QList>
#include <QString>
#include <QStringList>

class MessageComposer;
class NumberStore;
class RecipientListModel;
class TdmData;
class TwebInterFace;

// Personalised texts of the compose window and of nelvosend --text: {姓名} {称呼} {公司} {职务} {生日}
// filled per recipient from the address book, or with the fallback words. Recipients whose texts come
// out equal go together, in requests of up to EashSendCount numbers; each distinct text is a part of
// the send (several in multi mode), with its own numbers, through the same journal as every send.

// Whether the text uses any of the address book's placeholders.
bool UsesContactPlaceholders(const QString &text);

// A contact's placeholder values in the order of ContactPlaceholders(): a list, as an address book of
// 100,000 contacts is held whole, and a hash each would cost hundreds of megabytes.
using PlaceholderFields = QStringList;
PlaceholderFields PlaceholderFieldsOf(const QHash<QString, QString> &values);
// Contacts' placeholder values by number (OptOutList::Normalise form); the first contact of a number wins.
using ContactValues = QHash<QString, PlaceholderFields>;
// Only the contacts of `recipients` when given. Raises nelvo::Error when the database refuses.
ContactValues LoadContactValues(TdmData &data, const NumberStore *recipients = nullptr);

// The text as it goes out to one number: `content` (the message box) filled, then the opt-out line and
// the signature as `composer` adds them.
struct PersonalisedText
{
    QString number;
    QString text;
    bool fellBack = false; // a fallback word stands for a value the address book does not have
};
QList<PersonalisedText> PersonaliseTexts(const MessageComposer &composer, const QStringList &numbers,
                                         const ContactValues &contacts,
                                         const QHash<QString, QString> &fallbacks);

// The message box's content filled per number and grouped by the result, in order of each text's first
// number; `fellBack` of the grouper counts the numbers that used a fallback.
struct PersonalisedGroups
{
    QList<TextGroup> groups; // text: the filled content, before the opt-out line and the signature
    qsizetype fellBack = 0;
};
PersonalisedGroups GroupPersonalised(const QString &content, const NumberStore &numbers,
                                     const ContactValues &contacts, const QHash<QString, QString> &fallbacks);

// The preview: the first `count` texts as "number：text".
QStringList PersonalisedPreview(const QList<PersonalisedText> &texts, int count = 5);
// "显示前 N 条（共 M 条）" above the preview.
QString PersonalisedPreviewSummary(qsizetype shown, qsizetype total);

// The confirmation's line about fallbacks: empty when none was used.
QString FallbackText(qsizetype count);
// The confirmation's line about the requests: "共 T 种内容，需发送请求 R 次，约 N 分钟".
QString PersonalisedRequestsText(qsizetype texts, qsizetype requests);

// Sends the composer's content to the list's numbers, each with its own text: duplicates and opted-out
// numbers taken out, each distinct text checked on its own (single mode: too long for a number's
// carrier is refused naming the numbers; multi mode: split on its own), the confirmation asked with
// `options.confirm` (counts, opted-out, fallbacks, requests and their time), then every text to its
// numbers in batches of `options.eashSendCount`. The list is emptied once the journal holds the send: a
// kill from there on is taken up as any interrupted send.
SendReport SendPersonalised(TwebInterFace &facade, TdmData &data, MessageComposer &composer,
                            RecipientListModel &list, const SendOptions &options,
                            const QHash<QString, QString> &fallbacks);
