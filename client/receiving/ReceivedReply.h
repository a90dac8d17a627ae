#pragma once

#include <QList>
#include <QString>
#include <QStringList>
#include <QVariant>

// One incoming message as the gateway lists it.
struct ReceivedMessage
{
    QString sender;
    QString time; // as the service gives it; may be empty
    QString text;
    QString id; // the service's number of the message
};

// What one reply of recvSMS says. Only a reply holding at least one record of six fields carries messages;
// everything else the gateway or the transport can answer ("-11", "-999", "0", the Content-Length texts,
// malformed records) is a failure, never a message.
struct ReceivedReply
{
    enum class Kind
    {
        Nothing,        // empty or "null": no message waiting
        NetworkFailure, // "-77", "-88", "-99": the request did not reach the service
        Failure,        // anything else without a single well-formed record
        Messages,
    };
    Kind kind = Kind::Nothing;
    QList<ReceivedMessage> messages;
    // Records with fewer than six fields, skipped.
    QStringList malformed;
    // Records the reply held, well formed or not: the service hands them out in batches, and a full
    // batch means more may be waiting.
    int recordCount = 0;
};

ReceivedReply ParseReceivedReply(const QString &reply);

// The service's time as the database stores date-times when it reads as one, else the text as given;
// null for an empty time.
QVariant ServiceTimeForDb(const QString &time);

// False for the replies that say at once that nothing came (empty, "null", the network codes): only the
// others need keeping before they are parsed.
bool ReplyMayHoldMessages(const QString &reply);
