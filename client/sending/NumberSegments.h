#pragma once

#include <QString>
#include <QStringList>

#include <functional>

class NumberStore;
class RecipientListModel;

// Every number of a range of number segments: segment, zero-padded middle digits, tail, eleven digits in
// all. Segments stay text, so a segment that begins with "0" keeps its zeros.
struct SegmentPlan
{
    enum class Check
    {
        Ok,
        Empty,          // a segment is missing
        NotDigits,      // a segment or a tail holds something other than digits
        LengthDiffers,  // start and end of different length
        EndBeforeStart, // end smaller than start
        SegmentTooLong, // longer than a number
        TailTooLong,    // segment and tail longer than a number
        MiddleTooWide,  // ten or more middle digits
        TooMany         // more numbers than one generation may add
    };

    QString start;
    QString end;
    QStringList tails; // normalised; empty means one run without a tail
    Check check = Check::Empty;
    QString offendingTail; // for TailTooLong
    qint64 count = 0;      // numbers to generate (when the layout is sound)

    bool ok() const { return check == Check::Ok; }
    // The warning that tells the user what to change; empty when ok.
    QString message() const;
};

constexpr int NumberLength = 11;
constexpr qint64 MaxSegmentNumbers = 10000000;

// The tails as typed: ",," collapses to "," until none is left, a leading and a trailing "," go.
QStringList NormaliseTails(const QString &tails);

// Checks the three texts of the segment dialog in the order the user meets them and counts the numbers.
SegmentPlan PlanNumberSegment(const QString &start, const QString &end, const QString &tails);

// Called now and then while numbers are generated; returning false stops the generation.
using SegmentProgress = std::function<bool(qint64 done, qint64 total)>;

// Fills `out` with the plan's numbers tail by tail, segment by segment, middle value by middle value
// (not sorted when there are several tails). False, and `out` untouched, when the plan is not ok or
// `progress` stopped it.
bool GenerateSegmentNumbers(const SegmentPlan &plan, NumberStore &out, const SegmentProgress &progress = {});

enum class SegmentAddResult
{
    Added,
    Refused,   // the plan is not ok: nothing added
    Cancelled, // stopped through `progress`: nothing added
    ListBusy   // a send owns the list
};

// Generates the numbers of the segments and adds them to the list in one bulk step, lowering the
// one-message limit as AddMobile would. `plan` (optional) receives the checked plan for its message.
SegmentAddResult AddNumberSegment(RecipientListModel &list, const QString &start, const QString &end,
                                  const QString &tails, const SegmentProgress &progress = {},
                                  SegmentPlan *plan = nullptr);
