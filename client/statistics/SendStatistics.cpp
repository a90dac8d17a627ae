/*
 * Builds the per-period send statistics of one account and writes them to a workbook. StatsPeriods
 * cuts the chosen dates into day, week or month periods with zero figures. LoadSendStatistics then
 * runs two queries, the per-day totals and the opt-out counts, and adds each returned day to the
 * period that holds it. Only after both queries does it sum the periods into the total.
 * StatsColumnTitles and StatsValues fix one column order, which the export, the dialog's table and
 * StatsFigures equality all follow.
 */
#include "SendStatistics.h"

#include "DataModule.h"
#include "Workbook.h"

#include <QSqlQuery>
#include <QVariant>

#include <cmath>
#include <vector>

namespace {

// The totals of the period, per day and kind, with the billed parts counted as MessageParts does: one for
// a text within its number's limit, else one per limit's worth of characters begun.
const QString kTotalsSql = QStringLiteral(
    "select sendday, kind, sum(numbers), "
    "sum(numbers * (case when textlen <= lim then 1 else (textlen + lim - 1) / lim end)), sum(rowcount) "
    "from (select sendday, kind, numbers, rowcount, textlen, "
    "case carrier when 0 then cast(:unicom as integer) when 1 then cast(:mobile as integer) "
    "when 2 then cast(:telecom as integer) when 3 then cast(:phs as integer) "
    "else cast(:channel as integer) end as lim "
    "from smsdaytotal where loginid = lower(:pid) and sendday >= :first and sendday <= :last) totals "
    "group by sendday, kind");

// The opt-out times carry more than a date. A time on the last day sorts after that day's bare
// date text, so the bound is "before the next day" rather than "up to the last day"; grouping by
// the first ten characters keeps only the date.
const QString kOptOutSql =
    QStringLiteral("select substr(addtime, 1, 10), count(*) from optout where loginid = :pid and "
                   "addtime >= :first and addtime < :after group by substr(addtime, 1, 10)");

// The values of the totals' kind column; any other value is skipped by LoadSendStatistics.
enum Kind
{
    Failed = 0,
    Accepted = 1,
    Unknown = 2,
    Received = 3
};

// A length of zero or less becomes 70, so the SQL's division by lim never divides by zero or a
// negative number.
int usable(int limit)
{
    return limit > 0 ? limit : 70;
}

qint64 whole(const QVariant &value)
{
    // The sums may come back as doubles, so they are rounded to the nearest whole count rather
    // than cut off.
    return qint64(std::llround(value.toDouble()));
}

QString dayText(const QDate &date)
{
    return date.toString(QStringLiteral("yyyy-MM-dd"));
}

// "周一" .. "周日", whatever the system's locale.
QString weekdayName(const QDate &date)
{
    static const char *const names[] = {"周一", "周二", "周三", "周四", "周五", "周六", "周日"};
    return QString::fromUtf8(names[date.dayOfWeek() - 1]);
}

StatsPeriod periodOf(const QDate &first, const QDate &last, StatsGrouping grouping)
{
    StatsPeriod period;
    period.first = first;
    period.last = last;
    switch (grouping) {
    case StatsGrouping::Day:
        period.label = dayText(first) + QLatin1Char(' ') + weekdayName(first);
        period.shortLabel = first.toString(QStringLiteral("MM-dd"));
        break;
    case StatsGrouping::Week: {
        int year = 0;
        // The week number is ISO, and its year can differ from the calendar year: the first days
        // of January may belong to the previous year's last week, and the label then names that
        // year.
        const int week = first.weekNumber(&year);
        period.label =
            QStringLiteral("%1年第%2周（%3至%4）")
                .arg(year)
                .arg(week)
                .arg(first.toString(QStringLiteral("MM-dd")), last.toString(QStringLiteral("MM-dd")));
        period.shortLabel = QStringLiteral("第%1周").arg(week);
        break;
    }
    case StatsGrouping::Month:
        period.label = first.toString(QStringLiteral("yyyy年MM月"));
        period.shortLabel = first.toString(QStringLiteral("yyyy-MM"));
        break;
    }
    return period;
}

QDate periodEnd(const QDate &start, StatsGrouping grouping)
{
    switch (grouping) {
    case StatsGrouping::Day:
        return start;
    case StatsGrouping::Week:
        // dayOfWeek runs from Monday 1 to Sunday 7, so a Wednesday (3) gains 4 days and the period
        // ends on that Sunday.
        return start.addDays(7 - start.dayOfWeek());
    case StatsGrouping::Month:
        // The last day of the start's month.
        return QDate(start.year(), start.month(), start.daysInMonth());
    }
    return start;
}

} // namespace

StatsFigures &StatsFigures::operator+=(const StatsFigures &other)
{
    numbers += other.numbers;
    messages += other.messages;
    accepted += other.accepted;
    failed += other.failed;
    unknown += other.unknown;
    answers += other.answers;
    optOuts += other.optOuts;
    return *this;
}

bool StatsFigures::operator==(const StatsFigures &other) const
{
    // StatsValues lists all seven figures, so equality compares each field; a new field must be
    // added there as well.
    return StatsValues(*this) == StatsValues(other);
}

QList<StatsPeriod> StatsPeriods(const QDate &from, const QDate &to, StatsGrouping grouping)
{
    QList<StatsPeriod> periods;
    if (!from.isValid() || !to.isValid())
        return periods;
    // Only the first period can start mid-week or mid-month. Each later start is the day after a
    // Sunday or a month's end, and qMin cuts the last period at `to`. When from is after to, the
    // loop never runs.
    for (QDate start = from; start <= to;) {
        const QDate end = qMin(periodEnd(start, grouping), to);
        periods.append(periodOf(start, end, grouping));
        start = end.addDays(1);
    }
    return periods;
}

SendStatistics LoadSendStatistics(TdmData &data, const StatsRequest &request)
{
    SendStatistics statistics;
    statistics.from = request.from;
    statistics.to = request.to;
    statistics.grouping = request.grouping;
    statistics.periods = StatsPeriods(request.from, request.to, request.grouping);
    if (statistics.periods.isEmpty())
        return statistics;

    // Each day of the dates points at its period.
    std::vector<int> periodOfDay(size_t(request.from.daysTo(request.to) + 1));
    // Every day from `from` to `to` lies in exactly one period, so every slot of periodOfDay gets
    // filled.
    for (int index = 0; index < statistics.periods.size(); ++index) {
        const StatsPeriod &period = statistics.periods.at(index);
        for (QDate day = period.first; day <= period.last; day = day.addDays(1))
            periodOfDay[size_t(request.from.daysTo(day))] = index;
    }
    // A day that cannot be parsed or lies outside the request gives null, and its row is dropped
    // rather than counted.
    auto figuresOn = [&](const QVariant &dayValue) -> StatsFigures * {
        const QDate day = QDate::fromString(dayValue.toString(), QStringLiteral("yyyy-MM-dd"));
        if (!day.isValid() || day < request.from || day > request.to)
            return nullptr;
        return &statistics.periods[periodOfDay[size_t(request.from.daysTo(day))]].figures;
    };

    // Example of the parts sum: a text of 150 characters at a limit of 70 counts (150 + 69) / 70 =
    // 3 parts in integer division, times the number of numbers in its row.
    QSqlQuery totals = data.Query(kTotalsSql, {{QStringLiteral(":unicom"), usable(request.lengths[0])},
                                               {QStringLiteral(":mobile"), usable(request.lengths[1])},
                                               {QStringLiteral(":telecom"), usable(request.lengths[2])},
                                               {QStringLiteral(":phs"), usable(request.lengths[3])},
                                               {QStringLiteral(":channel"), usable(request.channelLength)},
                                               {QStringLiteral(":pid"), request.loginId},
                                               {QStringLiteral(":first"), dayText(request.from)},
                                               {QStringLiteral(":last"), dayText(request.to)}});
    // Rows of one day and kind add to their period, so a week or month collects up to seven or
    // thirty-one rows per kind.
    while (totals.next()) {
        StatsFigures *figures = figuresOn(totals.value(0));
        if (!figures)
            continue;
        const qint64 numbers = whole(totals.value(2));
        switch (totals.value(1).toInt()) {
        // Received rows add their row count to answers and skip the sent totals below, so answers
        // never count as numbers or messages.
        case Received:
            figures->answers += totals.value(4).toLongLong();
            continue;
        case Failed:
            figures->failed += numbers;
            break;
        case Accepted:
            figures->accepted += numbers;
            break;
        case Unknown:
            figures->unknown += numbers;
            break;
        default:
            continue;
        }
        // Only Failed, Accepted and Unknown reach this point, so numbers equals accepted + failed
        // + unknown for each period.
        figures->numbers += numbers;
        figures->messages += whole(totals.value(3));
    }
    QSqlQuery optOuts = data.Query(kOptOutSql, {{QStringLiteral(":pid"), request.loginId},
                                                {QStringLiteral(":first"), dayText(request.from)},
                                                {QStringLiteral(":after"), dayText(request.to.addDays(1))}});
    while (optOuts.next())
        if (StatsFigures *figures = figuresOn(optOuts.value(0)))
            figures->optOuts += optOuts.value(1).toLongLong();

    // The total is the sum of the periods, so rows that figuresOn dropped are missing from it too.
    for (const StatsPeriod &period : std::as_const(statistics.periods))
        statistics.total += period.figures;
    return statistics;
}

StatsRange PresetRange(StatsPreset preset, const QDate &today)
{
    switch (preset) {
    case StatsPreset::Today:
        return {today, today};
    case StatsPreset::Last7Days:
        // The range includes today, so seven days start six days back.
        return {today.addDays(-6), today};
    case StatsPreset::Last30Days:
        return {today.addDays(-29), today};
    case StatsPreset::ThisMonth:
        return {QDate(today.year(), today.month(), 1), today};
    case StatsPreset::LastMonth: {
        // addMonths(-1) from the first of January gives the first of December of the previous
        // year.
        const QDate first = QDate(today.year(), today.month(), 1).addMonths(-1);
        return {first, QDate(first.year(), first.month(), first.daysInMonth())};
    }
    case StatsPreset::ThisYear:
        return {QDate(today.year(), 1, 1), today};
    }
    // Reached only for a preset value outside the listed ones.
    return {today, today};
}

QStringList StatsColumnTitles()
{
    // The first title is the period column; the other seven follow the order of StatsValues.
    return {QStringLiteral("时段"),     QStringLiteral("号码数"), QStringLiteral("短信条数"),
            QStringLiteral("成功"),     QStringLiteral("失败"),   QStringLiteral("结果未知"),
            QStringLiteral("收到回复"), QStringLiteral("退订")};
}

QList<qint64> StatsValues(const StatsFigures &figures)
{
    return {figures.numbers, figures.messages, figures.accepted, figures.failed,
            figures.unknown, figures.answers,  figures.optOuts};
}

// The workbook holds the title on row 1 and the column titles on row 2, with the periods from row
// 3 and the total last. Labels go in column 1 and the figures from column 2.
void ExportSendStatistics(const SendStatistics &statistics, const QString &loginId, const QString &path)
{
    // Indexed by int(grouping), so these follow the enum's order Day, Week, Month.
    static const char *const groupings[] = {"按日", "按周", "按月"};
    nelvo::Workbook workbook;
    nelvo::Worksheet &sheet = workbook.sheet(1);
    sheet.setText(1, 1,
                  QStringLiteral("发送统计  帐号：%1  %2 至 %3  %4")
                      .arg(loginId, dayText(statistics.from), dayText(statistics.to),
                           QString::fromUtf8(groupings[int(statistics.grouping)])));
    const QStringList titles = StatsColumnTitles();
    for (int column = 0; column < titles.size(); ++column)
        sheet.setText(2, column + 1, titles.at(column));
    // put raises the row before writing, so the first period lands on row 3.
    int row = 2;
    auto put = [&](const QString &label, const StatsFigures &figures) {
        ++row;
        sheet.setText(row, 1, label);
        const QList<qint64> values = StatsValues(figures);
        for (int column = 0; column < values.size(); ++column)
            sheet.setNumber(row, column + 2, double(values.at(column)));
    };
    for (const StatsPeriod &period : statistics.periods)
        put(period.label, period.figures);
    put(QStringLiteral("合计"), statistics.total);
    sheet.autoFitColumns();
    workbook.saveAs(path);
}
