#pragma once

#include <QList>
#include <QString>
#include <QStringList>

#include <memory>

// Which imported rows a scripted row send (nelvosend --rows) is about to send, so that a send killed at
// any moment can be finished by `nelvosend --resume` or at the window's next start, rather than found
// again by a second run of the same file. One file per send in the send journals' folder, locked by the
// program sending it: the system drops the lock when that program dies, which tells an interrupted send
// from a running one. The rows themselves say what became of each: sent, outcome unknown, or pending.
// Methods raise nelvo::Error naming the file when the disk refuses.
class RowSendJournal
{
public:
    struct Contents
    {
        QString loginId;
        QString scheduleTime;
        QList<qint64> ids; // 编号 of the rows, in sending order
    };

    ~RowSendJournal();
    RowSendJournal(const RowSendJournal &) = delete;
    RowSendJournal &operator=(const RowSendJournal &) = delete;

    // The journal of a new row send, locked, on the disk when this returns.
    static std::unique_ptr<RowSendJournal> Create(const Contents &contents);
    // Journals of interrupted row sends: those no running program holds. Nothing is claimed.
    static QStringList Waiting();
    // Takes up an interrupted row send for this program; empty when another program holds it or it has
    // gone meanwhile.
    static std::unique_ptr<RowSendJournal> Claim(const QString &path);

    const Contents &contents() const { return m_contents; }
    // Every row is sent or on record as not sent: the journal goes.
    void Finish();

private:
    RowSendJournal(int fd, QString path);

    int m_fd = -1;
    QString m_path;
    Contents m_contents;
};
