#pragma once

#include <QList>
#include <QString>

#include <cstdint>

class TdmData;

// A folder of stored messages: 1 inbox, 2 sent, 3 failed, higher ids the user's own.
struct TSMSFolder
{
    int32_t smsfolderid = 0;
    QString smsfoldername;
    int32_t smsfoldertype = 0; // 0 built in, 1 the user's
};

// The folder commands. Names are stored exactly as given; every statement binds its values. Database
// errors raise nelvo::Error with the database's message.
namespace folders {

QList<TSMSFolder> ReadFolders(TdmData &data);

// A new user folder named `name`, with the id one above the highest in the table; the counter is kept
// above it.
TSMSFolder CreateFolder(TdmData &data, int32_t &counter, const QString &name);
void RenameFolder(TdmData &data, int32_t folderId, const QString &name);

// Messages filed in the folder, of every account and date.
int MessageCount(TdmData &data, int32_t folderId);
// Messages of one account filed in the folder, of every date.
int AccountMessageCount(TdmData &data, const QString &loginId, int32_t folderId);

// Removes a user folder that holds no message at all; false (and nothing changed) otherwise, so no
// message is ever left behind in a folder that no longer exists.
bool DeleteEmptyUserFolder(TdmData &data, int32_t folderId);
// Deletes one account's messages of the folder, of every date; returns how many went.
int EmptyFolder(TdmData &data, const QString &loginId, int32_t folderId);

void MoveMessages(TdmData &data, const QList<qint64> &messageIds, int32_t folderId);
void DeleteMessages(TdmData &data, const QList<qint64> &messageIds);
void MarkRead(TdmData &data, qint64 messageId);

} // namespace folders
