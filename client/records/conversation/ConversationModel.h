#pragma once

#include "Conversation.h"

#include <QAbstractListModel>

class TdmData;

// A conversation as a list, oldest first, for the chat view: the message text as its display, the rest
// under roles of its own.
class ConversationModel : public QAbstractListModel
{
    Q_OBJECT
public:
    enum Role
    {
        TimeRole = Qt::UserRole + 1,
        OutcomeRole,  // MessageOutcome as int
        ReceivedRole, // bool
        StatusRole, // "已提交", "失败", "结果未知", or empty; "群发" is added for a multi-number send
    };

    ConversationModel(TdmData &data, QString loginId, QString number, QObject *parent = nullptr);

    // Reads the conversation again (after a reply, after receiving). Raises nelvo::Error.
    void Refresh();
    const ConversationData &Data() const { return m_conversation; }
    const QString &Number() const { return m_number; }

    int rowCount(const QModelIndex &parent = QModelIndex()) const override;
    QVariant data(const QModelIndex &index, int role = Qt::DisplayRole) const override;

private:
    TdmData &m_data;
    QString m_loginId;
    QString m_number;
    ConversationData m_conversation;
};
