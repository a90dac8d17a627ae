#pragma once

#include <QByteArray>
#include <QList>
#include <QMap>
#include <QString>
#include <QStringList>

#include <memory>
#include <utility>

class NumberStore;

// What a send is about to submit and what became of it, so that a send killed at any moment (SIGKILL, a
// power cut) can be recorded and completed by the next program that starts. One file per send in the
// send-list folder's "journal" folder, locked by the program working on it: the system drops that lock
// when the program dies, which is what tells an interrupted send from one still running, and what keeps
// two programs from taking up the same send.
//
// A request's numbers are on the disk before it leaves, without a wait for the disk in the way of the
// send: they are written one request ahead and reach the disk during the request before (the gateway
// library holds every request 200 ms before it connects). That a request left and what came back are
// written at once: they outlive a killed program, and reach the disk with the next request. After a
// restart of the machine a request whose record did not reach the disk counts as possibly sent, so a
// power cut can leave up to three requests' numbers with an unknown outcome, a killed program one.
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
        // A personalised send: part k goes to the numbers [first, first + count) of the beforesend file
        // as written (each distinct text to its own recipients). Empty: every part goes to every number.
        QList<std::pair<qsizetype, qsizetype>> slices;
    };
    // One planned request as the journal tells it when it is claimed.
    struct Batch
    {
        enum class State
        {
            Accepted,
            Failed,
            Unknown,  // it may have reached the gateway; never sent again on its own
            Cancelled // it never left; its numbers are still to go
        };
        int id = 0;
        int part = 0;
        QString numbers; // joined by ","
        State state = State::Cancelled;
    };
    // Everything a journal holds, as read back.
    struct Contents
    {
        Header header;
        QMap<int, QString> sequences;            // parts begun
        QList<Batch> batches;                    // in the order planned
        QMap<int, QMap<QString, QString>> files; // part -> kind ("succ", "fail"...) -> number file
        // The send was stopped before its end (by the user, or by a refusal of the whole account): what
        // was never submitted is not sent, whatever happens to the recording afterwards.
        bool stopped = false;
        QString stopReason; // the refusal's text; empty when the user stopped it
    };

    ~SendJournal();
    SendJournal(const SendJournal &) = delete;
    SendJournal &operator=(const SendJournal &) = delete;

    // The folder, created when missing.
    static QString Folder();
    // Starts the journal of a new send, already locked, with the header on the disk.
    static std::unique_ptr<SendJournal> Create(const Header &header);
    // Journals of interrupted sends: those no running program holds. Only a look: nothing is claimed.
    static QStringList Waiting();
    // Takes up an interrupted send's journal for this program, settling every request left without an
    // answer (unknown when it may have left, cancelled when it cannot have). Empty when another program
    // holds it or it has gone meanwhile (finished by whoever held it); raises when it cannot be read.
    static std::unique_ptr<SendJournal> Claim(const QString &path);

    const QString &Path() const { return m_path; }
    // The file name: what the database's marks of recorded rows name the send by.
    QString Name() const;
    // What the file held when it was claimed (empty contents for a new journal).
    const Contents &Claimed() const { return m_claimed; }

    // A part begins with its sequence; written with the part's first plan.
    void BeginPart(int part, const QString &sequence);
    // The numbers of a request to come, at the latest before the request ahead of it leaves. Returns the
    // request's id.
    int Planned(int part, const QString &numbers);
    // The request may leave once this returns: its numbers are on the disk, and that it left is written.
    void Going(int id);
    // What came back: Accepted or Failed; Unknown when the request may have reached the gateway without
    // its answer; Cancelled for a planned request that will not leave.
    void Answered(int id, Batch::State state);
    // Convenience for an answer that was read.
    void Answered(int id, bool accepted)
    {
        Answered(id, accepted ? Batch::State::Accepted : Batch::State::Failed);
    }
    // The send stops before its end; on the disk when this returns. Every request planned after it and
    // every number not yet planned is recorded as not sent, also by whoever takes the send up after a
    // crash.
    void Stopped(const QString &reason);
    // A number file of a part complete on the disk, to be used again rather than written twice.
    void FileWritten(int part, const QString &kind, const QString &path);
    // Everything written so far on the disk.
    void Sync();
    // The send is recorded completely: the journal goes.
    void Finish();

private:
    SendJournal(int fd, QString path);
    void write(const QByteArray &lines);
    // Waits for the write-through started with the last request.
    void joinWriteThrough();
    void writeThroughNow();

    int m_fd = -1;
    QString m_path;
    QByteArray m_pending; // the part's beginning, waiting for its first plan
    Contents m_claimed;
    int m_nextId = 0;
    qint64 m_written = 0; // bytes in the file
    qint64 m_durable = 0; // bytes known to be on the disk
    QMap<int, qint64> m_planEnds;
    struct WriteThrough;
    std::unique_ptr<WriteThrough> m_writeThrough;
};

// A hash of a send-list file's bytes; empty when it cannot be read.
QByteArray SendListDigest(const QString &path);
