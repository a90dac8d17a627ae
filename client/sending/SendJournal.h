#pragma once

#include <QByteArray>
#include <QList>
#include <QMap>
#include <QString>
#include <QStringList>

#include <memory>

class NumberStore;

// What a send is about to submit and what became of it, written through to the disk before each request
// leaves, so that a send killed at any moment (SIGKILL, power cut) can be recorded and completed by the
// next program that starts. One file per send in the send-list folder's "journal" folder, locked by the
// program working on it: the system drops that lock when the program dies, which is what tells an
// interrupted send from one still running, and what keeps two programs from taking up the same send.
// Methods raise nelvo::Error naming the file when the disk refuses.
class SendJournal
{
public:
    struct Header
    {
        QString loginId;
        QString scheduleTime;
        QStringList parts; // the complete texts as sent (signature, page markers)
        int batchSize = 100;
        QString beforeSendFile;
        qsizetype recipients = 0;
        QByteArray recipientsDigest; // of the beforesend file, to know it is still the same list
    };
    // One request as the journal saw it: submitted, and answered (accepted or not) unless the program
    // died first.
    struct Batch
    {
        int part = 0;
        QString numbers; // joined by ","
        bool answered = false;
        bool accepted = false;
    };
    // Everything a journal holds, as read back.
    struct Contents
    {
        Header header;
        QMap<int, QString> sequences;            // parts begun
        QList<Batch> batches;                    // in the order submitted
        QMap<int, QMap<QString, QString>> files; // part -> kind ("succ", "fail"...) -> number file
    };

    ~SendJournal();
    SendJournal(const SendJournal &) = delete;
    SendJournal &operator=(const SendJournal &) = delete;

    // The folder, created when missing.
    static QString Folder();
    // Starts the journal of a new send, already locked, with the header written through.
    static std::unique_ptr<SendJournal> Create(const Header &header);
    // Journals of interrupted sends: those no running program holds. Only a look: nothing is claimed.
    static QStringList Waiting();
    // Takes up an interrupted send's journal for this program. Empty when another program holds it or it
    // has gone meanwhile (finished by whoever held it); raises when it cannot be read.
    static std::unique_ptr<SendJournal> Claim(const QString &path);

    const QString &Path() const { return m_path; }
    // The file name: what the database's marks of recorded rows name the send by.
    QString Name() const;
    // What the file held when it was claimed (empty contents for a new journal).
    const Contents &Claimed() const { return m_claimed; }

    // A part begins with its sequence; written with the part's first submission.
    void BeginPart(int part, const QString &sequence);
    // Written through before the request with these numbers may leave.
    void Submitting(int part, const QString &numbers);
    // The answer to the last submission. Written at once, so that it outlives the program; on the disk
    // with the next write through, before the next request leaves.
    void Answered(bool accepted);
    // A number file of a part complete on the disk, to be used again rather than written twice.
    void FileWritten(int part, const QString &kind, const QString &path);
    // Everything written so far on the disk.
    void Sync();
    // The send is recorded completely: the journal goes.
    void Finish();

private:
    SendJournal(int fd, QString path);
    void append(const QByteArray &lines, bool writeThrough);

    int m_fd = -1;
    QString m_path;
    QByteArray m_pending; // the part's beginning, waiting for its first submission
    Contents m_claimed;
};

// A hash of a send-list file's bytes; empty when it cannot be read.
QByteArray SendListDigest(const QString &path);
