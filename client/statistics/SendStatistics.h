#pragma once

#include <QDate>
#include <QList>
#include <QString>

#include <array>
#include <cstdint>

class TdmData;

// 发送统计: what an account sent and got back in a period, per day, ISO week or month. Read from the per-day
// totals the database keeps (DailyTotals.h) and the opt-out list, so that a year of a million messages
// costs a few hundred rows. What counts as what:
//   numbers   号码数: the numbers each sent text went to (listcount of the rows), whatever became of them.
//             A text the compose window split into parts is one row per part, so its numbers count once
//             per part;
//   messages  短信条数: the parts the service bills: each number's text split at its carrier's one-message
//             length (a row of several numbers at the channel length), as MessageParts counts;
//   accepted, failed, unknown: the numbers of the rows with sendstatus 1, 0, 2. A send stopped by the user
//             files its unsent numbers as failed, and counts them so;
//   answers   收到回复: received rows (smstype '接收'), in whatever folder they are now;
//   optOuts   退订: entries of the opt-out list by the day they were added, from an answer, by hand or an
//             import.
// Rows count on the day of their sendtime (when sent, or when fetched), in whatever folder they were moved
// to. Spreadsheet rows waiting to be sent (folder 4) and rows without a sendtime (a row a killed send left in
// flight) do not count.

enum class StatsGrouping
{
    Day,
    Week, // ISO weeks, Monday first
    Month
};

struct StatsFigures
{
    qint64 numbers = 0;
    qint64 messages = 0;
    qint64 accepted = 0;
    qint64 failed = 0;
    qint64 unknown = 0;
    qint64 answers = 0;
    qint64 optOuts = 0;

    StatsFigures &operator+=(const StatsFigures &other);
    bool operator==(const StatsFigures &other) const;
};

struct StatsPeriod
{
    QDate first; // inside the chosen dates: a week or month at either end is cut to them
    QDate last;
    QString label;      // "2026-03-02", "2026年第10周（03-02至03-08）", "2026年03月"
    QString shortLabel; // under the chart's bars: "03-02", "第10周", "2026-03"
    StatsFigures figures;
};

struct SendStatistics
{
    QDate from;
    QDate to;
    StatsGrouping grouping = StatsGrouping::Day;
    QList<StatsPeriod> periods; // every period from `from` to `to`, those without traffic as zeros
    StatsFigures total;
};

struct StatsRequest
{
    QString loginId;
    QDate from;
    QDate to;
    StatsGrouping grouping = StatsGrouping::Day;
    // The account's one-message lengths per carrier class and its channel length (TgParams).
    std::array<int32_t, 4> lengths{70, 70, 70, 56};
    int channelLength = 70;
};

// Raises nelvo::Error with the database's message when it cannot be read. A period whose end is before
// its start has no periods.
SendStatistics LoadSendStatistics(TdmData &data, const StatsRequest &request);

// The periods of the grouping that cover `from` to `to`, cut to them, with their labels and zero figures.
QList<StatsPeriod> StatsPeriods(const QDate &from, const QDate &to, StatsGrouping grouping);

// The ready-made periods of the window.
enum class StatsPreset
{
    Today,
    Last7Days,
    Last30Days,
    ThisMonth,
    LastMonth,
    ThisYear
};
struct StatsRange
{
    QDate from;
    QDate to;
};
StatsRange PresetRange(StatsPreset preset, const QDate &today);

// The column titles of the table and the export, the period first.
QStringList StatsColumnTitles();
// A row's values in the order of the titles after the period.
QList<qint64> StatsValues(const StatsFigures &figures);

// Writes the table to a workbook (format by extension, .xlsx as a rule): a title line with the account and
// the dates, the column titles, one row per period and the total row "合计", figures as numbers. Raises
// SpreadsheetError naming the file when it cannot be written; an existing file is replaced only by a
// whole new one.
void ExportSendStatistics(const SendStatistics &statistics, const QString &loginId, const QString &path);
