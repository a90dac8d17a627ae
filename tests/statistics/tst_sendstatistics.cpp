/*
 * Checks LoadSendStatistics against smssendlist and optout rows that the test inserts. It covers
 * which rows count as numbers, messages, accepted, failed, unknown, answers and opt-outs, on which
 * day, and in which day, week or month period, along with the period labels. initTestCase fills
 * one database shared by the read-only tests, and tests that change rows or the schema make their
 * own TempProgramFolder database. The daily totals are compared with a rebuild from scratch after
 * rows are filed, moved and deleted, and after an upgrade from schema version 2. PresetRange is
 * checked against a fixed today.
 */
#include "CommonHelpers.h"
#include "DailyTotals.h"
#include "DataModule.h"
#include "MessageText.h"
#include "RowFiling.h"
#include "Schema.h"
#include "SendStatistics.h"
#include "TempProgramFolder.h"

#include <QtTest>

using Figures = QList<qint64>; // numbers, messages, accepted, failed, unknown, answers, optOuts
using FigureRows = QList<Figures>;

namespace {

// Bound for sendtime and committime when a row has none.
const QVariant kNull{QMetaType(QMetaType::QString)};

// One smssendlist row as fill writes it. listcount is the count of numbers the row stands for.
struct Row
{
    const char *loginid;
    const char *sendtime; // nullptr: none
    const char *sendlist;
    // Length of the text in characters; insert repeats one character that many times.
    int textLength;
    double listcount;
    // smsfolder: as fill's rows use it, 1 holds answers in the inbox, 4 holds rows still waiting,
    // and 12 is a folder of the user's.
    int folder;
    // sendstatus: in the expected figures, 1 counts as accepted, 0 as failed and 2 as unknown.
    int status; // -1: null
    const char *type;
};

// The send time goes into both sendtime and committime, and a status below 0 binds a NULL integer.
// Returns the new row's id, which RowFiling needs.
qint64 insert(TdmData &data, const Row &row)
{
    QSqlQuery query = data.Query(
        QStringLiteral(
            "insert into smssendlist (loginid, sendlist, sendtext, sendtime, listcount, committime, "
            "smsfolder, sendstatus, smstype) values (:l, :n, :t, :s, :c, :s2, :f, :st, :ty)"),
        {{QStringLiteral(":l"), QString::fromUtf8(row.loginid)},
         {QStringLiteral(":n"), QString::fromUtf8(row.sendlist)},
         {QStringLiteral(":t"), QString(row.textLength, QChar(u'好'))},
         {QStringLiteral(":s"), row.sendtime ? QVariant(QString::fromUtf8(row.sendtime)) : kNull},
         {QStringLiteral(":c"), row.listcount},
         {QStringLiteral(":s2"), row.sendtime ? QVariant(QString::fromUtf8(row.sendtime)) : kNull},
         {QStringLiteral(":f"), row.folder},
         {QStringLiteral(":st"), row.status < 0 ? QVariant(QMetaType(QMetaType::Int)) : QVariant(row.status)},
         {QStringLiteral(":ty"), QString::fromUtf8(row.type)}});
    return query.lastInsertId().toLongLong();
}

void optOut(TdmData &data, const char *loginid, const char *mobile, const char *addtime)
{
    data.Query(
        QStringLiteral("insert into optout (loginid, mobile, addtime, source) values (:l, :m, :a, 'TD')"),
        {{QStringLiteral(":l"), QString::fromUtf8(loginid)},
         {QStringLiteral(":m"), QString::fromUtf8(mobile)},
         {QStringLiteral(":a"), QString::fromUtf8(addtime)}});
}

// March and April 2026 of the account "demo": 2026-03-08 is a Sunday, 03-30 to 04-05 is ISO week 14.
void fill(TdmData &data)
{
    // Trace for 2026-03-31: three sends to three numbers. 150 characters at 70 to a Mobile number
    // make 3 messages, 60 at 56 to PHS make 2, and 71 at 70 to Unicom make 2, so 7 in all. The row
    // of "Demo" counts for "demo". With the inbox answer and the opt-out at 09:00:05 this gives
    // {3, 7, 3, 0, 0, 1, 1}. The pending row at 12:00 and the "other" rows stay out.
    const Row rows[] = {
        // one number, one short text: one message
        {"demo", "2026-03-02 09:00:00", "13900000001", 10, 1, 2, 1, "发送"},
        // 250 numbers in a file, a text that fills one message of the channel
        {"demo", "2026-03-02 10:00:00", "/sendlist/20260302100000succ.txt", 70, 250, 2, 1, "发送"},
        // the last second of the week: failed, three numbers
        {"demo", "2026-03-08 23:59:59", "/sendlist/20260308235959fail.txt", 5, 3, 3, 0, "发送"},
        // the first second of the next: outcome unknown, moved to a folder of the user's
        {"demo", "2026-03-09 00:00:00", "13300000000", 20, 1, 12, 2, "发送"},
        // long texts the service takes as several messages: Mobile 150 of 70, PHS 60 of 56, Unicom 71 of 70
        {"demo", "2026-03-31 12:00:00", "13800000000", 150, 1, 2, 1, "发送"},
        {"demo", "2026-03-31 12:00:01", "01012345678", 60, 1, 2, 1, "发送"},
        {"Demo", "2026-03-31 12:00:02", "13100000000", 71, 1, 2, 1, "发送"},
        {"demo", "2026-04-01 08:00:00", "13900000002", 30, 1, 2, 1, "发送"},
        // answers: in the inbox, and one moved to a folder
        {"demo", "2026-03-31 09:00:00", "13900000001", 2, 1, 1, -1, "接收"},
        {"demo", "2026-04-02 18:30:00", "13900000002", 2, 1, 12, -1, "接收"},
        // spreadsheet rows waiting to be sent are not sent, with or without a time
        {"demo", nullptr, "13900000003", 10, 1, 4, 0, "发送"},
        {"demo", "2026-03-31 12:00:00", "13900000004", 10, 1, 4, 0, "发送"},
        // a row a killed send left in flight has no day to count on
        {"demo", nullptr, "13900000005", 10, 1, 3, 2, "发送"},
        // outside the dates of every case, and another account
        {"demo", "2026-02-28 23:59:59", "13900000006", 10, 1, 2, 1, "发送"},
        {"demo", "2026-05-04 00:00:00", "13900000007", 10, 1, 2, 1, "发送"},
        {"other", "2026-03-31 12:00:00", "13900000008", 10, 1, 2, 1, "发送"},
        {"other", "2026-03-31 09:00:00", "13900000008", 2, 1, 1, -1, "接收"},
    };
    for (const Row &row : rows)
        insert(data, row);
    optOut(data, "demo", "13900000001", "2026-03-31 09:00:05");
    // Opt-outs count on the day of addtime. This one, at the last second of 2026-04-05, still
    // falls in week 14.
    optOut(data, "demo", "13900000009", "2026-04-05 23:59:59");
    optOut(data, "other", "13900000008", "2026-03-31 09:00:05");
}

// CarrierLengths(channel) gives the per-carrier lengths that turn text lengths into messages.
StatsRequest request(const QDate &from, const QDate &to, StatsGrouping grouping, int channel = 70)
{
    StatsRequest r;
    r.loginId = QStringLiteral("demo");
    r.from = from;
    r.to = to;
    r.grouping = grouping;
    r.lengths = CarrierLengths(channel);
    r.channelLength = channel;
    return r;
}

// StatsValues lists the seven figures in the order of Figures.
FigureRows figuresOf(const SendStatistics &statistics)
{
    FigureRows rows;
    for (const StatsPeriod &period : statistics.periods)
        rows.append(StatsValues(period.figures));
    return rows;
}

QStringList labelsOf(const SendStatistics &statistics)
{
    QStringList labels;
    for (const StatsPeriod &period : statistics.periods)
        labels.append(period.label);
    return labels;
}

// The totals as the rows say now, made again from scratch as an upgrade makes them.
void rebuildTotals(TdmData &data)
{
    // Only the last two statements that DailyTotalStatements returns for this connection are run.
    const QStringList statements = DailyTotalStatements(data.conData());
    data.ExecuteText(statements.at(statements.size() - 2));
    data.ExecuteText(statements.last());
}

} // namespace

// The figures of 发送统计 against a database the test builds: which rows count as what, on which day, in
// which period, and the totals the database keeps as rows are sent, moved and deleted.
class TestSendStatistics : public QObject
{
    Q_OBJECT

    std::unique_ptr<TempProgramFolder> m_folder;
    // Declared after m_folder, so it is destroyed before it.
    std::unique_ptr<TdmData> m_data;

private Q_SLOTS:
    void initTestCase()
    {
        m_folder = std::make_unique<TempProgramFolder>();
        m_data = std::make_unique<TdmData>(m_folder->database());
        QVERIFY2(m_data->IsOpen(), qPrintable(m_data->OpenError()));
        fill(*m_data);
    }

    void periods_data()
    {
        QTest::addColumn<QDate>("from");
        QTest::addColumn<QDate>("to");
        QTest::addColumn<int>("grouping");
        QTest::addColumn<QStringList>("labels");
        QTest::addColumn<FigureRows>("figures");
        const auto day = int(StatsGrouping::Day);
        const auto week = int(StatsGrouping::Week);
        const auto month = int(StatsGrouping::Month);
        QTest::newRow("days: the last and first second of a week")
            << QDate(2026, 3, 8) << QDate(2026, 3, 9) << day
            << QStringList{"2026-03-08 周日", "2026-03-09 周一"}
            << FigureRows{{3, 3, 0, 3, 0, 0, 0}, {1, 1, 0, 0, 1, 0, 0}};
        QTest::newRow("days: parts per number, an answer, an opt-out, a pending row not sent")
            << QDate(2026, 3, 31) << QDate(2026, 3, 31) << day << QStringList{"2026-03-31 周二"}
            << FigureRows{{3, 7, 3, 0, 0, 1, 1}};
        QTest::newRow("days without traffic are zeros")
            << QDate(2026, 3, 3) << QDate(2026, 3, 4) << day
            << QStringList{"2026-03-03 周二", "2026-03-04 周三"}
            << FigureRows{{0, 0, 0, 0, 0, 0, 0}, {0, 0, 0, 0, 0, 0, 0}};
        // Week 10 holds 1 + 250 + 3 numbers and as many messages, because each text fits one
        // message: 251 are accepted and 3 failed. The first week is cut to 03-01 alone, which
        // leaves out the February row.
        QTest::newRow("weeks cut to the dates")
            << QDate(2026, 3, 1) << QDate(2026, 3, 10) << week
            << QStringList{"2026年第9周（03-01至03-01）", "2026年第10周（03-02至03-08）",
                           "2026年第11周（03-09至03-10）"}
            << FigureRows{{0, 0, 0, 0, 0, 0, 0}, {254, 254, 251, 3, 0, 0, 0}, {1, 1, 0, 0, 1, 0, 0}};
        QTest::newRow("a week across a month end")
            << QDate(2026, 3, 30) << QDate(2026, 4, 5) << week << QStringList{"2026年第14周（03-30至04-05）"}
            << FigureRows{{4, 8, 4, 0, 0, 2, 2}};
        // March: 254 + 1 + 3 numbers, 254 + 1 + 7 = 262 messages, and 251 + 3 accepted. April: the
        // single send of 04-01, the answer of 04-02 and the opt-out of 04-05. The May row stays
        // out.
        QTest::newRow("months split that week")
            << QDate(2026, 3, 1) << QDate(2026, 4, 30) << month << QStringList{"2026年03月", "2026年04月"}
            << FigureRows{{258, 262, 254, 3, 1, 1, 1}, {1, 1, 1, 0, 0, 1, 1}};
        QTest::newRow("a month cut at both ends")
            << QDate(2026, 3, 9) << QDate(2026, 3, 9) << month << QStringList{"2026年03月"}
            << FigureRows{{1, 1, 0, 0, 1, 0, 0}};
        // 2026-12-28 starts ISO week 53 of 2026, labelled with its whole span to 01-03. The first
        // week of 2027 is cut at the end date.
        QTest::newRow("the ISO week of a year's end")
            << QDate(2026, 12, 28) << QDate(2027, 1, 4) << week
            << QStringList{"2026年第53周（12-28至01-03）", "2027年第1周（01-04至01-04）"}
            << FigureRows{{0, 0, 0, 0, 0, 0, 0}, {0, 0, 0, 0, 0, 0, 0}};
        // An end before the start gives no periods and a zero total.
        QTest::newRow("end before start")
            << QDate(2026, 3, 9) << QDate(2026, 3, 8) << day << QStringList{} << FigureRows{};
    }
    void periods()
    {
        QFETCH(QDate, from);
        QFETCH(QDate, to);
        QFETCH(int, grouping);
        QFETCH(QStringList, labels);
        QFETCH(FigureRows, figures);
        const SendStatistics statistics =
            LoadSendStatistics(*m_data, request(from, to, StatsGrouping(grouping)));
        QCOMPARE(labelsOf(statistics), labels);
        QCOMPARE(figuresOf(statistics), figures);
        // The total must equal the sum of the periods shown.
        StatsFigures total;
        for (const StatsPeriod &period : statistics.periods)
            total += period.figures;
        QCOMPARE(StatsValues(statistics.total), StatsValues(total));
    }

    // The parts follow the account's lengths of the day the statistics are asked: on a channel of 140 the
    // Mobile number's 150 characters are two messages, the Unicom and PHS carriers keep their own lengths.
    void partsFollowTheAccountLengths_data()
    {
        QTest::addColumn<int>("channel");
        QTest::addColumn<qint64>("messages");
        QTest::newRow("channel 70") << 70 << qint64(3 + 2 + 2);
        // At 140, the Mobile text of 150 characters takes 2 messages instead of 3. PHS at 56 and
        // Unicom at 70 stay at 2 each.
        QTest::newRow("channel 140") << 140 << qint64(2 + 2 + 2);
        QTest::newRow("channel 0 reads as 70") << 0 << qint64(3 + 2 + 2);
    }
    void partsFollowTheAccountLengths()
    {
        QFETCH(int, channel);
        QFETCH(qint64, messages);
        const QDate day(2026, 3, 31);
        QCOMPARE(LoadSendStatistics(*m_data, request(day, day, StatsGrouping::Day, channel)).total.messages,
                 messages);
    }

    // The database's count of parts is the client's: for lengths around the limits of each carrier.
    void partsAsTheClientCountsThem_data()
    {
        QTest::addColumn<QString>("number");
        QTest::addColumn<double>("listcount");
        QTest::newRow("Mobile") << QStringLiteral("13912345678") << 1.0;
        QTest::newRow("Unicom") << QStringLiteral("13212345678") << 1.0;
        QTest::newRow("Telecom") << QStringLiteral("18912345678") << 1.0;
        QTest::newRow("PHS") << QStringLiteral("02112345678") << 1.0;
        QTest::newRow("a file of numbers") << QStringLiteral("/sendlist/x.txt") << 5.0;
    }
    void partsAsTheClientCountsThem()
    {
        QFETCH(QString, number);
        QFETCH(double, listcount);
        TempProgramFolder folder;
        TdmData data(folder.database());
        // Lengths on both sides of each carrier's limit, each on its own day of June, so period i
        // holds only row i.
        const int lengths[] = {0, 1, 55, 56, 57, 69, 70, 71, 112, 113, 140, 141, 300};
        const QByteArray numberText = number.toUtf8();
        for (int i = 0; i < int(std::size(lengths)); ++i) {
            const QByteArray when =
                QStringLiteral("2026-06-%1 10:00:00").arg(i + 1, 2, 10, QLatin1Char('0')).toUtf8();
            insert(data,
                   {"demo", when.constData(), numberText.constData(), lengths[i], listcount, 2, 1, "发送"});
        }
        const int channel = 65;
        const std::array<int32_t, 4> carrier = CarrierLengths(channel);
        // A single number is split by its carrier's length, and a file of numbers by the channel,
        // each number counting its own parts.
        const int limit = listcount == 1 ? carrier[size_t(CarrierClass(number))] : channel;
        const SendStatistics statistics = LoadSendStatistics(
            data, request(QDate(2026, 6, 1), QDate(2026, 6, 30), StatsGrouping::Day, channel));
        for (int i = 0; i < int(std::size(lengths)); ++i)
            QCOMPARE(statistics.periods.at(i).figures.messages,
                     qint64(listcount) * MessageParts(lengths[i], limit));
    }

    // The totals move with their rows whoever changes them: a spreadsheet row sent and filed, a message
    // moved, read or deleted, an answer deleted. After each step they equal totals made from scratch.
    void totalsFollowTheRows()
    {
        TempProgramFolder folder;
        TdmData data(folder.database());
        fill(data);
        const QDate from(2026, 3, 1);
        const QDate to(2026, 4, 30);
        auto figures = [&] {
            return figuresOf(LoadSendStatistics(data, request(from, to, StatsGrouping::Month)));
        };
        auto sameAsRebuilt = [&] {
            const FigureRows kept = figures();
            rebuildTotals(data);
            return kept == figures();
        };

        // A waiting spreadsheet row in folder 4, which does not count until RowFiling marks it
        // sent.
        const qint64 pending = insert(data, {"demo", nullptr, "13900000010", 100, 1, 4, 0, "发送"});
        RowFiling filing(data);
        filing.InFlight(pending);
        QVERIFY(sameAsRebuilt());
        // Sent on 04-10 with status 1. 100 characters to a Mobile number at 70 make 2 messages, so
        // April grows from {1, 1, 1, 0, 0, 1, 1} by one number, two messages and one accepted.
        filing.Sent(pending, QStringLiteral("2026-04-10 10:00:00"), QString(), QStringLiteral("1"));
        QCOMPARE(figures().at(1), (Figures{2, 3, 2, 0, 0, 1, 1}));
        QVERIFY(sameAsRebuilt());

        // Moving sent rows to folder 12 and marking every row read leaves the figures unchanged.
        data.ExecuteText(QStringLiteral("update smssendlist set smsfolder = 12 where smsfolder = 2"));
        data.ExecuteText(QStringLiteral("update smssendlist set read = 1"));
        QCOMPARE(figures(), (FigureRows{{258, 262, 254, 3, 1, 1, 1}, {2, 3, 2, 0, 0, 1, 1}}));
        QVERIFY(sameAsRebuilt());

        // Deleting the answers zeroes that figure, and deleting the 04-10 row takes April back.
        // Making the 250-number row failed moves 250 from accepted to failed in March: 254 − 250 =
        // 4 and 3 + 250 = 253.
        data.ExecuteText(QStringLiteral("delete from smssendlist where smstype = '接收'"));
        data.ExecuteText(QStringLiteral("delete from smssendlist where sendtime like '2026-04-10%'"));
        data.ExecuteText(
            QStringLiteral("update smssendlist set sendstatus = 0, smsfolder = 3 where listcount = 250"));
        QCOMPARE(figures(), (FigureRows{{258, 262, 4, 253, 1, 0, 1}, {1, 1, 1, 0, 0, 0, 1}}));
        QVERIFY(sameAsRebuilt());
    }

    // A database of the version before the totals gets them, from its rows, at its first connection.
    void anOlderDatabaseGetsItsTotals()
    {
        TempProgramFolder folder;
        const QDate from(2026, 3, 1);
        const QDate to(2026, 4, 30);
        FigureRows expected;
        {
            TdmData data(folder.database());
            fill(data);
            expected = figuresOf(LoadSendStatistics(data, request(from, to, StatsGrouping::Week)));
            // The triggers and the totals table are dropped and the schema version is set back to
            // 2. The trigger names differ on a server.
            const QStringList drops =
                TempProgramFolder::OnServer()
                    ? QStringList{QStringLiteral("drop trigger smsdaytotal_track on smssendlist")}
                    : QStringList{QStringLiteral("drop trigger smsdaytotal_insert"),
                                  QStringLiteral("drop trigger smsdaytotal_delete"),
                                  QStringLiteral("drop trigger smsdaytotal_update_old"),
                                  QStringLiteral("drop trigger smsdaytotal_update_new")};
            for (const QString &drop : drops)
                data.ExecuteText(drop);
            data.ExecuteText(QStringLiteral("drop table smsdaytotal"));
            data.ExecuteText(QStringLiteral("update schemaversion set version = 2"));
            // Inserted while no trigger exists, so only a rebuild from the rows can count it.
            insert(data, {"demo", "2026-04-01 08:00:00", "13900000002", 30, 1, 2, 1, "发送"});
        }
        // Index 5 is week 14, counting week 9 as index 0. The added 30-character row is one
        // number, one message and one accepted.
        expected[5][0] += 1;
        expected[5][1] += 1;
        expected[5][2] += 1;
        TdmData data(folder.database());
        QCOMPARE(figuresOf(LoadSendStatistics(data, request(from, to, StatsGrouping::Week))), expected);
        // After reconnecting, the totals track inserts again, so a further insert shows at once.
        insert(data, {"demo", "2026-04-01 08:00:00", "13900000002", 30, 1, 2, 1, "发送"});
        expected[5][0] += 1;
        QCOMPARE(figuresOf(LoadSendStatistics(data, request(from, to, StatsGrouping::Week))).at(5).at(0),
                 expected[5][0]);
    }

    void presets_data()
    {
        QTest::addColumn<int>("preset");
        QTest::addColumn<QDate>("from");
        QTest::addColumn<QDate>("to");
        QTest::newRow("今天") << int(StatsPreset::Today) << QDate(2026, 3, 1) << QDate(2026, 3, 1);
        QTest::newRow("近7天") << int(StatsPreset::Last7Days) << QDate(2026, 2, 23) << QDate(2026, 3, 1);
        QTest::newRow("近30天") << int(StatsPreset::Last30Days) << QDate(2026, 1, 31) << QDate(2026, 3, 1);
        QTest::newRow("本月") << int(StatsPreset::ThisMonth) << QDate(2026, 3, 1) << QDate(2026, 3, 1);
        QTest::newRow("上月") << int(StatsPreset::LastMonth) << QDate(2026, 2, 1) << QDate(2026, 2, 28);
        QTest::newRow("今年") << int(StatsPreset::ThisYear) << QDate(2026, 1, 1) << QDate(2026, 3, 1);
    }
    void presets()
    {
        QFETCH(int, preset);
        QFETCH(QDate, from);
        QFETCH(QDate, to);
        // Relative to 2026-03-01: seven days back starts at 02-23 and thirty days back at 01-31.
        // Last month is all of February, and this month and this year run up to today.
        const StatsRange range = PresetRange(StatsPreset(preset), QDate(2026, 3, 1));
        QCOMPARE(range.from, from);
        QCOMPARE(range.to, to);
    }
};

// The test uses no widgets, so no QApplication is built.
QTEST_GUILESS_MAIN(TestSendStatistics)
#include "tst_sendstatistics.moc"
