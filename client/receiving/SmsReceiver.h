#pragma once

#include "ReceivedReply.h"
#include "ReplySpool.h"

#include <QList>
#include <QString>

#include <functional>

class TLogMgr;
class TdmData;

// A message a receive run filed in the inbox.
struct FiledMessage
{
    qint64 id = 0; // 编号
    QString sender;
    QString text;
};

// The receive run: asks the service for waiting messages, files them in the inbox of the signed-in account
// and says what happened in a status text. It owns no window; the front end gives it the status panel and
// a way to paint before the service call blocks.
//
// Every reply that may hold messages is kept in a spool file before it is parsed and stays there until its
// rows are committed. Replies kept by an earlier run are stored first; while that fails, nothing more is
// fetched, and LastingError() says why until storing works again.
class TSmsReceiver
{
public:
    // One recvSMS of the service; the reply text, or an empty text when the service cannot be asked.
    using Fetch = std::function<QString()>;
    using StatusPanel = std::function<void(const QString &)>;
    using ProcessEvents = std::function<void()>;

    // The service hands out a batch at a time; a full batch means more may wait, so the run asks again,
    // at most this many times, and leaves the rest to the next run.
    static constexpr int MaxRounds = 20;

    // loginId: the account whose messages `fetch` asks for; they are filed under it.
    TSmsReceiver(TdmData &data, TLogMgr *log, const QString &loginId, Fetch fetch, StatusPanel status,
                 ProcessEvents processEvents = {});

    // One receive run. Returns `start` plus the number of messages stored; `start` alone when nothing
    // came, the service failed, or a run is already under way (a timer tick while the window paints).
    int Receive(int start);
    bool IsRunning() const { return m_running; }
    // What the last run filed, in the order it came; empty when it stored nothing.
    const QList<FiledMessage> &LastFiled() const { return m_lastFiled; }

    // Why received messages wait outside the database and receiving is held back; empty while all is well.
    const QString &LastingError() const { return m_lastingError; }

    // "2026-12-12 13:15:26" in the system's short date and long time formats, as the status shows it.
    static QString StatusDateTime();
    static QString StatusDate();

private:
    enum class Stored
    {
        Ok,
        Retry,  // the database cannot take the rows now (locked, full, not open): the reply waits
        Refused // the database refuses these rows for good: the reply is set aside, the run goes on
    };
    struct Taken
    {
        Stored result = Stored::Ok;
        ReceivedReply::Kind kind = ReceivedReply::Kind::Nothing;
        int stored = 0;
        int records = 0;
    };
    // Parses a kept reply and stores its messages in one transaction; its spool file goes once they are in.
    Taken take(const ReplySpool::Entry &entry);
    Stored store(const ReceivedReply &reply, const ReplySpool::Entry &entry, int &stored);
    // Stores the replies kept by earlier runs, oldest first; Retry as soon as one cannot be stored.
    Stored storeWaiting(int &count);
    void holdBack(const QString &reason);
    QString waitingText() const;
    QString unkeptText() const;
    void log(const QString &text);

    TdmData &m_data;
    TLogMgr *m_log;
    QString m_loginId;
    Fetch m_fetch;
    StatusPanel m_status;
    ProcessEvents m_processEvents;
    ReplySpool m_spool;
    // Replies whose spool file could not be written either: kept in memory until they are stored.
    QList<ReplySpool::Entry> m_unkept;
    QList<FiledMessage> m_lastFiled;
    QString m_storeError;
    QString m_lastingError;
    bool m_heldBack = false; // this run could not store or keep what the service handed out
    bool m_running = false;
};
