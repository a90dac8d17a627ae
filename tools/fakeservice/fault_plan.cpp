/*
 * Maps fault mode names to enum values and decides, request by request, which fault the gateway
 * reply gets. A pending Nth-request fault comes first, then the front of the queue, then the
 * run-wide default.
 */
#include "fault_plan.h"

namespace {

const QList<QPair<QByteArray, Fault::Mode>> &modeNames()
{
    // The order here is the order in which names() lists the modes, and so the order shown in
    // error messages.
    static const QList<QPair<QByteArray, Fault::Mode>> names = {
        {"none", Fault::None},
        {"delay", Fault::Delay},
        {"close", Fault::Close},
        {"close-mid-body", Fault::CloseMidBody},
        {"no-length", Fault::NoLength},
        {"wrong-length", Fault::WrongLength},
        {"chunked", Fault::Chunked},
        {"status500", Fault::Status500},
        {"no-result", Fault::NoResult},
        {"split", Fault::Split},
        {"huge-header", Fault::HugeHeader},
        {"length-no-blank", Fault::LengthNoBlank},
        {"hold", Fault::Hold},
        {"lost-reply", Fault::LostReply},
        {"refuse", Fault::Refuse},
    };
    return names;
}

} // namespace

bool Fault::parse(const QByteArray &name, Mode &mode)
{
    // Matching is exact and case-sensitive; on failure, mode is left untouched.
    for (const auto &entry : modeNames())
        if (entry.first == name) {
            mode = entry.second;
            return true;
        }
    return false;
}

QStringList Fault::names()
{
    QStringList list;
    for (const auto &entry : modeNames())
        list << QString::fromLatin1(entry.first);
    return list;
}

void FaultPlan::queue(Fault fault, int times)
{
    // A count of zero or less queues nothing.
    for (int i = 0; i < times; ++i)
        queued_.append(fault);
}

void FaultPlan::failNth(Fault fault, int nth)
{
    if (nth >= 1)
        nth_.append({fault, nth});
}

void FaultPlan::clear()
{
    // The default is reset too, so a fault set from the command line is gone after clear-faults.
    default_ = Fault{};
    queued_.clear();
    nth_.clear();
}

Fault FaultPlan::next()
{
    Fault chosen = default_;
    bool fromNth = false;
    for (qsizetype i = 0; i < nth_.size();) {
        // Every pending entry counts down on every call: with failNth(f, 3), the first two calls
        // pass it by and the third returns f. If two entries reach zero on the same call, both are
        // removed and the earlier one wins.
        if (--nth_[i].remaining == 0) {
            if (!fromNth)
                chosen = nth_[i].fault;
            fromNth = true;
            nth_.removeAt(i);
        } else {
            ++i;
        }
    }
    if (!queued_.isEmpty()) {
        // The queue front is taken even when an Nth fault wins, so that queued fault is spent
        // without being used.
        const Fault queued = queued_.takeFirst();
        if (!fromNth)
            chosen = queued;
    }
    return chosen;
}
