#pragma once

#include "account.h"

#include <QByteArray>
#include <QJsonObject>
#include <QMap>
#include <QStringList>

// How recvSMS hands out the queued incoming messages, and replies queued word for word to play what a
// real gateway may answer (codes, malformed records).
struct IncomingPlan
{
    int batch = 0;          // messages per answer; 0 hands out all
    QStringList rawReplies; // answered first, one per recvSMS, URL-encoded as the gateway sends them
};

// The value of recvSMS's result element: the next raw reply, else the next batch of queued messages as
// records "id|from|to|channel|time|text" joined by "#####", URL-encoded GBK; empty when none wait.
QByteArray takeIncoming(Account &account, IncomingPlan &plan);

// /control/incoming-raw?reply=TEXT and /control/incoming-batch?size=N.
QJsonObject incomingControl(Account &account, IncomingPlan &plan, const QByteArray &name,
                            const QMap<QByteArray, QByteArray> &query);
