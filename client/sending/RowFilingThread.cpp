#include "RowFilingThread.h"

#include "DataModule.h"
#include "DbTransaction.h"
#include "NelvoError.h"
#include "RowFiling.h"

#include <QSqlQuery>
#include <QVariant>

#include <memory>

namespace {

// Sets the connection's journal mode when `mode` is given; returns the mode in force, in lower case.
// Best effort: where the mode cannot be set, the commits go on in the mode the file has.
QString journalMode(TdmData &data, const QString &mode = QString())
{
    if (!data.Open())
        return {};
    QSqlQuery query(data.conData());
    const QString assignment = mode.isEmpty() ? QString() : QLatin1Char('=') + mode;
    if (!query.exec(QStringLiteral("PRAGMA journal_mode") + assignment) || !query.next())
        return {};
    return query.value(0).toString().toLower();
}

} // namespace

RowFilingThread::RowFilingThread(const DatabaseSettings &database)
    : m_database(database), m_thread([this] { serve(); })
{
}

RowFilingThread::~RowFilingThread()
{
    {
        std::lock_guard<std::mutex> guard(m_mutex);
        m_quit = true;
    }
    m_changed.notify_all();
    m_thread.join();
}

void RowFilingThread::Start(std::function<void(RowFiling &)> work)
{
    {
        std::lock_guard<std::mutex> guard(m_mutex);
        m_work = std::move(work);
        m_busy = true;
        m_failure.clear();
    }
    m_changed.notify_all();
}

QString RowFilingThread::Wait()
{
    std::unique_lock<std::mutex> guard(m_mutex);
    m_changed.wait(guard, [this] { return !m_busy; });
    return m_failure;
}

void RowFilingThread::serve()
{
    // A connection belongs to the thread that made it: this one is made, used and closed here.
    TdmData data(m_database);
    // The rollback journal is kept from one commit to the next rather than made and deleted each time: a
    // commit per row, and the file system's own work for those two adds up. Deleted again at the end.
    const bool keepJournal = !data.IsServer() && journalMode(data) == QLatin1String("delete") &&
                             journalMode(data, QStringLiteral("PERSIST")) == QLatin1String("persist");
    std::unique_ptr<RowFiling> filing;
    QString openError;
    try {
        filing = std::make_unique<RowFiling>(data);
    } catch (const nelvo::Error &error) {
        openError = error.text();
    }
    std::unique_lock<std::mutex> guard(m_mutex);
    for (;;) {
        m_changed.wait(guard, [this] { return m_quit || m_busy; });
        if (!m_busy)
            break;
        guard.unlock();
        const QString failure = runInTransaction(data, filing.get(), openError);
        guard.lock();
        m_failure = failure;
        m_work = nullptr;
        m_busy = false;
        m_changed.notify_all();
    }
    guard.unlock();
    filing.reset();
    if (keepJournal)
        journalMode(data, QStringLiteral("DELETE"));
}

QString RowFilingThread::runInTransaction(TdmData &data, RowFiling *filing, const QString &openError)
{
    if (!filing)
        return openError;
    try {
        DbTransaction transaction(data);
        m_work(*filing);
        transaction.commit();
    } catch (const nelvo::Error &error) {
        return error.text();
    }
    return {};
}
