#pragma once

#include <QString>

#include <functional>

class TLogMgr;
class TdmData;
struct ReceivedReply;

// The receive run: asks the service for waiting messages, files them in the inbox of the signed-in account
// and says what happened in a status text. It owns no window; the front end gives it the status panel and
// a way to paint before the service call blocks.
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

    TSmsReceiver(TdmData &data, TLogMgr *log, Fetch fetch, StatusPanel status,
                 ProcessEvents processEvents = {});

    // One receive run. Returns `start` plus the number of messages stored; `start` alone when nothing
    // came, the service failed, or a run is already under way (a timer tick while the window paints).
    int Receive(int start);
    bool IsRunning() const { return m_running; }

    // "2026-12-12 13:15:26" in the system's short date and long time formats, as the status shows it.
    static QString StatusDateTime();
    static QString StatusDate();

private:
    enum class Stored
    {
        Ok,
        Failed
    };
    Stored store(const ReceivedReply &reply, int &stored);
    void log(const QString &text);

    TdmData &m_data;
    TLogMgr *m_log;
    Fetch m_fetch;
    StatusPanel m_status;
    ProcessEvents m_processEvents;
    bool m_running = false;
};
