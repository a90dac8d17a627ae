#pragma once

#include "SmsReceiver.h"

#include <QList>
#include <QString>

class TdmData;

// What the desktop is told when automatic receiving files messages: how many came, who sent the first
// (the address book's name when the number is in it) and how its text begins.
struct NewMessagesNotice
{
    QString title;
    QString body;
    QList<qint64> ids; // the messages, to open the inbox on them

    bool isEmpty() const { return ids.isEmpty(); }
};

// Characters of the first message shown before it is cut off.
constexpr int NoticeTextLength = 40;

NewMessagesNotice NoticeFor(const QList<FiledMessage> &filed, TdmData &data);
