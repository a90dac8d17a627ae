#include "DiskSync.h"

#include <QFile>

#include <condition_variable>
#include <deque>
#include <mutex>
#include <thread>

#include <fcntl.h>
#include <unistd.h>

bool SyncToDisk(int fd)
{
    return fd >= 0 && ::fdatasync(fd) == 0;
}

namespace {

class SyncThread
{
public:
    SyncThread() : m_thread([this] { run(); }) {}
    ~SyncThread()
    {
        {
            std::lock_guard<std::mutex> guard(m_mutex);
            m_stopping = true;
        }
        m_wake.notify_one();
        m_thread.join();
    }

    std::future<bool> sync(int fd)
    {
        std::packaged_task<bool()> task([fd] { return SyncToDisk(fd); });
        std::future<bool> done = task.get_future();
        {
            std::lock_guard<std::mutex> guard(m_mutex);
            m_tasks.push_back(std::move(task));
        }
        m_wake.notify_one();
        return done;
    }

private:
    void run()
    {
        std::unique_lock<std::mutex> lock(m_mutex);
        for (;;) {
            m_wake.wait(lock, [this] { return m_stopping || !m_tasks.empty(); });
            if (m_tasks.empty())
                return;
            std::packaged_task<bool()> task = std::move(m_tasks.front());
            m_tasks.pop_front();
            lock.unlock();
            task();
            lock.lock();
        }
    }

    std::mutex m_mutex;
    std::condition_variable m_wake;
    std::deque<std::packaged_task<bool()>> m_tasks;
    bool m_stopping = false;
    std::thread m_thread; // last: started once the rest is ready
};

} // namespace

std::future<bool> SyncToDiskInBackground(int fd)
{
    static SyncThread thread;
    return thread.sync(fd);
}

bool SyncToDisk(QFile &file)
{
    return file.flush() && SyncToDisk(file.handle());
}

bool SyncFolder(const QString &folder)
{
    const int fd = ::open(QFile::encodeName(folder).constData(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (fd < 0)
        return false;
    const bool synced = ::fsync(fd) == 0;
    ::close(fd);
    return synced;
}
