/*
 * Classifies a recvSMS reply, splits it into messages, and converts the service's time text for
 * the database. Short answers are recognised first. A reply that may hold messages is cut at each
 * "#####" into records of '|'-separated fields, and the cutting stops at trailing padding. A
 * record of six or more fields gives the id, sender, time and text from fields 0, 1, 4 and 5;
 * shorter records are kept as malformed.
 */
#include "ReceivedReply.h"

#include "DataModule.h"
#include "LocalCodec.h"

#include <QDateTime>

namespace {

const QString recordSeparator = QStringLiteral("#####");
constexpr int fieldsPerRecord = 6;
// Shorter remainders without a field are padding the gateway leaves behind, not records.
constexpr int shortestRecordBytes = 20;

bool isTrailingPadding(QStringView rest)
{
    // A remainder counts as padding when it is blank, or when it has no '|' and encodes to at most
    // 20 bytes in the local codec. "abc" is padding; fifteen Chinese characters make 30 bytes and
    // are not.
    if (rest.trimmed().isEmpty())
        return true;
    // A GBK character takes two bytes, so anything longer than this many characters is over the limit.
    if (rest.size() > shortestRecordBytes)
        return false;
    return !rest.contains(u'|') && nelvo::encodeLocal(rest.toString()).size() <= shortestRecordBytes;
}

} // namespace

namespace {

ReceivedReply::Kind shortAnswer(const QString &reply)
{
    const QString trimmed = reply.trimmed();
    if (trimmed.isEmpty() || trimmed == QLatin1String("null"))
        return ReceivedReply::Kind::Nothing;
    if (trimmed == QLatin1String("-77") || trimmed == QLatin1String("-88") || trimmed == QLatin1String("-99"))
        return ReceivedReply::Kind::NetworkFailure;
    // Anything else, such as "-11" or "0", is passed on to parsing. "-11" has no '|' and reads as
    // padding, so it yields no record and ends as Failure.
    return ReceivedReply::Kind::Messages;
}

} // namespace

bool ReplyMayHoldMessages(const QString &reply)
{
    return shortAnswer(reply) == ReceivedReply::Kind::Messages;
}

ReceivedReply ParseReceivedReply(const QString &reply)
{
    ReceivedReply result;
    result.kind = shortAnswer(reply);
    if (result.kind != ReceivedReply::Kind::Messages)
        return result;

    qsizetype from = 0;
    while (from < reply.size()) {
        // Views, not copies: a reply of thousands of records would otherwise be copied once per record.
        const QStringView rest = QStringView(reply).mid(from);
        if (isTrailingPadding(rest))
            break;
        const qsizetype end = reply.indexOf(recordSeparator, from);
        const QString record = end < 0 ? rest.toString() : reply.mid(from, end - from);
        // Without another separator, this record runs to the end and the loop stops after it.
        from = end < 0 ? reply.size() : end + recordSeparator.size();
        // Empty records between consecutive separators are skipped and not counted in recordCount.
        if (record.trimmed().isEmpty())
            continue;
        ++result.recordCount;
        const QStringList fields = record.split(u'|');
        if (fields.size() < fieldsPerRecord) {
            result.malformed << record;
            continue;
        }
        result.messages.append({fields.at(1), fields.at(4), fields.at(5), fields.at(0).trimmed()});
    }
    // The result is Failure when no record had six fields, even if malformed records were found.
    result.kind = result.messages.isEmpty() ? ReceivedReply::Kind::Failure : ReceivedReply::Kind::Messages;
    return result;
}

QVariant ServiceTimeForDb(const QString &time)
{
    const QString text = time.trimmed();
    // An empty time gives a null QVariant of string type.
    if (text.isEmpty())
        return QVariant(QMetaType(QMetaType::QString));
    static const char *const forms[] = {"yyyy-MM-dd hh:mm:ss", "yyyy-MM-dd h:mm:ss", "yyyy-M-d h:mm:ss",
                                        "yyyy/MM/dd hh:mm:ss", "yyyy/M/d h:mm:ss",   "yyyyMMddhhmmss",
                                        "yyyy-MM-dd hh:mm",    "yyyy-MM-ddThh:mm:ss"};
    // The formats are tried in order and the first one that parses wins.
    for (const char *form : forms) {
        const QDateTime when = QDateTime::fromString(text, QLatin1String(form));
        if (when.isValid())
            return DbDateTime(when);
    }
    // Text that matches none of the formats is returned untrimmed, exactly as the service sent it.
    return time;
}
