// Several desktops (program folders, each its own process) on one PostgreSQL server, receiving and sending
// for one account against the loopback service at the same time, as an office does:
//   bench_desktops [seconds=300] [desktops=4]
// Each desktop receives as the main window's timer does and sends batches of numbers through nelvosend
// (the account's send lock makes the sends take turns). The service hands every incoming reply out twice,
// as it may to two desktops asking at one moment, and a third of its messages carry no service time.
// Figures: numbers sent, accepted by the gateway, messages received; numbers and messages lost or doubled,
// from the service's journal against the server's rows. Run by bench/run-both-stores.sh (the SQLite half
// has no shared store and says so).
#include "DataModule.h"
#include "FakeServiceProcess.h"
#include "IniFile.h"
#include "LogMgr.h"
#include "ProgramFolder.h"
#include "SendAudit.h"
#include "SmsReceiver.h"
#include "TempProgramFolder.h"
#include "TgParams.h"
#include "webService.h"

#include <QCoreApplication>
#include <QDateTime>
#include <QFile>
#include <QJsonDocument>
#include <QJsonObject>
#include <QProcess>
#include <QSet>
#include <QSqlQuery>
#include <QThread>

#include <cstdio>
#include <memory>
#include <vector>

namespace {

constexpr int kNumbersPerSend = 50;
constexpr int kMessagesPerReply = 5;

QString sendText(int desktop, int send)
{
    return QStringLiteral("桌面%1第%2批：本周会员日全场八折").arg(desktop).arg(send);
}

QString incomingText(int id)
{
    return QStringLiteral("来信%1").arg(id);
}

// One desktop: receives every 100 ms while its nelvosend runs, starts the next send when one ends, stops
// starting sends at `until`, and receives on until told to stop. Prints what it did as one JSON line.
int runDesktop(const QString &root, int index, qint64 until)
{
    nelvo::setProgramFolder(root + QStringLiteral("/bin/"));
    gParams = TgParams{};
    LoadParamsFromConfig(gParams);
    TdmData data;
    if (!data.Open()) {
        std::fprintf(stderr, "desktop %d: %s\n", index, qPrintable(data.OpenError()));
        return 1;
    }
    TLogMgr log(10);
    TwebInterFace web({}, QStringLiteral(NELVO_GATEWAY_LIBRARY));
    web.SetOnline(true);
    const ServiceAccount account{gParams.LoginID, gParams.AccountPwd};
    TSmsReceiver receiver(
        data, &log, gParams.LoginID, [&] { return web.ReceiveSMS(account); }, [](const QString &) {});

    int sends = 0, numbers = 0, failedSends = 0, received = 0;
    std::unique_ptr<QProcess> send;
    for (;;) {
        const bool sending = send && send->state() != QProcess::NotRunning;
        if (send && !sending) {
            failedSends += send->exitStatus() != QProcess::NormalExit || send->exitCode() != 0;
            send.reset();
        }
        if (!send && QDateTime::currentMSecsSinceEpoch() < until) {
            QFile file(root + QStringLiteral("/numbers%1.txt").arg(sends));
            if (!file.open(QIODevice::WriteOnly))
                return 1;
            for (int i = 0; i < kNumbersPerSend; ++i)
                file.write(QByteArray::number(13800000000LL + index * 100000 + i) + "\r\n");
            file.close();
            send = std::make_unique<QProcess>();
            send->setWorkingDirectory(root);
            send->setStandardOutputFile(QProcess::nullDevice());
            send->setStandardErrorFile(root + QStringLiteral("/nelvosend%1.err").arg(sends));
            send->start(root + QStringLiteral("/bin/nelvosend"),
                        {QStringLiteral("--text"), sendText(index, sends), QStringLiteral("--numbers"),
                         file.fileName()});
            ++sends;
            numbers += kNumbersPerSend;
        }
        if (!send && QDateTime::currentMSecsSinceEpoch() >= until)
            break;
        received += receiver.Receive(0);
        send->waitForFinished(100);
    }
    // What the service still holds after the last send is fetched too, as the next timer ticks would,
    // until the coordinator has seen the service's queue empty.
    while (!QFile::exists(root + QStringLiteral("/stop")))
        received += receiver.Receive(0);
    const QJsonObject figures{
        {"sends", sends}, {"numbers", numbers}, {"failedSends", failedSends}, {"received", received}};
    std::printf("%s\n", QJsonDocument(figures).toJson(QJsonDocument::Compact).constData());
    return 0;
}

QString reply(int firstId, const QDateTime &when)
{
    QStringList records;
    for (int id = firstId; id < firstId + kMessagesPerReply; ++id) {
        const QString time = id % 3 == 0 ? QString() : when.toString(QStringLiteral("yyyy-MM-dd hh:mm:ss"));
        records << QStringLiteral("%1|%2|10657|1|%3|%4")
                       .arg(id)
                       .arg(15900000000LL + id)
                       .arg(time, incomingText(id));
    }
    return records.join(QStringLiteral("#####"));
}

} // namespace

int main(int argc, char *argv[])
{
    QCoreApplication app(argc, argv);
    const QStringList arguments = app.arguments();
    if (arguments.size() == 5 && arguments.at(1) == QLatin1String("--desktop"))
        return runDesktop(arguments.at(2), arguments.at(3).toInt(), arguments.at(4).toLongLong());
    const int seconds = arguments.size() > 1 ? qMax(1, arguments.at(1).toInt()) : 300;
    const int desktops = arguments.size() > 2 ? qMax(2, arguments.at(2).toInt()) : 4;
    if (!TempProgramFolder::OnServer()) {
        std::printf("A SQLite file is one desktop's own: the desktops share a server only "
                    "(NELVO_TEST_STORE=QPSQL).\n");
        return 0;
    }

    FakeServiceProcess service({QStringLiteral("--balance"), QStringLiteral("100000000")});
    if (!service.start())
        return 1;
    std::vector<std::unique_ptr<TempProgramFolder>> folders;
    folders.push_back(std::make_unique<TempProgramFolder>());
    const DatabaseSettings server = folders.front()->database();
    if (!server.isServer())
        return 1;
    for (int i = 1; i < desktops; ++i) {
        folders.push_back(
            std::make_unique<TempProgramFolder>(TempProgramFolder::Config | TempProgramFolder::VersionFile));
        folders.back()->useDatabase(server);
    }
    for (const auto &folder : folders)
        if (!QFile::copy(QStringLiteral(NELVOSEND_PATH), folder->bin() + QStringLiteral("nelvosend")) ||
            !QFile::copy(QStringLiteral(NELVO_GATEWAY_LIBRARY),
                         folder->bin() + QStringLiteral("libnelvogate.so")))
            return 1;
    {
        TdmData schema(server); // made once, before the desktops race to make it
        if (!schema.Open())
            return 1;
    }

    QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
    environment.insert(QStringLiteral("NELVOGATE_HOST"), service.host());
    environment.insert(QStringLiteral("NELVOGATE_PORT"), QString::number(service.port()));
    const qint64 until = QDateTime::currentMSecsSinceEpoch() + qint64(seconds) * 1000;
    std::vector<std::unique_ptr<QProcess>> running;
    for (int i = 0; i < desktops; ++i) {
        auto process = std::make_unique<QProcess>();
        process->setProcessEnvironment(environment);
        process->setProcessChannelMode(QProcess::ForwardedErrorChannel);
        process->start(app.applicationFilePath(), {QStringLiteral("--desktop"), folders[size_t(i)]->root(),
                                                   QString::number(i), QString::number(until)});
        running.push_back(std::move(process));
    }

    // Incoming replies while the desktops run, each queued twice.
    int nextId = 1;
    QList<int> replyFirstIds;
    while (QDateTime::currentMSecsSinceEpoch() < until) {
        const QString text = reply(nextId, QDateTime::currentDateTime());
        for (int copy = 0; copy < 2; ++copy) {
            service.control(QStringLiteral("incoming-raw"), QUrlQuery{{QStringLiteral("reply"), text}});
            replyFirstIds.append(nextId);
        }
        nextId += kMessagesPerReply;
        QThread::msleep(250);
    }
    const auto waitingReplies = [&service] {
        return service.control(QStringLiteral("incoming-batch"), QUrlQuery{{QStringLiteral("size"), "0"}})
            .value(QStringLiteral("rawReplies"))
            .toInt(-1);
    };
    for (int waited = 0; waitingReplies() != 0 && waited < 600; ++waited)
        QThread::msleep(500);
    for (const auto &folder : folders)
        QFile(folder->root() + QStringLiteral("/stop")).open(QIODevice::WriteOnly);

    int sends = 0, numbers = 0, failedSends = 0, receivedByDesktops = 0, desktopFailures = 0;
    for (const auto &process : running) {
        if (!process->waitForFinished(600000) || process->exitCode() != 0) {
            ++desktopFailures;
            continue;
        }
        const QJsonObject figures =
            QJsonDocument::fromJson(process->readAllStandardOutput().trimmed()).object();
        sends += figures.value(QStringLiteral("sends")).toInt();
        numbers += figures.value(QStringLiteral("numbers")).toInt();
        failedSends += figures.value(QStringLiteral("failedSends")).toInt();
        receivedByDesktops += figures.value(QStringLiteral("received")).toInt();
    }

    // The replies the service handed out are the first ones queued; the rest were never fetched.
    const int left = waitingReplies();
    QSet<QString> handedOut;
    for (qsizetype i = 0; i < replyFirstIds.size() - left; ++i)
        for (int id = replyFirstIds[i]; id < replyFirstIds[i] + kMessagesPerReply; ++id)
            handedOut.insert(incomingText(id));
    QMap<QString, int> stored;
    {
        TdmData data(server);
        QSqlQuery query =
            data.ExecuteText(QStringLiteral("select sendtext from smssendlist where smstype = '接收'"));
        while (query.next())
            ++stored[query.value(0).toString()];
    }
    int receivedLost = 0, receivedDoubled = 0, receivedUnknown = 0;
    for (const QString &text : std::as_const(handedOut))
        receivedLost += !stored.contains(text);
    for (auto row = stored.cbegin(); row != stored.cend(); ++row) {
        receivedDoubled += row.value() - 1;
        receivedUnknown += !handedOut.contains(row.key());
    }

    const SendAudit audit = SendAudit::read(server, service.journal());
    qsizetype accepted = 0, sentLost = audit.unreadableFiles.size(), sentDoubled = 0;
    for (auto text = audit.accepted.cbegin(); text != audit.accepted.cend(); ++text) {
        for (auto number = text->cbegin(); number != text->cend(); ++number) {
            accepted += number.value();
            sentDoubled += number.value() - 1;
            bool recorded = false;
            for (const SendAudit::Recorded &row : audit.recorded.value(text.key()).value(number.key()))
                recorded = recorded || (row.folder == 2 && row.status == 1);
            sentLost += !recorded;
        }
    }
    sentDoubled += audit.recordedTwice();

    std::printf("%d desktops on one server, %d s, one account\n", desktops, seconds);
    std::printf("sent                 %d numbers in %d sends (%d sends not exiting 0)\n", numbers, sends,
                failedSends);
    std::printf("accepted             %lld numbers by the gateway, %lld recorded as accepted\n",
                static_cast<long long>(accepted), static_cast<long long>(audit.count(2, 1)));
    std::printf("received             %lld messages handed out twice each, %d stored (%d by the desktops' "
                "own count)\n",
                static_cast<long long>(handedOut.size()), int(stored.size()), receivedByDesktops);
    std::printf("lost                 %lld sent, %d received   (goal 0)\n", static_cast<long long>(sentLost),
                receivedLost);
    std::printf("doubled              %lld sent, %d received   (goal 0)\n",
                static_cast<long long>(sentDoubled), receivedDoubled);
    if (receivedUnknown > 0 || desktopFailures > 0)
        std::printf("rows not handed out  %d; desktops that failed %d\n", receivedUnknown, desktopFailures);
    return sentLost == 0 && sentDoubled == 0 && receivedLost == 0 && receivedDoubled == 0 &&
                   receivedUnknown == 0 && desktopFailures == 0 && failedSends == 0
               ? 0
               : 1;
}
