#pragma once

#include <QList>
#include <QString>
#include <QStringList>

class TdmData;

// What became of a message of a conversation: received from the number, or sent to it with the outcome
// its row records (sendstatus 1 accepted, 0 failed or not sent, 2 outcome unknown).
enum class MessageOutcome
{
    Received,
    Accepted,
    Failed,
    Unknown
};

// "已提交", "失败", "结果未知"; empty for a received message.
QString OutcomeText(MessageOutcome outcome);

struct ConversationEntry
{
    qint64 id = 0; // 编号 of the row
    MessageOutcome outcome = MessageOutcome::Received;
    QString time; // yyyy-MM-dd hh:mm:ss as stored; empty when the row has none
    QString text;
    int folderId = 0;
    bool groupSend = false; // one of the numbers of a multi-number send

    bool received() const { return outcome == MessageOutcome::Received; }
};

struct ConversationData
{
    QString number;
    QString contactName;              // the first contact with the number; empty for none
    QList<ConversationEntry> entries; // oldest first
    // More messages than MaxMessages: the earliest are not listed.
    bool earlierLeftOut = false;
    // Multi-number sends older than the newest MaxGroupSends, whose number files were not read.
    bool olderGroupSendsNotSearched = false;
};

// Everything one account exchanged with one number, in time order: the rows filed under the number
// (received from it, sent to it alone), and the multi-number sends whose number file lists it. A
// multi-number send is filed under its number file, not its numbers, so the newest MaxGroupSends of them
// are read (SendListIndex keeps what it read) and the older ones are left out. Rows waiting in the
// spreadsheet window (folder 4) have not been sent and are not part of it. Raises nelvo::Error when the
// database refuses a statement.
class Conversation
{
public:
    static constexpr int MaxMessages = 1000;
    static constexpr int MaxGroupSends = 300;

    static ConversationData Read(TdmData &data, const QString &loginId, const QString &number);

    // The forms the number may be stored in: as kept (OptOutList::Normalise), with the country code
    // before it, and as given.
    static QStringList StoredForms(const QString &number);
};
