/*
 * Presents one Conversation::Read result as a list model, one row per entry, oldest first; roles
 * beyond the display text come from the entry's own fields.
 */
#include "ConversationModel.h"

ConversationModel::ConversationModel(TdmData &data, QString loginId, QString number, QObject *parent)
    : QAbstractListModel(parent), m_data(data), m_loginId(std::move(loginId)), m_number(std::move(number))
{
}

void ConversationModel::Refresh()
{
    // Reading before beginResetModel means that if Read throws, the model keeps its old data and
    // no reset is left open.
    ConversationData read = Conversation::Read(m_data, m_loginId, m_number);
    beginResetModel();
    m_conversation = std::move(read);
    endResetModel();
}

int ConversationModel::rowCount(const QModelIndex &parent) const
{
    return parent.isValid() ? 0 : int(m_conversation.entries.size());
}

QVariant ConversationModel::data(const QModelIndex &index, int role) const
{
    if (!index.isValid() || index.row() >= rowCount())
        return {};
    const ConversationEntry &entry = m_conversation.entries.at(index.row());
    switch (role) {
    case Qt::DisplayRole:
        return entry.text;
    case TimeRole:
        return entry.time;
    case OutcomeRole:
        return int(entry.outcome);
    case ReceivedRole:
        return entry.received();
    // A multi-number send adds the prefix 群发 · to its outcome text.
    case StatusRole: {
        const QString outcome = OutcomeText(entry.outcome);
        return entry.groupSend ? QStringLiteral("群发 · ") + outcome : outcome;
    }
    default:
        return {};
    }
}
