#pragma once

#include <QList>
#include <QMap>
#include <QSet>
#include <QString>
#include <QStringList>

class NumberStore;
class TdmData;

// One row of smssendlist for the accepted (folder 2) or the failed (folder 3) numbers of one part of a
// send, where the message folders and the send history find it.
struct SendRecord
{
    QString loginId;
    const NumberStore *numbers = nullptr;
    QString numberFile; // the succ or fail file; unused when there is one number, which is stored itself
    QString text;
    QString scheduleTime;
    QString sequence;
    bool accepted = true;
    // Not accepted and not refused either: the request was on its way when the send was cut short.
    // Folder 3 with sendstatus 2, and the part's sequence kept for matching the gateway's own records.
    bool outcomeUnknown = false;
};

// Writes the row; raises nelvo::Error with the database's message when it cannot.
void WriteSendRecord(TdmData &data, const SendRecord &record);

// Which rows of an interrupted send are written, so that recording it again after a crash never writes
// one twice: a mark (journal, part, kind) goes in with its row, in one transaction.
struct SendRecordMark
{
    QString journal;
    int part = 0;
    QString kind; // "succ", "fail", "unknown", "unsent"
};
void WriteSendRecord(TdmData &data, const SendRecord &record, const SendRecordMark &mark);
// Rows with their marks, all in one transaction.
struct SendRecordRow
{
    SendRecord record;
    SendRecordMark mark;
};
void WriteSendRecords(TdmData &data, const QList<SendRecordRow> &rows);
// part -> kinds written.
QMap<int, QSet<QString>> RecordedKinds(TdmData &data, const QString &journal);
// The send is complete: its marks go. Marks of journals not in `existing` (a crash between removing a
// journal and its marks) go too when `existing` is given.
void ForgetRecordMarks(TdmData &data, const QString &journal);
void ForgetOrphanRecordMarks(TdmData &data, const QStringList &existing);

// Why the sends' records could not be written now (a table missing, a file that takes no write), empty
// when they can. A trial row goes into each table the records use and is rolled back, so that a send
// refused here costs no message sent without its record. A database busy with another program's write
// passes: the send waits for it as it would anyway.
QString SendRecordsProblem(TdmData &data);
