// Backup and compact of a large database. The bench builds the database itself (of --size-mb, 1024 by
// default), then backs it up --runs times while another connection keeps committing small writes, and
// finally compacts it after half of its rows are deleted.
//
//   bench_maintenance [--size-mb N] [--runs N] [--writer-pause-ms N]
//
// The writer commits ten rows and pauses (5 ms by default: a writer that never lets go; 500 ms is closer to
// a send or a receive run).
#include "DatabaseMaintenance.h"
#include "TempProgramFolder.h"

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QFile>
#include <QFileInfo>

#include <sqlite3.h>

#include <algorithm>
#include <atomic>
#include <cstdio>
#include <cstring>
#include <thread>
#include <vector>

namespace {

// Opens the file, creating it if absent, or ends the process with status 2. The 60-second busy
// timeout lets a connection blocked by the backup or by the writer retry for up to a minute
// instead of failing at once with SQLITE_BUSY.
sqlite3 *openOrDie(const QString &file)
{
    sqlite3 *db = nullptr;
    if (sqlite3_open(QFile::encodeName(file).constData(), &db) != SQLITE_OK) {
        std::fprintf(stderr, "cannot open %s\n", qPrintable(file));
        std::exit(2);
    }
    sqlite3_busy_timeout(db, 60000);
    return db;
}

// Runs one or more statements with no result rows; on any error it prints the statement and
// SQLite's message and ends the process with status 2, so callers never see a failure.
void execOrDie(sqlite3 *db, const char *sql)
{
    char *error = nullptr;
    if (sqlite3_exec(db, sql, nullptr, nullptr, &error) != SQLITE_OK) {
        std::fprintf(stderr, "%s: %s\n", sql, error ? error : "?");
        std::exit(2);
    }
}

// Bytes to mebibytes, e.g. 1073741824 bytes gives 1024.0.
double mb(qint64 bytes)
{
    return bytes / (1024.0 * 1024.0);
}

// Rows of about a kilobyte each, the way a year of large sends fills the message table.
void fill(const QString &file, qint64 targetBytes)
{
    sqlite3 *db = openOrDie(file);
    sqlite3_stmt *insert = nullptr;
    sqlite3_prepare_v2(
        db,
        "insert into smssendlist (loginid, sendlist, sendtext, sendtime, listcount, committime, "
        "sequence, smsfolder, sendstatus) values ('demo', ?1, ?2, ?3, 1, ?3, ?4, 2, 1)",
        -1, &insert, nullptr);
    const std::string text(900, 'x');
    qint64 row = 0;
    // The size is checked only between transactions of 20,000 rows, so the file can grow past the
    // target by up to one batch of roughly a kilobyte per row.
    while (QFileInfo(file).size() < targetBytes) {
        execOrDie(db, "begin");
        for (int i = 0; i < 20000; ++i, ++row) {
            const std::string number = std::to_string(13000000000LL + row);
            const std::string when = "2026-01-01 00:00:00";
            const std::string sequence = std::to_string(20260101000000000LL + row);
            // The per-row strings die at the end of each iteration, so SQLite must copy them
            // (TRANSIENT); the shared text outlives every step and is bound as STATIC.
            sqlite3_bind_text(insert, 1, number.c_str(), -1, SQLITE_TRANSIENT);
            sqlite3_bind_text(insert, 2, text.c_str(), -1, SQLITE_STATIC);
            sqlite3_bind_text(insert, 3, when.c_str(), -1, SQLITE_TRANSIENT);
            sqlite3_bind_text(insert, 4, sequence.c_str(), -1, SQLITE_TRANSIENT);
            sqlite3_step(insert);
            sqlite3_reset(insert);
        }
        execOrDie(db, "commit");
    }
    sqlite3_finalize(insert);
    sqlite3_close(db);
}

// Another program writing while the backup runs: small transactions, as a receive run or a send makes.
struct Writer
{
    // Set only by the destructor; the thread reads it once per loop, after its pause.
    std::atomic<bool> stop{false};
    std::atomic<int> commits{0};
    // Time from "begin immediate" to "commit", so it includes any wait for the backup's lock. Only
    // the writer thread stores it, so its load-then-store at the update is not raced.
    std::atomic<qint64> longestWaitMs{0};
    std::thread thread;

    Writer(const QString &file, int pauseMs)
    {
        thread = std::thread([this, file, pauseMs] {
            sqlite3 *db = openOrDie(file);
            while (!stop) {
                QElapsedTimer wait;
                wait.start();
                // "begin immediate" takes the write lock at the start, so lock waits show up here
                // rather than at a later insert; a wait past the busy timeout ends the whole
                // process.
                execOrDie(db, "begin immediate");
                for (int i = 0; i < 10; ++i)
                    execOrDie(db, "insert into smssendlist (loginid, sendlist, sendtext, smsfolder, smstype) "
                                  "values ('demo', '13800138000', 'reply', 1, '接收')");
                execOrDie(db, "commit");
                longestWaitMs = std::max<qint64>(longestWaitMs, wait.elapsed());
                ++commits;
                std::this_thread::sleep_for(std::chrono::milliseconds(pauseMs));
            }
            sqlite3_close(db);
        });
    }
    // Joining can take up to one pause plus one transaction, since the stop flag is seen only at
    // the top of the loop.
    ~Writer()
    {
        stop = true;
        thread.join();
    }
};

} // namespace

int main(int argc, char **argv)
{
    QCoreApplication app(argc, argv);
    int sizeMb = 1024;
    int runs = 20;
    int writerPauseMs = 5;
    // Options are read in name-value pairs: an unknown name is skipped with its value, a trailing
    // lone argument is ignored, and atoi turns a non-number into 0.
    for (int i = 1; i + 1 < argc; i += 2) {
        if (std::strcmp(argv[i], "--size-mb") == 0)
            sizeMb = std::atoi(argv[i + 1]);
        else if (std::strcmp(argv[i], "--runs") == 0)
            runs = std::atoi(argv[i + 1]);
        else if (std::strcmp(argv[i], "--writer-pause-ms") == 0)
            writerPauseMs = std::atoi(argv[i + 1]);
    }

    TempProgramFolder folder;
    const QString database = folder.databaseFile();
    QElapsedTimer clock;
    clock.start();
    fill(database, qint64(sizeMb) * 1024 * 1024);
    std::printf("database: %.0f MB, built in %.1f s\n", mb(QFileInfo(database).size()),
                clock.elapsed() / 1000.0);

    std::vector<double> seconds;
    int checked = 0;
    const QString target = folder.root() + QStringLiteral("/backup.mdb");
    for (int run = 1; run <= runs; ++run) {
        // A fresh writer per run; it is destroyed at the end of each iteration, including the
        // failure path, so it never writes during the next run's setup.
        Writer writer(database, writerPauseMs);
        // Gives the writer a head start so it is already committing when the backup begins.
        std::this_thread::sleep_for(std::chrono::milliseconds(50));
        const int commitsBefore = writer.commits;
        clock.restart();
        const BackupResult result = BackupDatabase(database, target);
        const double elapsed = clock.elapsed() / 1000.0;
        const int commitsDuring = writer.commits - commitsBefore;
        const qint64 longestWait = writer.longestWaitMs;
        // A failed run adds nothing to seconds or checked, so checked stays below runs and the
        // exit status becomes 1.
        if (result.outcome != BackupResult::Done) {
            std::printf("run %2d: FAILED %s\n", run, qPrintable(result.detail));
            continue;
        }
        // BackupDatabase checked the copy before it reported success; checked once more from outside.
        const bool sound = DatabaseFileProblem(target, true).isEmpty();
        checked += sound;
        seconds.push_back(elapsed);
        std::printf("run %2d: backup %.2f s (copy and integrity_check), copy %s, writer commits during: %d, "
                    "writer's longest wait %lld ms\n",
                    run, elapsed, sound ? "ok" : "DAMAGED", commitsDuring,
                    static_cast<long long>(longestWait));
        std::fflush(stdout);
    }
    if (!seconds.empty()) {
        // After sorting, seconds[size / 2] is the median for an odd count; with 20 runs it is
        // index 10, the upper of the two middle values.
        std::sort(seconds.begin(), seconds.end());
        std::printf(
            "backup while writing: %zu/%d runs, copies passing integrity_check %d; min %.2f s, median "
            "%.2f s, max %.2f s\n",
            seconds.size(), runs, checked, seconds.front(), seconds[seconds.size() / 2], seconds.back());
    }

    {
        sqlite3 *db = openOrDie(database);
        // Deleting the rows with an even 编号 frees about half the pages, which gives the compaction
        // space to reclaim.
        execOrDie(db, "delete from smssendlist where 编号 % 2 = 0");
        sqlite3_close(db);
    }
    clock.restart();
    const CompactResult compact = CompactDatabase(database);
    std::printf("compact with half the rows deleted: %s in %.1f s, %.0f MB before, %.0f MB after%s%s\n",
                compact.ok ? "done" : "FAILED", clock.elapsed() / 1000.0, mb(compact.sizeBefore),
                mb(compact.sizeAfter), compact.ok ? "" : ": ", qPrintable(compact.detail));
    // Status 0 only when compaction succeeded and every run produced a copy that passed the
    // integrity check.
    return compact.ok && checked == runs ? 0 : 1;
}
