// 发送统计 over a year of 1,000,000 stored messages of one account (two thirds sent: most accepted, some
// failed or of unknown outcome, some to a file of numbers, texts of 20 to 150 characters to every carrier;
// one third answers) and 20,000 opt-outs. Prints the figures; asserts nothing. Run both stores side by side:
//   bench/run-both-stores.sh build/bench/bench_statistics [messages [every-length]]
//   1. storing the messages, the triggers keeping the per-day totals as they go;
//   2. the figures of the year per day, week and month (best of 5), and the same figures counted from the
//      messages themselves, as they would be without the totals (and whether both agree);
//   3. the window: opened (on its last 30 days) to a painted screen, then 今年 per day, week and month.
#include "Clock.h"
#include "CommonHelpers.h"
#include "DataModule.h"
#include "SendStatistics.h"
#include "TempProgramFolder.h"
#include "uit_SendStatistics.h"

#include <QApplication>
#include <QChartView>
#include <QComboBox>
#include <QElapsedTimer>
#include <QRadioButton>
#include <QSqlError>
#include <QSqlQuery>
#include <QTableWidget>

#include <cstdio>
#include <functional>

namespace {

const QDateTime kYearStart(QDate(2026, 1, 1), QTime(0, 0));

double ms(const QElapsedTimer &timer)
{
    return double(timer.nsecsElapsed()) / 1e6;
}

// Each day's sends use a few texts, personalised by a few characters (a name, an amount), 24 to 136
// characters long, so some go as several messages; `everyLength` gives every day texts of every length
// from 20 to 150 instead, the most per-day totals a day's messages can make.
void fill(TdmData &data, int messages, bool everyLength)
{
    const QString text =
        QStringLiteral(
            "尊敬的会员您好，本店周末全场八折，新到春装欢迎选购，凭短信到店再送精美礼品一份，"
            "详情请致电本店客服热线，或回复本短信咨询。本店地址：解放路一百二十八号，营业时间早九点至晚九点，"
            "节假日照常营业，欢迎光临。回T退订")
            .repeated(2);
    const char *prefixes[] = {"139", "138", "133", "189", "010", "150", "131", "186"};
    QSqlDatabase db = data.conData();
    db.transaction();
    QSqlQuery insert(db);
    insert.prepare(
        QStringLiteral("insert into smssendlist (loginid, sendlist, sendtext, sendtime, listcount, "
                       "committime, smsfolder, sendstatus, smstype) values (?, ?, ?, ?, ?, ?, ?, ?, ?)"));
    const qint64 spacing = 365LL * 86400 / messages;
    {
        for (int i = 0; i < messages; ++i) {
            const QString when = DbDateTime(kYearStart.addSecs(qint64(i) * spacing));
            const bool received = i % 3 == 0;
            const bool batch = !received && i % 50 == 1;
            const int status = received ? -1 : (i % 40 == 2 ? 0 : (i % 97 == 5 ? 2 : 1));
            insert.addBindValue(QStringLiteral("demo"));
            insert.addBindValue(batch ? QStringLiteral("/sendlist/%1succ.txt").arg(i)
                                      : QString::fromLatin1(prefixes[i % 8]) +
                                            QStringLiteral("%1").arg(i % 100000000, 8, 10, QLatin1Char('0')));
            const qint64 day = qint64(i) * spacing / 86400;
            const int length =
                everyLength ? 20 + (i * 7) % 131 : 24 + int((day * 13 + (i % 4) * 29) % 110) + (i / 4) % 4;
            insert.addBindValue(text.left(received ? 4 : length));
            insert.addBindValue(when);
            insert.addBindValue(batch ? double(100 + i % 400) : 1.0);
            insert.addBindValue(status == 1 || received ? QVariant(when)
                                                        : QVariant(QMetaType(QMetaType::QString)));
            insert.addBindValue(received ? 1 : (status == 1 ? 2 : 3));
            insert.addBindValue(status < 0 ? QVariant(QMetaType(QMetaType::Int)) : QVariant(status));
            insert.addBindValue(received ? QStringLiteral("接收") : QStringLiteral("发送"));
            if (!insert.exec()) {
                std::printf("insert failed: %s\n", qPrintable(insert.lastError().text()));
                return;
            }
        }
    }
    QSqlQuery optOut(db);
    optOut.prepare(
        QStringLiteral("insert into optout (loginid, mobile, addtime, source) values ('demo', ?, ?, 'TD')"));
    for (int i = 0; i < 20000; ++i) {
        optOut.addBindValue(QString::number(13700000000LL + i));
        optOut.addBindValue(DbDateTime(kYearStart.addSecs(qint64(i) * 1577)));
        optOut.exec();
    }
    db.commit();
}

StatsRequest yearOf(StatsGrouping grouping)
{
    StatsRequest request;
    request.loginId = QStringLiteral("demo");
    request.from = QDate(2026, 1, 1);
    request.to = QDate(2026, 12, 31);
    request.grouping = grouping;
    request.lengths = CarrierLengths(70);
    request.channelLength = 70;
    return request;
}

// The year's sent numbers, accepted numbers and answers counted from the messages, per day.
double fromTheRows(TdmData &data, qint64 *numbers, qint64 *accepted, qint64 *answers)
{
    QElapsedTimer timer;
    timer.start();
    QSqlQuery query = data.Query(
        QStringLiteral("select substr(sendtime, 1, 10), "
                       "sum(case when smstype <> '接收' then listcount else 0 end), "
                       "sum(case when smstype <> '接收' and sendstatus = 1 then listcount else 0 end), "
                       "sum(case when smstype = '接收' then 1 else 0 end) "
                       "from smssendlist where loginid = :pid and sendtime >= :first and sendtime < :after "
                       "and smsfolder <> 4 group by substr(sendtime, 1, 10)"),
        {{QStringLiteral(":pid"), QStringLiteral("demo")},
         {QStringLiteral(":first"), QStringLiteral("2026-01-01")},
         {QStringLiteral(":after"), QStringLiteral("2027-01-01")}});
    *numbers = *accepted = *answers = 0;
    while (query.next()) {
        *numbers += qint64(query.value(1).toDouble());
        *accepted += qint64(query.value(2).toDouble());
        *answers += query.value(3).toLongLong();
    }
    return ms(timer);
}

double painted(TfrmSendStatistics &window, const std::function<void()> &change)
{
    QElapsedTimer timer;
    timer.start();
    change();
    window.grdStats->viewport()->repaint();
    window.chtStats->viewport()->repaint();
    return ms(timer);
}

} // namespace

int main(int argc, char **argv)
{
    QApplication app(argc, argv);
    const int messages = argc > 1 ? std::max(1, std::atoi(argv[1])) : 1000000;
    const bool everyLength = argc > 2 && QByteArray(argv[2]) == "every-length";
    TempProgramFolder folder;
    TdmData data(folder.database());
    QElapsedTimer timer;
    timer.start();
    fill(data, messages, everyLength);
    std::printf("%d messages and 20,000 opt-outs stored in %.1f s (totals kept by the triggers)\n", messages,
                double(timer.elapsed()) / 1000.0);
    QSqlQuery totals = data.ExecuteText(QStringLiteral("select count(*) from smsdaytotal"));
    totals.next();
    std::printf("  per-day totals: %lld rows\n", totals.value(0).toLongLong());

    const char *names[] = {"day", "week", "month"};
    SendStatistics year;
    for (int g = 0; g < 3; ++g) {
        LoadSendStatistics(data, yearOf(StatsGrouping(g)));
        double best = 1e9;
        for (int i = 0; i < 5; ++i) {
            timer.restart();
            year = LoadSendStatistics(data, yearOf(StatsGrouping(g)));
            best = qMin(best, ms(timer));
        }
        std::printf("  the year per %-5s: %3lld periods in %6.2f ms (best of 5)\n", names[g],
                    qlonglong(year.periods.size()), best);
    }
    std::printf(
        "  year: %lld numbers, %lld messages, %lld accepted, %lld failed, %lld unknown, %lld answers, "
        "%lld opt-outs\n",
        year.total.numbers, year.total.messages, year.total.accepted, year.total.failed, year.total.unknown,
        year.total.answers, year.total.optOuts);
    qint64 numbers = 0, accepted = 0, answers = 0;
    fromTheRows(data, &numbers, &accepted, &answers);
    const double direct = fromTheRows(data, &numbers, &accepted, &answers);
    std::printf("  the same per day from the messages themselves: %.1f ms; they %s\n", direct,
                numbers == year.total.numbers && accepted == year.total.accepted &&
                        answers == year.total.answers
                    ? "agree"
                    : "DISAGREE");

    nelvo::setClock([] { return QDateTime(QDate(2026, 12, 31), QTime(17, 0)); });
    timer.restart();
    TfrmSendStatistics window(data, QStringLiteral("demo"), CarrierLengths(70), 70);
    window.resize(1024, 700);
    window.show();
    QApplication::processEvents();
    window.repaint();
    std::printf("window opened and painted (近30天, per day): %.1f ms\n", ms(timer));
    const int thisYear = window.cbbPreset->findText(QStringLiteral("今年"));
    std::printf("  今年 per day:   %.1f ms\n", painted(window, [&] {
                    window.cbbPreset->setCurrentIndex(thisYear);
                    Q_EMIT window.cbbPreset->activated(thisYear);
                }));
    std::printf("  今年 per week:  %.1f ms\n", painted(window, [&] { window.rbtnWeek->click(); }));
    std::printf("  今年 per month: %.1f ms\n", painted(window, [&] { window.rbtnMonth->click(); }));
    return 0;
}
