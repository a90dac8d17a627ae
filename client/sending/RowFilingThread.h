#pragma once

#include "DatabaseSettings.h"

#include <QString>

#include <condition_variable>
#include <functional>
#include <mutex>
#include <thread>

class RowFiling;
class TdmData;

// Files rows on a thread and a database connection of its own, so that the disk's waits of one commit
// overlap the gateway library's pause before the next request instead of adding to it. One piece of work
// at a time: Start, then Wait before the next Start.
class RowFilingThread
{
public:
    explicit RowFilingThread(const DatabaseSettings &database);
    ~RowFilingThread();
    RowFilingThread(const RowFilingThread &) = delete;
    RowFilingThread &operator=(const RowFilingThread &) = delete;

    // Begins `work` in one transaction and returns at once.
    void Start(std::function<void(RowFiling &)> work);
    // Waits for the work begun last: empty when it is committed, else the database's reason, with all of
    // that work rolled back.
    QString Wait();

private:
    void serve();
    QString runInTransaction(TdmData &data, RowFiling *filing, const QString &openError);

    const DatabaseSettings m_database;
    std::mutex m_mutex;
    std::condition_variable m_changed;
    std::function<void(RowFiling &)> m_work;
    bool m_busy = false;
    bool m_quit = false;
    QString m_failure;
    std::thread m_thread;
};
