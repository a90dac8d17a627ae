// Personalised sends. The address-book template expanded for 100,000 recipients and grouped by text (goal
// under 1 s; reading the 100,000 contacts from the database is timed apart), and a send of 1,000 distinct
// texts through the engine against the loopback service (goal: wall time at most 1.01 x the floor of
// 1,000 requests at the gateway library's 200 ms pace).
//   bench_personalised [group|send [TEXTS]]   both when no case is named; TEXTS 1,000 unless given

#include "DataModule.h"
#include "FakeServiceProcess.h"
#include "MessageComposer.h"
#include "PersonalisedSend.h"
#include "RecipientListModel.h"
#include "TempProgramFolder.h"
#include "TgParams.h"
#include "webService.h"

#include <QCoreApplication>
#include <QElapsedTimer>

#include <cstdio>
#include <cstdlib>

namespace {

double seconds(const QElapsedTimer &timer)
{
    return double(timer.nsecsElapsed()) / 1e9;
}

void setAccount()
{
    gParams = TgParams{};
    gParams.LoginID = QStringLiteral("demo");
    gParams.AccountPwd = QStringLiteral("demo123");
    gParams.OnlineFlag = 1;
    gParams.ChannelLength = 70;
    gParams.SmsLengths = {70, 70, 70, 56};
}

// Every tenth contact without a name when `blanks`, so that it takes the fallback.
void addContacts(TdmData &data, int count, int names, bool blanks)
{
    data.conData().transaction();
    for (int i = 0; i < count; ++i)
        data.Query(QStringLiteral("insert into customer (name, mobile, sex, fposition, company, birthday, "
                                  "customergroupID) values (:n, :m, :s, '', :c, :b, '(1)')"),
                   {{QStringLiteral(":n"),
                     blanks && i % 10 == 0 ? QString() : QStringLiteral("张%1").arg(i % names)},
                    {QStringLiteral(":m"), QString::number(13000000000LL + i)},
                    {QStringLiteral(":s"), i % 2 ? QStringLiteral("男") : QStringLiteral("女")},
                    {QStringLiteral(":c"), QStringLiteral("远航公司")},
                    {QStringLiteral(":b"),
                     QStringLiteral("1990-%1-01 00:00:00").arg(1 + i % 12, 2, 10, QLatin1Char('0'))}});
    data.conData().commit();
}

int benchGroup()
{
    constexpr int kContacts = 100000;
    TempProgramFolder folder;
    TdmData data(folder.database());
    addContacts(data, kContacts, 5000, true);
    NumberStore numbers;
    for (int i = 0; i < kContacts; ++i)
        numbers.append(QString::number(13000000000LL + i));
    numbers.sort();
    QElapsedTimer timer;
    timer.start();
    const ContactValues contacts = LoadContactValues(data, &numbers);
    const double reading = seconds(timer);
    NumberStore few;
    few.append(QStringLiteral("13000000007"));
    timer.restart();
    const qsizetype found = LoadContactValues(data, &few).size();
    const double readingFew = seconds(timer);
    const QHash<QString, QString> fallbacks{{QStringLiteral("姓名"), QStringLiteral("客户")},
                                            {QStringLiteral("称呼"), QStringLiteral("客户")}};
    timer.restart();
    const PersonalisedGroups grouped = GroupPersonalised(
        QStringLiteral("尊敬的{称呼}，{公司}祝您{生日}生日快乐！回T退订"), numbers, contacts, fallbacks);
    const double grouping = seconds(timer);
    qsizetype requests = 0;
    for (const TextGroup &group : grouped.groups)
        requests += (group.numbers.size() + 99) / 100;
    std::printf("contacts read from the database:       %.3f s (%lld contacts); for one recipient %.3f s "
                "(%lld found)\n",
                reading, qlonglong(contacts.size()), readingFew, qlonglong(found));
    std::printf("template filled and grouped:           %.3f s (goal < 1 s) for %d recipients: %lld texts, "
                "%lld requests at 100 a request, %lld fallbacks\n",
                grouping, kContacts, qlonglong(grouped.groups.size()), qlonglong(requests),
                qlonglong(grouped.fellBack));
    return grouping < 1.0 ? 0 : 1;
}

int benchSend(int texts)
{
    const double floor = texts * 0.2;
    TempProgramFolder folder;
    setAccount();
    FakeServiceProcess service({QStringLiteral("--balance"), QStringLiteral("100000")});
    if (!service.start())
        return 1;
    service.exportGatewayAddress();
    TwebInterFace web(TwebInterFace::StatusPanel{}, QStringLiteral(NELVO_GATEWAY_LIBRARY));
    TdmData data(folder.database());
    // Every contact a name of its own: as many texts as recipients, one request each.
    addContacts(data, texts, texts, false);
    MessageComposer composer(gParams.SmsLengths, gParams.ChannelLength);
    RecipientListModel list(composer);
    NumberStore numbers;
    for (int i = 0; i < texts; ++i)
        numbers.append(QString::number(13000000000LL + i));
    list.AddBulk(std::move(numbers));
    composer.setContent(QStringLiteral("{姓名}，您的订单已发货，周末到店再享八折"));

    SendOptions options;
    options.account = {gParams.LoginID, gParams.AccountPwd};
    options.confirm = [](const QString &) { return true; };
    QElapsedTimer timer;
    timer.start();
    const SendReport report = SendPersonalised(web, data, composer, list, options, {});
    const double wall = seconds(timer);
    std::printf("personalised send of %d recipients: %d texts, %d requests, %lld accepted, %lld failed\n",
                texts, report.parts, report.requests, qlonglong(report.acceptedNumbers),
                qlonglong(report.failedNumbers));
    std::printf("wall time   %8.3f s\n", wall);
    std::printf("floor       %8.3f s  (%d requests x 200 ms)\n", floor, texts);
    std::printf("wall/floor  %8.4f    (goal <= 1.01)\n", wall / floor);
    return report.acceptedNumbers == texts && wall / floor <= 1.01 ? 0 : 1;
}

} // namespace

int main(int argc, char *argv[])
{
    QCoreApplication app(argc, argv);
    const QString which = argc > 1 ? QString::fromLocal8Bit(argv[1]) : QString();
    int failed = 0;
    if (which.isEmpty() || which == QLatin1String("group"))
        failed |= benchGroup();
    if (which.isEmpty() || which == QLatin1String("send"))
        failed |= benchSend(argc > 2 ? std::atoi(argv[2]) : 1000);
    return failed;
}
