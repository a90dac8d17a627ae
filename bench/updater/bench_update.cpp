// The updater's two costs besides waiting for people: fetching a package over the loopback service (size
// query and download into a file, as the update does it) and finding the running clients among all
// processes. Prints the median, best and worst of several runs.
#include "ClientProcesses.h"
#include "FakeServiceProcess.h"
#include "PackageTransfer.h"

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QFile>
#include <QTemporaryDir>

#include <algorithm>
#include <cstdio>
#include <vector>

namespace {

// The times arrive by value, so sorting here leaves the caller's vector in its original order.
void report(const char *what, std::vector<double> times, const char *unit, double perUnit = 0)
{
    std::sort(times.begin(), times.end());
    // Index size/2 is the middle of 5 runs (index 2) and the upper of the two middle values of 20
    // runs (index 10).
    const double median = times[times.size() / 2];
    std::printf("%-40s median %8.2f %s  best %8.2f  worst %8.2f", what, median, unit, times.front(),
                times.back());
    // perUnit is in megabytes and the median in milliseconds, so a 100 ms median for 33.55 MB
    // prints about 336 MB/s.
    if (perUnit > 0)
        std::printf("  (%.0f MB/s at the median)", perUnit / (median / 1000.0));
    std::printf("\n");
}

} // namespace

int main(int argc, char **argv)
{
    QCoreApplication app(argc, argv);
    constexpr qint64 packageBytes = 32 * 1024 * 1024;
    // The fake service is told to serve a package of exactly packageBytes, which the size check
    // below compares against.
    FakeServiceProcess service({QStringLiteral("--package-size"), QString::number(packageBytes)});
    if (!service.start()) {
        std::fprintf(stderr, "fakeservice did not start\n");
        return 1;
    }
    const QUrl url(QStringLiteral("http://127.0.0.1:%1/update/Nelvodesk-setup.run").arg(service.port()));
    QTemporaryDir dir;

    std::vector<double> downloads;
    for (int run = 0; run < 5; ++run) {
        // Each run reopens the same file with Truncate, so every download starts from an empty
        // file.
        QFile file(dir.filePath(QStringLiteral("package.part")));
        if (!file.open(QIODevice::WriteOnly | QIODevice::Truncate))
            return 1;
        QElapsedTimer timer;
        // The timer starts after the file is open, so only the size query and the transfer are
        // timed.
        timer.start();
        updater::PackageTransfer http;
        // A failed size query becomes -1, which cannot equal packageBytes and so ends the
        // benchmark below.
        const qint64 size = http.ContentLength(url).value_or(-1);
        const auto outcome = http.Download(url, file, size, [](qint64) {});
        downloads.push_back(timer.nsecsElapsed() / 1e6);
        if (size != packageBytes || outcome != updater::PackageTransfer::Outcome::Complete) {
            std::fprintf(stderr, "download failed\n");
            return 1;
        }
    }
    report("size query + download of 32 MiB", downloads, "ms", 32.0 * 1.048576);

    std::vector<double> scans;
    for (int run = 0; run < 20; ++run) {
        QElapsedTimer timer;
        timer.start();
        // The path names no installed client; the result is thrown away and only the cost of the
        // scan is recorded.
        updater::FindProcessesOf(QStringLiteral("/nonexistent/bin/Nelvodesk"));
        scans.push_back(timer.nsecsElapsed() / 1e6);
    }
    report("finding the clients among all processes", scans, "ms");
    return 0;
}
