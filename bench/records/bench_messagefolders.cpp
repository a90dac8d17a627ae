// The message folders over a million stored messages, and one large reply of the receive run. Prints the
// figures; asserts nothing. Run with QT_QPA_PLATFORM=offscreen (bench/run-both-stores.sh for both stores).
//   1. "查询" to the first screen of the grid: 10 accounts, 5 folders, a year of dates (one account's folder
//      over the whole year), then every message in one account's folder; in that folder, a click on each
//      column title (ascending, then descending) to the first screen in the new order.
//   2. Scrolling to the last row of the million-message folder: the process's peak resident memory.
//   3. One recvSMS reply of 10,000 records parsed and stored.
#include "DataModule.h"
#include "FolderMessages.h"
#include "SmsReceiver.h"
#include "TempProgramFolder.h"
#include "TgParams.h"
#include "uit_RecSMSHistory.h"

#include <QApplication>
#include <QDateEdit>
#include <QElapsedTimer>
#include <QFile>
#include <QScrollBar>
#include <QSqlQuery>
#include <QTableView>

#include <cstdio>

namespace {

int kMessages = 1000000; // --messages N for a smaller store

long statusKb(const char *field)
{
    QFile status(QStringLiteral("/proc/self/status"));
    if (!status.open(QIODevice::ReadOnly))
        return -1;
    for (const QByteArray &line : status.readAll().split('\n'))
        if (line.startsWith(field))
            return line.mid(int(qstrlen(field))).trimmed().split(' ').first().toLong();
    return -1;
}

constexpr int kRowsPerInsert = 250;
constexpr int kContacts = 20000;

QString contactNumber(int contact)
{
    return QStringLiteral("139%1").arg((contact * 7919) % 100000000, 8, 10, QLatin1Char('0'));
}

void fill(TdmData &data, bool spread)
{
    QSqlDatabase db = data.conData();
    // The grid's indexes take rows in no particular order: with SQLite's small default cache every row
    // would read their pages from the file again. The load is not what is measured.
    if (!data.IsServer())
        data.ExecuteText(QStringLiteral("PRAGMA cache_size = -1000000"));
    db.transaction();
    // Many rows to a statement: a server would otherwise spend the time on round trips.
    QString sql = QStringLiteral("insert into smssendlist (loginid, smsfolder, smstype, sendlist, listcount, "
                                 "sendtext, sendtime, committime, schetime, read) values ");
    for (int r = 0; r < kRowsPerInsert; ++r)
        sql += (r ? QStringLiteral(", ") : QString()) + QStringLiteral("(?, ?, ?, ?, ?, ?, ?, ?, ?, ?)");
    QSqlQuery insert(db);
    insert.prepare(sql);
    const QDateTime start(QDate(2026, 1, 1), QTime(0, 0));
    for (int i = 0; i < kMessages; ++i) {
        const QDateTime at = start.addSecs(qint64(i) * 31 + (i % 7));
        const QString when = DbDateTime(at);
        // Schedules in both stored forms and none, numbers with and without a leading zero.
        const QDateTime planned = at.addSecs(qint64(i % 977) * 3600);
        const QString schedule = i % 4 == 0   ? planned.toString(QStringLiteral("yyyyMMddhhmmss"))
                                 : i % 4 == 1 ? planned.toString(QStringLiteral("yyyy-MM-dd hh:mm:00"))
                                              : QString(QLatin1String(""));
        insert.addBindValue(spread ? QStringLiteral("acct%1").arg(i % 10) : QStringLiteral("acct0"));
        insert.addBindValue(spread ? 1 + (i / 10) % 5 : 1);
        insert.addBindValue(i % 3 ? QStringLiteral("发送") : QStringLiteral("接收"));
        // Two messages in five go to a contact of the address book, the others to numbers not in it.
        insert.addBindValue(i % 5 < 2 ? contactNumber((i * 31) % kContacts)
                                      : (i % 5 == 2 ? QStringLiteral("0138%1") : QStringLiteral("138%1"))
                                            .arg((i * 7919) % 100000000, 8, 10, QLatin1Char('0')));
        insert.addBindValue(1 + i % 50);
        insert.addBindValue(QStringLiteral("%1第%2条短信，周末促销，欢迎光临本店选购。")
                                .arg(QChar(0x4e00 + (i * 31) % 20000))
                                .arg(i));
        insert.addBindValue(when);
        insert.addBindValue(when);
        insert.addBindValue(schedule);
        insert.addBindValue(i % 2);
        if ((i + 1) % kRowsPerInsert == 0)
            insert.exec();
    }
    // The address book: names from all over the Chinese characters, a few shared by two contacts.
    QSqlQuery contact(db);
    contact.prepare(QStringLiteral("insert into customer (name, mobile) values (?, ?)"));
    for (int k = 0; k < kContacts; ++k) {
        contact.addBindValue(QStringLiteral("%1%2客户%3")
                                 .arg(QChar(0x4e00 + (k * 37) % 20000), QChar(0x4e00 + (k * 101) % 20000))
                                 .arg(k % 19000));
        contact.addBindValue(contactNumber(k));
        contact.exec();
    }
    db.commit();
    // The statistics a server gathers on its own soon after a load like this one.
    if (data.IsServer())
        data.ExecuteText(QStringLiteral("ANALYZE"));
    else
        data.ExecuteText(QStringLiteral("PRAGMA cache_size = -2000"));
}

// From "查询" to a painted first screen.
double firstScreenMs(TfrmRecSMSHistory &window)
{
    QElapsedTimer timer;
    timer.start();
    window.btnQueryClick();
    window.grdHistory->viewport()->repaint();
    return double(timer.nsecsElapsed()) / 1e6;
}

void measureFolders(bool spread)
{
    TempProgramFolder folder;
    TdmData data(folder.database());
    QElapsedTimer timer;
    timer.start();
    fill(data, spread);
    std::printf("%s: %d messages stored in %.1f s\n", spread ? "spread" : "one folder", kMessages,
                double(timer.elapsed()) / 1000.0);

    gParams.LoginID = QStringLiteral("acct0");
    TfrmRecSMSHistory window(data, [] { return nullptr; });
    window.resize(1024, 700);
    window.show();
    window.FormShow();
    window.datStartTime->setDate(QDate(2026, 1, 1));
    window.datEndTime->setDate(QDate(2026, 12, 31));
    // The first query warms SQLite's page cache as any earlier use of the window would.
    firstScreenMs(window);
    double best = 1e9;
    for (int i = 0; i < 5; ++i)
        best = qMin(best, firstScreenMs(window));
    std::printf("  查询 to first screen: %.2f ms (best of 5)\n", best);
    if (spread)
        return;

    // A click on each title, then on it again: from the click to the painted first screen in that order.
    static const char *const names[] = {"类型",     "时间", "定时时间", "短信内容",
                                        "号码个数", "姓名", "发送号码"};
    for (int column = 0; column < FolderMessages::ColumnCount; ++column) {
        double figures[2] = {};
        for (const Qt::SortOrder order : {Qt::AscendingOrder, Qt::DescendingOrder}) {
            double fastest = 1e9;
            for (int i = 0; i < 3; ++i) {
                // From another order, so that each round sorts afresh.
                window.SortGrid(column == FolderMessages::ColTime ? FolderMessages::ColType
                                                                  : FolderMessages::ColTime,
                                Qt::DescendingOrder);
                timer.restart();
                window.SortGrid(column, order);
                window.grdHistory->viewport()->repaint();
                fastest = qMin(fastest, double(timer.nsecsElapsed()) / 1e6);
            }
            figures[order == Qt::AscendingOrder ? 0 : 1] = fastest;
        }
        std::printf("  sort by %s: ascending %.2f ms, descending %.2f ms (best of 3)\n", names[column],
                    figures[0], figures[1]);
    }
    window.SortGrid(FolderMessages::ColTime, Qt::DescendingOrder);

    timer.restart();
    QScrollBar *bar = window.grdHistory->verticalScrollBar();
    // Scroll as a user dragging the thumb to the end: the keys keep arriving while the view follows.
    while (!window.Messages().IsComplete()) {
        QApplication::processEvents();
        bar->setValue(bar->maximum());
        window.grdHistory->viewport()->repaint();
    }
    window.grdHistory->scrollToBottom();
    window.grdHistory->viewport()->repaint();
    std::printf("  rows %d, last row reached in %.1f s; resident %ld kB, peak %ld kB\n",
                window.Messages().rowCount(), double(timer.elapsed()) / 1000.0, statusKb("VmRSS:"),
                statusKb("VmHWM:"));
}

void largeReply()
{
    TempProgramFolder folder;
    TdmData data(folder.database());
    gParams.LoginID = QStringLiteral("demo");
    QStringList records;
    for (int i = 0; i < 10000; ++i)
        records << QStringLiteral("%1|139%2|10657|1|2026-12-12 09:%3:00|回复%1：收到，谢谢！")
                       .arg(i)
                       .arg(i, 8, 10, QLatin1Char('0'))
                       .arg(i % 60, 2, 10, QLatin1Char('0'));
    const QString reply = records.join(QStringLiteral("#####")) + QStringLiteral("#####");
    bool asked = false;
    TSmsReceiver receiver(
        data, nullptr, gParams.LoginID,
        [&] {
            const bool first = !asked;
            asked = true;
            return first ? reply : QString();
        },
        [](const QString &) {});
    QElapsedTimer timer;
    timer.start();
    const int count = receiver.Receive(0);
    std::printf("reply of 10,000 records (%lld characters): %d stored in %.1f ms\n", qlonglong(reply.size()),
                count, double(timer.nsecsElapsed()) / 1e6);
}

} // namespace

int main(int argc, char **argv)
{
    QApplication app(argc, argv);
    std::setvbuf(stdout, nullptr, _IOLBF, 0); // figures as they come, also into a pipe
    // --one-folder: only the folder of a million messages and its sorts.
    const bool oneFolder = app.arguments().contains(QStringLiteral("--one-folder"));
    const qsizetype count = app.arguments().indexOf(QStringLiteral("--messages"));
    if (count > 0 && count + 1 < app.arguments().size())
        kMessages = qMax(1000, app.arguments().at(count + 1).toInt());
    if (!oneFolder)
        measureFolders(true);
    measureFolders(false);
    if (!oneFolder)
        largeReply();
    return 0;
}
