// The segment generator into an empty list, and the ten-million bound, through the same bulk path as the
// compose window. Prints the figures; asserts nothing.
#include "MessageComposer.h"
#include "NumberSegments.h"
#include "RecipientListModel.h"

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QFile>

#include <cstdio>

namespace {

long peakResidentKb()
{
    QFile status(QStringLiteral("/proc/self/status"));
    if (!status.open(QIODevice::ReadOnly))
        return -1;
    for (const QByteArray &line : status.readAll().split('\n'))
        if (line.startsWith("VmHWM:"))
            return line.mid(6).trimmed().split(' ').first().toLong();
    return -1;
}

void run(const char *label, const QString &start, const QString &end, const QString &tails, const char *goal)
{
    MessageComposer composer({70, 70, 70, 56}, 70);
    RecipientListModel list(composer);
    qint64 progressCalls = 0;
    QElapsedTimer timer;
    timer.start();
    const SegmentAddResult result = AddNumberSegment(list, start, end, tails, [&](qint64, qint64) {
        ++progressCalls;
        return true;
    });
    const double seconds = double(timer.nsecsElapsed()) / 1e9;
    std::printf("%-34s %9lld numbers %7.3f s  list %6.1f MB  %5lld progress calls  %s%s\n", label,
                static_cast<long long>(list.Count()), seconds,
                double(list.Numbers().memoryBytes()) / (1 << 20), static_cast<long long>(progressCalls), goal,
                result == SegmentAddResult::Added ? "" : " (refused)");
}

} // namespace

int main(int argc, char *argv[])
{
    QCoreApplication app(argc, argv);
    run("five-digit segment, no tails", QStringLiteral("13800"), QStringLiteral("13800"), QString(),
        "(goal < 0.5 s, ~8 MB per million)");
    run("seven-digit segments, tails 8,66", QStringLiteral("1380000"), QStringLiteral("1380099"),
        QStringLiteral("8,66"), "");
    run("the bound: 10,000,000 numbers", QStringLiteral("1380"), QStringLiteral("1380"), QString(), "");
    std::printf("process peak RSS %.1f MB\n", double(peakResidentKb()) / 1024);
    return 0;
}
