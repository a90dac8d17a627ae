#pragma once

#include "RowSender.h"

#include <QHash>
#include <QList>
#include <QString>
#include <QStringList>

class MessageComposer;
class RecipientListModel;
class TdmData;
class TwebInterFace;

// The compose window's personalised texts: {姓名} {称呼} {公司} {职务} {生日} filled per recipient from the
// address book, or with the fallback words. Each recipient's text goes out as a spreadsheet row does (one
// request per row, filed before its request leaves), so a kill loses nothing and --resume is not needed.

// Whether the text uses any of the address book's placeholders.
bool UsesContactPlaceholders(const QString &text);

// Contacts' placeholder values by number (OptOutList::Normalise form); the first contact of a number wins.
using ContactValues = QHash<QString, QHash<QString, QString>>;
// Raises nelvo::Error when the database refuses.
ContactValues LoadContactValues(TdmData &data);

struct PersonalisedText
{
    QString number;
    QString text;
    bool fellBack = false; // a fallback word stands for a value the address book does not have
};
QList<PersonalisedText> PersonaliseTexts(const QString &text, const QStringList &numbers,
                                         const ContactValues &contacts,
                                         const QHash<QString, QString> &fallbacks);
qsizetype FallbackCount(const QList<PersonalisedText> &texts);

// The preview: the first `count` texts as "number：text".
QStringList PersonalisedPreview(const QList<PersonalisedText> &texts, int count = 5);
// "显示前 N 条（共 M 条）" above the preview.
QString PersonalisedPreviewSummary(qsizetype shown, qsizetype total);

// The confirmation's line about fallbacks: empty when none was used.
QString FallbackText(qsizetype count);

struct PersonalisedSendResult
{
    // A refusal before anything was asked (no numbers, a text too long...), or the list/rows failure.
    SendNotice refusal;
    bool cancelled = false;
    RowSendReport report; // when the rows were sent
    bool sent = false;
};

// Sends the composer's text to the list's numbers, each with its own text: duplicates and opted-out numbers
// taken out, each text checked against one message of its number's carrier, the confirmation asked with
// `options.confirm` (counts, opted-out, fallbacks), then one pending row per recipient sent on the row
// path. The list is emptied once the rows are written.
PersonalisedSendResult SendPersonalised(TwebInterFace &facade, TdmData &data, MessageComposer &composer,
                                        RecipientListModel &list, RowSendOptions options,
                                        const QHash<QString, QString> &fallbacks);

// The message at the end: as a spreadsheet send's, with "表格" meaning the 发Excel短信 window where the
// unsent texts wait, and the opted-out numbers with their file.
RowSendNotice PersonalisedSendNotice(const RowSendReport &report);
