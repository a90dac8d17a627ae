#pragma once

#include <QDateTime>
#include <QList>
#include <QString>

// Replies of recvSMS kept on the disk until their messages are committed. The service hands each message
// out only once: a reply that cannot be stored at once (the database locked by another program, the disk
// full) must outlive the failed insert and the program, and is stored at the next run.
class ReplySpool
{
public:
    struct Entry
    {
        QString file;    // empty while the reply lives only in memory
        QString loginId; // the account that fetched it: its messages belong to that account's inbox
        QDateTime fetched;
        QString reply;
    };

    // Room made for a reply before it is asked for; a reply longer than this grows its file.
    static constexpr qint64 ReservedBytes = 64 * 1024;

    // `folder` empty: "received/" in the send-list folder, decided by the send lists' path helper.
    explicit ReplySpool(QString folder = {});
    // Gives back the room reserved for a reply that was never asked for.
    ~ReplySpool();
    ReplySpool(const ReplySpool &) = delete;
    ReplySpool &operator=(const ReplySpool &) = delete;

    // Makes room for the next reply before it is asked for, so that a full disk or a folder that cannot
    // be written stops the run before the service hands anything out. False with Error() set.
    bool Reserve();
    // Writes the reply, synced to the disk, under a name that orders it after the replies already
    // waiting. False with Error() set; the entry then has no file.
    bool Keep(Entry &entry);
    // The replies waiting, oldest first. A file that cannot be read is set aside, named in Error().
    QList<Entry> Waiting();
    // The reply's messages are committed: its file goes.
    bool Remove(const Entry &entry);
    // The database refuses the reply for good: its file stays under another name for a person to look at
    // and no longer holds up the replies after it. The new name, empty when it could not be renamed.
    QString SetAside(const Entry &entry);

    const QString &Error() const { return m_error; }

private:
    bool ensureFolder();
    QString nextName() const;
    bool fail(const QString &what, const QString &reason);

    QString m_folder;
    QString m_reserved; // made by Reserve(), filled by the next Keep()
    QString m_error;
};
