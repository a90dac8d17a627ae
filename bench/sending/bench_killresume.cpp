// Runs of a 1,000-number send of two parts through nelvosend against the loopback service, each killed
// (SIGKILL) at a random moment and then taken up again with --resume. Figures: numbers lost from the
// records, numbers the gateway accepted twice, numbers left with an unknown outcome per kill.
#include "FakeServiceProcess.h"
#include "SendAudit.h"
#include "TempProgramFolder.h"

#include <QCoreApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QProcess>

#include <algorithm>
#include <cstdio>
#include <random>

namespace {

constexpr int kNumbers = 1000;
// 20 requests of 200 ms each, and a little for starting and recording.
constexpr int kSendMs = 4600;

QProcessEnvironment environment(const FakeServiceProcess &service)
{
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    env.insert(QStringLiteral("NELVOGATE_HOST"), service.host());
    env.insert(QStringLiteral("NELVOGATE_PORT"), QString::number(service.port()));
    return env;
}

} // namespace

int main(int argc, char *argv[])
{
    QCoreApplication app(argc, argv);
    const int runs = argc > 1 ? std::max(1, std::atoi(argv[1])) : 50;
    const unsigned seed = argc > 2 ? unsigned(std::atoll(argv[2])) : std::random_device{}();
    std::mt19937 random(seed);
    std::uniform_int_distribution<int> moment(0, kSendMs);

    const QString text(100, QChar(u'好'));
    const QStringList parts = {QString(70, QChar(u'好')), QString(30, QChar(u'好'))};
    QStringList recipients;
    for (int i = 0; i < kNumbers; ++i)
        recipients.append(QString::number(13800000000LL + i * 13));

    qsizetype lost = 0, twice = 0, unknown = 0, maxUnknown = 0, notSent = 0, recordedTwice = 0;
    int completedBeforeKill = 0, resumeFailures = 0, killedBeforeTheSend = 0;
    std::printf("run  kill-ms  unknown  lost  twice\n");
    for (int run = 1; run <= runs; ++run) {
        TempProgramFolder folder;
        if (!QFile::copy(QStringLiteral(NELVOSEND_PATH), folder.bin() + QStringLiteral("nelvosend")) ||
            !QFile::copy(QStringLiteral(NELVO_GATEWAY_LIBRARY),
                         folder.bin() + QStringLiteral("libnelvogate.so")))
            return 1;
        QFile numbers(folder.root() + QStringLiteral("/numbers.txt"));
        if (!numbers.open(QIODevice::WriteOnly))
            return 1;
        numbers.write(recipients.join(QStringLiteral("\r\n")).toLatin1());
        numbers.close();
        FakeServiceProcess service({QStringLiteral("--balance"), QStringLiteral("100000")});
        if (!service.start())
            return 1;

        QProcess send;
        send.setProcessEnvironment(environment(service));
        send.setWorkingDirectory(folder.root());
        send.setStandardOutputFile(QProcess::nullDevice());
        send.setStandardErrorFile(QProcess::nullDevice());
        const int killAt = moment(random);
        send.start(folder.bin() + QStringLiteral("nelvosend"),
                   {QStringLiteral("--text"), text, QStringLiteral("--numbers"), numbers.fileName(),
                    QStringLiteral("--split")});
        send.waitForStarted();
        if (send.waitForFinished(killAt))
            ++completedBeforeKill;
        send.kill();
        send.waitForFinished();
        // A kill before the journal exists comes before the first request: nothing went and nothing was
        // promised, so the numbers are not lost, only not sent by this run.
        const bool begun = !QDir(folder.sendlist() + QStringLiteral("journal"))
                                .entryList({QStringLiteral("*.journal")})
                                .isEmpty();

        QProcess resume;
        resume.setProcessEnvironment(environment(service));
        resume.setWorkingDirectory(folder.root());
        resume.start(folder.bin() + QStringLiteral("nelvosend"), {QStringLiteral("--resume")});
        resume.waitForFinished(120000);
        resumeFailures += resume.exitCode() != 0;

        const SendAudit audit = SendAudit::read(folder.database(), service.journal());
        if (!begun && audit.recorded.isEmpty() && audit.accepted.isEmpty()) {
            ++killedBeforeTheSend;
            std::printf("%3d  %7d  killed before the send began\n", run, killAt);
            continue;
        }
        const qsizetype runLost = audit.missing(parts, recipients) + audit.unreadableFiles.size();
        const qsizetype runUnknown = audit.count(3, 2);
        lost += runLost;
        twice += audit.acceptedTwice();
        recordedTwice += audit.recordedTwice();
        unknown += runUnknown;
        notSent += audit.count(3, 0);
        maxUnknown = std::max(maxUnknown, runUnknown);
        std::printf("%3d  %7d  %7lld  %4lld  %5lld\n", run, killAt, static_cast<long long>(runUnknown),
                    static_cast<long long>(runLost), static_cast<long long>(audit.acceptedTwice()));
        std::fflush(stdout);
    }

    std::printf("\n%d runs of %d numbers x 2 parts, 100 a request, seed %u\n", runs, kNumbers, seed);
    std::printf("numbers lost from the records         %lld   (goal 0)\n", static_cast<long long>(lost));
    std::printf("numbers accepted twice by the gateway %lld   (goal 0)\n", static_cast<long long>(twice));
    std::printf("numbers recorded twice                %lld\n", static_cast<long long>(recordedTwice));
    std::printf("numbers marked unknown                %lld in all, at most %lld in one kill (goal <= 100)\n",
                static_cast<long long>(unknown), static_cast<long long>(maxUnknown));
    std::printf("numbers left not sent after --resume  %lld\n", static_cast<long long>(notSent));
    std::printf("sends finished before their kill      %d; killed before the send began: %d\n",
                completedBeforeKill, killedBeforeTheSend);
    // --resume exits 1 whenever numbers were left with an unknown outcome, as after nearly every kill.
    std::printf("resumes not exiting 0                 %d\n", resumeFailures);
    return lost == 0 && twice == 0 && maxUnknown <= 100 ? 0 : 1;
}
