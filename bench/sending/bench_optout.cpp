// Figures of the opt-out list and personalised texts, without the gateway:
//   1. a 1,000,000-number recipient list losing a 1,000,000-number opt-out list (half of it on the
//      recipient list), as a send does before its confirmation: reading the list from the database,
//      and taking it out of the recipients; beside it today's list path (copy and duplicate filter);
//   2. a template filled for 100,000 contacts and the texts grouped.
#include "DataModule.h"
#include "MessageTemplate.h"
#include "NumberStore.h"
#include "OptOutList.h"
#include "TempProgramFolder.h"

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QSqlQuery>

#include <cstdio>

namespace {

double seconds(const QElapsedTimer &timer)
{
    return double(timer.nsecsElapsed()) / 1e9;
}

} // namespace

int main(int argc, char *argv[])
{
    QCoreApplication app(argc, argv);
    const int numbers = argc > 1 ? std::max(1, std::atoi(argv[1])) : 1000000;
    TempProgramFolder folder;
    TdmData data(folder.databaseFile());
    OptOutList list(data, QStringLiteral("demo"));

    // Every other opted-out number is a recipient too.
    {
        QSqlDatabase db = data.conData();
        db.transaction();
        QSqlQuery insert(db);
        insert.prepare(QStringLiteral("insert into optout (loginid, mobile, addtime, source) values "
                                      "('demo', :m, '2026-12-12 10:00:00', 'TD')"));
        for (int i = 0; i < numbers; ++i) {
            insert.bindValue(QStringLiteral(":m"), QString::number(13000000000LL + qint64(i) * 2));
            insert.exec();
        }
        db.commit();
    }
    NumberStore recipients;
    recipients.reserve(numbers);
    for (int i = 0; i < numbers; ++i)
        recipients.append(QString::number(13000000000LL + qint64(i)));
    recipients.sort();

    QElapsedTimer timer;
    timer.start();
    NumberStore today = recipients;
    const qsizetype duplicates = today.removeDuplicates();
    const double todayPath = seconds(timer);

    timer.restart();
    const NumberStore listed = list.Numbers();
    const double reading = seconds(timer);
    timer.restart();
    const NumberStore taken = TakeOptedOut(today, listed);
    const double taking = seconds(timer);
    std::printf("recipients %d, opt-out list %lld, duplicates %lld\n", numbers, qlonglong(listed.size()),
                qlonglong(duplicates));
    std::printf("today's path (copy, duplicate filter): %.3f s\n", todayPath);
    std::printf("opt-out list read from the database:   %.3f s\n", reading);
    std::printf("opted-out numbers taken out:           %.3f s (%lld taken, %lld left)\n", taking,
                qlonglong(taken.size()), qlonglong(today.size()));
    std::printf("more than today's path:                %.3f s (goal < 0.3 s)\n", reading + taking);

    const int contacts = 100000;
    QList<QHash<QString, QString>> values;
    values.reserve(contacts);
    for (int i = 0; i < contacts; ++i)
        values.append(ContactPlaceholderValues(i % 10 == 0 ? QString() : QStringLiteral("张%1").arg(i % 5000),
                                               i % 2 ? QStringLiteral("男") : QStringLiteral("女"),
                                               QStringLiteral("远航公司"), QString(),
                                               QDate(1990, 1 + i % 12, 1)));
    const QHash<QString, QString> fallbacks{{QStringLiteral("姓名"), QStringLiteral("客户")},
                                            {QStringLiteral("称呼"), QStringLiteral("客户")}};
    const QString text = QStringLiteral("尊敬的{称呼}，{公司}祝您{生日}生日快乐！回T退订");
    timer.restart();
    TextGrouper grouper;
    for (int i = 0; i < contacts; ++i) {
        bool fellBack = false;
        const QString filled = FillTemplate(text, values.at(i), fallbacks, &fellBack);
        grouper.add(QString::number(13000000000LL + i), filled);
        grouper.fellBack += fellBack;
    }
    const QList<TextGroup> groups = grouper.take();
    std::printf("template filled for %d contacts and grouped: %.3f s (goal < 1 s), %lld texts, %lld requests "
                "at 100 a request\n",
                contacts, seconds(timer), qlonglong(groups.size()), qlonglong(RequestCount(groups, 100)));
    return 0;
}
