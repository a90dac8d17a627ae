// The send history over 100,000 sends: the picker's query with its filters until the first screen of
// rows is there (what the user waits for), and until every row is read. Prints the figures.
#include "DataModule.h"
#include "ProgramFolder.h"
#include "SendHistory.h"
#include "TempProgramFolder.h"

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QSqlQueryModel>

#include <cstdio>

namespace {

// 100,000 sends make enough rows that reading all of them takes far longer than filling the first
// screen, which is the gap the figures show.
constexpr int kSends = 100000;

// All inserts run inside one transaction with one prepared statement, so the 100,000 rows are
// written and committed once rather than row by row.
void fill(TdmData &data)
{
    data.conData().transaction();
    QSqlQuery insert(data.conData());
    insert.prepare(
        QStringLiteral("insert into smssendlist (loginid, sendlist, sendtext, sendtime, listcount, "
                       "committime, smsfolder, sendstatus) values (:l, :n, :t, :s, :c, :s, :f, :st)"));
    const QDateTime first(QDate(2026, 1, 1), QTime(8, 0));
    for (int i = 0; i < kSends; ++i) {
        // 100,000 sends over 100 days; one in ten failed, one in twenty of another account.
        const QDateTime when = first.addSecs(qint64(i) * 86);
        // Every twentieth send (5,000 rows) belongs to another account, which the queries for demo
        // must skip.
        insert.bindValue(QStringLiteral(":l"),
                         i % 20 == 0 ? QStringLiteral("other") : QStringLiteral("demo"));
        insert.bindValue(QStringLiteral(":n"), QStringLiteral("/sendlist/%1succ.txt").arg(i));
        // Only every seventh text contains the keyword searched for below, so the keyword run
        // returns about one row in seven of demo's.
        insert.bindValue(QStringLiteral(":t"), i % 7 == 0
                                                   ? QStringLiteral("会议通知：明天下午三点开会 %1").arg(i)
                                                   : QStringLiteral("促销活动，全场八折 %1").arg(i));
        // The statement names :s for both sendtime and committime, so this one value fills both
        // columns.
        insert.bindValue(QStringLiteral(":s"), DbDateTime(when));
        insert.bindValue(QStringLiteral(":c"), 100 + i % 50);
        // Folder 3 and status 0 go together on every tenth send; since every twentieth is also a
        // tenth, each other-account send is one of the failed ones.
        insert.bindValue(QStringLiteral(":f"), i % 10 == 0 ? 3 : 2);
        insert.bindValue(QStringLiteral(":st"), i % 10 == 0 ? 0 : 1);
        insert.exec();
    }
    data.conData().commit();
}

void run(TdmData &data, const char *label, const SendHistoryFilter &filter)
{
    QElapsedTimer timer;
    // The timer starts before the model exists, so both figures include building and running the
    // query.
    timer.start();
    QSqlQueryModel model;
    model.setQuery(QuerySendHistory(data, QStringLiteral("demo"), filter));
    // Here rowCount counts only the rows the model has fetched so far, which is what the first
    // screen shows.
    const int firstScreen = model.rowCount();
    const double shown = double(timer.nsecsElapsed()) / 1e6;
    while (model.canFetchMore())
        model.fetchMore();
    // Measured from the same start, so "all" includes the first-screen time.
    const double all = double(timer.nsecsElapsed()) / 1e6;
    std::printf("%-28s first %4d rows %7.1f ms (goal < 100 ms); all %6d rows %7.1f ms\n", label, firstScreen,
                shown, model.rowCount(), all);
}

} // namespace

int main(int argc, char *argv[])
{
    QCoreApplication app(argc, argv);
    TempProgramFolder folder;
    TdmData data(folder.database());
    fill(data);
    // The filter is the first and last day plus a keyword; an empty string means no keyword, and
    // every run asks only for demo's sends.
    run(data, "last 7 days, no keyword", {QDate(2026, 4, 4), QDate(2026, 4, 10), QString()});
    run(data, "all 100 days, no keyword", {QDate(2026, 1, 1), QDate(2026, 4, 30), QString()});
    run(data, "all 100 days, keyword 开会", {QDate(2026, 1, 1), QDate(2026, 4, 30), QStringLiteral("开会")});
    // The keyword occurs in neither text, so the query reads through every row yet returns none.
    run(data, "nothing matches", {QDate(2026, 1, 1), QDate(2026, 4, 30), QStringLiteral("没有")});
    return 0;
}
