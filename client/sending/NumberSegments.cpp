/*
 * Turns the segment dialog's start, end and tail texts into a checked SegmentPlan with its number
 * count, then generates those numbers and adds them to a recipient list in one bulk step.
 * GenerateSegmentNumbers does nothing unless the plan passed every check. AddNumberSegment runs
 * planning, the busy check and generation in that order. Numbers are built as eleven-character
 * text, so segments keep their leading zeros.
 */
#include "NumberSegments.h"

#include "NumberStore.h"
#include "RecipientListModel.h"

#include <array>

namespace {

// An empty text counts as digits, so an empty tail list passes the digit check.
bool allDigits(const QString &text)
{
    for (const QChar c : text)
        if (c < QLatin1Char('0') || c > QLatin1Char('9'))
            return false;
    return true;
}

qint64 powerOfTen(int exponent)
{
    qint64 value = 1;
    for (int i = 0; i < exponent; ++i)
        value *= 10;
    return value;
}

// Middle width for a tail; the one run without tails has an empty tail.
int middleWidth(int segmentLength, const QString &tail)
{
    // Segment "138" with tail "88" leaves 11 - 3 - 2 = 6 middle digits. A negative width means
    // segment and tail together exceed eleven.
    return NumberLength - segmentLength - int(tail.size());
}

QStringList tailsOrOneEmpty(const QStringList &tails)
{
    // Lets the counting and generating loops treat "no tails" as one run with an empty tail.
    return tails.isEmpty() ? QStringList{QString()} : tails;
}

// How often progress hears of the work: often enough for a smooth bar, rare enough to cost nothing.
constexpr qint64 ProgressStep = 1 << 16;

} // namespace

QStringList NormaliseTails(const QString &tails)
{
    QString text = tails;
    // Repeated replacing handles runs of any length: ",1,,,2," becomes ",1,2,", then loses its
    // ends and splits into "1" and "2".
    while (text.contains(QLatin1String(",,")))
        text.replace(QLatin1String(",,"), QLatin1String(","));
    if (text.startsWith(QLatin1Char(',')))
        text.remove(0, 1);
    if (text.endsWith(QLatin1Char(',')))
        text.chop(1);
    if (text.isEmpty())
        return {};
    return text.split(QLatin1Char(','));
}

QString SegmentPlan::message() const
{
    switch (check) {
    case Check::Ok:
        return QString();
    case Check::Empty:
        return QStringLiteral("请输入开始号段和结束号段！");
    case Check::NotDigits:
        return QStringLiteral("号段和尾数只能由数字组成！");
    case Check::LengthDiffers:
        return QStringLiteral("结束号段与开始号段的长度应保持一致！");
    case Check::EndBeforeStart:
        return QStringLiteral("结束号段不能小于开始号段！");
    case Check::SegmentTooLong:
        return QStringLiteral("号段不能超过%1位！").arg(NumberLength);
    case Check::TailTooLong:
        return QStringLiteral("尾数“%1”太长：号段与尾数合起来不能超过%2位！")
            .arg(offendingTail)
            .arg(NumberLength);
    case Check::MiddleTooWide:
        return QStringLiteral("号段太短：号段与尾数合起来至少要有%1位！").arg(NumberLength - 9);
    case Check::TooMany:
        return QStringLiteral(
                   "按这些号段将生成%1个号码，一次最多只能生成%2个号码，请缩小号段范围或指定尾数！")
            .arg(count)
            .arg(MaxSegmentNumbers);
    }
    return QString();
}

SegmentPlan PlanNumberSegment(const QString &start, const QString &end, const QString &tails)
{
    SegmentPlan plan;
    plan.start = start;
    plan.end = end;
    plan.tails = NormaliseTails(tails);
    using Check = SegmentPlan::Check;
    // Each refusal records its check and returns a copy of the plan as it stands, texts and
    // normalised tails included.
    auto refuse = [&plan](Check check) {
        plan.check = check;
        return plan;
    };
    if (start.isEmpty() || end.isEmpty())
        return refuse(Check::Empty);
    if (!allDigits(start) || !allDigits(end) || !allDigits(plan.tails.join(QString())))
        return refuse(Check::NotDigits);
    if (start.size() != end.size())
        return refuse(Check::LengthDiffers);
    // Comparing the texts is enough here: both are digits of equal length, so text order is
    // numeric order.
    if (end < start)
        return refuse(Check::EndBeforeStart);
    const int length = int(start.size());
    if (length > NumberLength)
        return refuse(Check::SegmentTooLong);
    for (const QString &tail : std::as_const(plan.tails)) {
        if (middleWidth(length, tail) < 0) {
            plan.offendingTail = tail;
            return refuse(Check::TailTooLong);
        }
    }
    const QStringList runs = tailsOrOneEmpty(plan.tails);
    // With ten middle digits, one segment alone would give 10^10 numbers, a thousand times
    // MaxSegmentNumbers.
    for (const QString &tail : runs)
        if (middleWidth(length, tail) >= 10)
            return refuse(Check::MiddleTooWide);

    // Both fit a 64-bit integer: eleven digits at most.
    const qint64 segments = end.toLongLong() - start.toLongLong() + 1;
    // Each run adds at most 10^11 numbers, so the sum cannot overflow before it passes any sane bound.
    for (const QString &tail : runs) {
        // For start 138, end 139 and no tail, 2 segments times 10^8 gives 200,000,000 numbers and
        // the plan is refused as TooMany. With tail "8888" the middle is 4 digits and the count is
        // 20,000.
        plan.count += segments * powerOfTen(middleWidth(length, tail));
        // Past a thousand times the limit the plan is refused anyway, so the remaining runs need
        // not be summed.
        if (plan.count > MaxSegmentNumbers * 1000)
            break;
    }
    if (plan.count > MaxSegmentNumbers)
        return refuse(Check::TooMany);
    plan.check = Check::Ok;
    return plan;
}

bool GenerateSegmentNumbers(const SegmentPlan &plan, NumberStore &out, const SegmentProgress &progress)
{
    if (!plan.ok())
        return false;
    // The numbers are built into a local store, so `out` stays untouched when generation is
    // stopped.
    NumberStore numbers;
    numbers.reserve(plan.count);
    const int length = int(plan.start.size());
    const qint64 segments = plan.end.toLongLong() - plan.start.toLongLong() + 1;
    qint64 done = 0;
    for (const QString &tail : tailsOrOneEmpty(plan.tails)) {
        const int middle = middleWidth(length, tail);
        // An odometer over segment and middle digits: counting up in the text itself keeps the segment's
        // leading zeros and costs no conversion per number.
        std::array<char16_t, NumberLength> digits{};
        // The first number of the run: start "138", six middle zeros and tail "88" give
        // "13800000088".
        const QString first = plan.start + QString(middle, QLatin1Char('0')) + tail;
        std::copy(first.utf16(), first.utf16() + NumberLength, digits.begin());
        // Only segment and middle positions are counted; the tail's digits are never changed.
        const int lastCounted = length + middle - 1;
        const qint64 runCount = segments * powerOfTen(middle);
        for (qint64 i = 0; i < runCount; ++i) {
            numbers.append(QStringView(digits.data(), NumberLength));
            // Carry: a 9 becomes 0 and the digit to its left goes up, so "138999999" plus one
            // rolls into segment "139000000". The next run rebuilds `digits` from its own first
            // number.
            for (int d = lastCounted; d >= 0; --d) {
                if (digits[size_t(d)] != u'9') {
                    ++digits[size_t(d)];
                    break;
                }
                digits[size_t(d)] = u'0';
            }
            // Progress is asked every 65,536 numbers. Stopping there returns before `out` is
            // assigned.
            if (++done % ProgressStep == 0 && progress && !progress(done, plan.count))
                return false;
        }
    }
    if (progress && !progress(done, plan.count))
        return false;
    out = std::move(numbers);
    return true;
}

SegmentAddResult AddNumberSegment(RecipientListModel &list, const QString &start, const QString &end,
                                  const QString &tails, const SegmentProgress &progress, SegmentPlan *planOut)
{
    const SegmentPlan plan = PlanNumberSegment(start, end, tails);
    // The plan is handed out before any refusal, so the caller can show its message.
    if (planOut)
        *planOut = plan;
    if (!plan.ok())
        return SegmentAddResult::Refused;
    // Checked before generating, so no work is done for a list that a send owns. AddBulk may still
    // refuse, which is reported the same way.
    if (list.IsSending())
        return SegmentAddResult::ListBusy;
    NumberStore numbers;
    if (!GenerateSegmentNumbers(plan, numbers, progress))
        return SegmentAddResult::Cancelled;
    return list.AddBulk(std::move(numbers)) ? SegmentAddResult::Added : SegmentAddResult::ListBusy;
}
