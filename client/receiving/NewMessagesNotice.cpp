/*
 * Builds the desktop notice for messages that were just filed. It collects every id, gives a count
 * title, and names the first message's sender by its address-book name when one exists, followed
 * by the start of its text on one line.
 */
#include "NewMessagesNotice.h"

#include "DataModule.h"

namespace {

QString contactName(TdmData &data, const QString &number)
{
    QSqlQuery query = data.Query(
        QStringLiteral("select name from customer where mobile=:mobile and name<>'' order by 编号"),
        {{QStringLiteral(":mobile"), number}});
    return query.next() ? query.value(0).toString().trimmed() : QString();
}

// One line, as a notification shows it.
QString beginningOf(QString text)
{
    text = text.simplified();
    // For example, a 45-character text becomes its first 40 characters followed by an ellipsis.
    if (text.size() > NoticeTextLength)
        text = text.left(NoticeTextLength) + QChar(0x2026);
    return text;
}

} // namespace

NewMessagesNotice NoticeFor(const QList<FiledMessage> &filed, TdmData &data)
{
    NewMessagesNotice notice;
    if (filed.isEmpty())
        return notice;
    for (const FiledMessage &message : filed)
        notice.ids.append(message.id);
    notice.title = QStringLiteral("收到 %1 条新短信").arg(filed.size());
    const FiledMessage &first = filed.constFirst();
    const QString name = contactName(data, first.sender);
    const QString sender = name.isEmpty() ? first.sender : name;
    notice.body = sender + QStringLiteral("：") + beginningOf(first.text);
    return notice;
}
