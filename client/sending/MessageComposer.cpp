/*
 * Turns the compose window's text, signature and opt-out line into lengths, limits and the texts
 * that go out. m_contentLimit is set by ResetLimit, only narrowed by LowerLimit and rebuilt by
 * ReCalc, and every count subtracts m_signLength, which setSignature and setUseSign keep in step.
 * CountParts also stores m_partLength, which SplitContent then cuts with, so a split always counts
 * first. LengthDisplay, Admit and ChooseMode read the same state to tell the window what to show,
 * accept or refuse.
 */
#include "MessageComposer.h"

#include "CommonHelpers.h"
#include "MessageText.h"
#include "OptOutWords.h"
#include "RecipientListModel.h"

#include <algorithm>

const QString kPreviewHiddenPartsHint = QStringLiteral("第九条以后的内容不再展示，请谅解！");

// The part count goes between the fixed opening and closing words of the preview question.
QString PreviewSummaryText(int parts)
{
    return QStringLiteral("短信内容被拆分为：") + QString::number(parts) +
           QStringLiteral("条，是否继续发送。");
}

namespace {

int validChannelLength(int channelLength)
{
    // Zero or a negative channel length falls back to 70, so ReCalc never starts from a limit that
    // allows nothing.
    return channelLength <= 0 ? 70 : channelLength;
}

// Room kept in every part for its "(i/N)" marker, chosen from the first count only.
int markerReserve(int parts)
{
    // Each bracket fits the widest marker of its counts: "(9/9)" is 5 characters and "(99/99)" is
    // 7.
    if (parts <= 1)
        return 0;
    if (parts <= 9)
        return 5;
    if (parts <= 99)
        return 7;
    return 13;
}

int ceilDiv(int length, int per)
{
    // Integer ceiling: a length of 130 at 60 per part gives 2 whole parts plus 1 for the remaining
    // 10.
    return length / per + (length % per > 0 ? 1 : 0);
}

} // namespace

MessageComposer::MessageComposer(const std::array<int32_t, 4> &smsLengths, int channelLength)
    : m_smsLengths(smsLengths), m_channelLength(validChannelLength(channelLength))
{
    // Without this the limit would stay 0 and every count would report NoRoomForContent.
    ResetLimit();
}

void MessageComposer::setContent(const QString &text)
{
    m_content = WithCrLf(text);
}

void MessageComposer::setSignature(const QString &text)
{
    m_signature = WithCrLf(text);
    // An unused signature counts as length 0, so limits and counts ignore its text until
    // setUseSign turns it on.
    m_signLength = m_useSign ? MessageLength(m_signature) : 0;
}

void MessageComposer::setUseSign(bool use)
{
    m_useSign = use;
    m_signLength = m_useSign ? MessageLength(m_signature) : 0;
}

int MessageComposer::CarrierLimitOfClass(int carrierClass) const
{
    // Classes outside 0..3 are clamped, so -1 reads class 0's limit and 7 reads class 3's.
    return m_smsLengths[static_cast<size_t>(std::clamp(carrierClass, 0, 3))];
}

int MessageComposer::CarrierLimit(const QString &number) const
{
    return CarrierLimitOfClass(CarrierClass(number));
}

void MessageComposer::ResetLimit()
{
    m_contentLimit = m_smsLengths[1];
}

void MessageComposer::LowerLimit(int carrierLimit)
{
    m_contentLimit = std::min(m_contentLimit, carrierLimit);
}

void MessageComposer::ReCalc(const RecipientListModel &list)
{
    ReCalc(list.CarrierClassesPresent());
}

void MessageComposer::ReCalc(const std::array<bool, 4> &present)
{
    // An empty list keeps the channel length; otherwise the strictest carrier present wins, even
    // above the channel length never.
    int limit = m_channelLength;
    for (int carrier = 0; carrier < 4; ++carrier)
        if (present[static_cast<size_t>(carrier)])
            limit = std::min(limit, CarrierLimitOfClass(carrier));
    m_contentLimit = limit;
}

int MessageComposer::CountParts(const QString &content)
{
    const int length = MessageLength(content);
    // Worked case: limit 70 and signature 10 leave 60 per part; a 130-character body makes 3
    // parts, with page numbers the reserve of 5 gives 55 per part, and the recount ceil(130/55) is
    // still 3.
    const int per = m_contentLimit - m_signLength;
    if (per <= 0)
        return NoRoomForContent;
    const int parts = ceilDiv(length, per);
    if (!m_pageNumbers) {
        // Without markers the first count stands and the full room per part is the cutting length.
        m_partLength = per;
        return parts;
    }
    // When the recount lands in the next bracket the markers outgrow their reserve and those parts
    // exceed the limit by the difference; the service takes them as long messages.
    const int partLength = per - markerReserve(parts);
    if (partLength <= 0)
        return NoRoomForContent;
    m_partLength = partLength;
    return ceilDiv(length, partLength);
}

QString MessageComposer::body() const
{
    return m_addOptOutLine ? WithOptOutLine(m_content, m_optOutLine) : m_content;
}

void MessageComposer::setOptOutLine(const QString &line)
{
    m_optOutLine = WithCrLf(line);
}

QStringList MessageComposer::SplitContent()
{
    m_sendParts.clear();
    const QString content = body();
    // Also sets m_partLength, which the cutting below depends on.
    const int parts = CountParts(content);
    if (parts == NoRoomForContent)
        return m_sendParts;
    // m_signLength is 0 whenever the signature is off, so an unused signature adds nothing to any
    // part.
    const QString signature = m_signLength != 0 ? m_signature : QString();
    if (parts == 1) {
        m_sendParts.append(content + signature);
        return m_sendParts;
    }
    // The opt-out line is never cut in two: when the last cut falls inside it, the last part begins with
    // it and the part before is shorter.
    const qsizetype lineStart = m_addOptOutLine && !m_optOutLine.isEmpty() && content.endsWith(m_optOutLine)
                                    ? content.size() - m_optOutLine.size()
                                    : content.size();
    // With 150 characters cut at 65, the last part would start at 130; a 25-character opt-out line
    // starts at 125, so the second part shrinks to 60 and the last begins at 125.
    const qsizetype lastStart = std::min(qsizetype(parts - 1) * m_partLength, lineStart);
    for (int i = 0; i < parts; ++i) {
        const qsizetype start = qsizetype(i) * m_partLength;
        const QString piece = i == parts - 1   ? content.mid(lastStart)
                              : i == parts - 2 ? content.mid(start, lastStart - start)
                                               : content.mid(start, m_partLength);
        QString marker;
        if (m_pageNumbers)
            marker = QLatin1Char('(') + QString::number(i + 1) + QLatin1Char('/') + QString::number(parts) +
                     QLatin1Char(')');
        m_sendParts.append(piece + signature + marker);
    }
    return m_sendParts;
}

QString MessageComposer::ContentWithSign() const
{
    return m_useSign ? body() + m_signature : body();
}

bool MessageComposer::FitsSingleMessage() const
{
    // Blanks and control characters are trimmed first, so trailing spaces or a final line break
    // cannot push a text over the limit.
    return MessageLength(TrimBlanksAndControls(ContentWithSign())) <= m_contentLimit;
}

QString MessageComposer::LengthDisplay()
{
    const QString content = body();
    const int length = MessageLength(content);
    const QString current = QStringLiteral("当前短信长度：") + QString::number(length);
    if (!m_multi)
        return current + QStringLiteral("个字；您还可以输入：") +
               QString::number(m_contentLimit - m_signLength - length) +
               QStringLiteral("个字。包括签名在内，总长度为:") + QString::number(m_contentLimit) +
               QStringLiteral("个字");
    const int parts = CountParts(content);
    if (parts == NoRoomForContent)
        return current + QStringLiteral("个字，签名已占满每条短信的长度，无法拆分发送！");
    return current + QStringLiteral("个字，将分拆为") + QString::number(parts) + QStringLiteral("条发送！");
}

QString MessageComposer::Admit(const QString &incoming, const QString &replaced) const
{
    if (m_multi)
        return incoming;
    // Room is what is left after taking out the text being replaced: limit 70, signature 10, body
    // 55 and 5 characters replaced leave 20 for the incoming text.
    const int room = m_contentLimit - m_signLength - (MessageLength(body()) - MessageLength(replaced));
    return CutToRoom(incoming, room, MessageLength);
}

MessageComposer::ModeChoice MessageComposer::ChooseMode(bool multi)
{
    ModeChoice choice{multi, QString()};
    // At exactly the room (limit minus signature) the request is already refused, one character
    // short of a full message.
    if (!multi && MessageLength(body()) >= m_contentLimit - m_signLength) {
        choice.warning = QStringLiteral("当前输入的短信内容长度已经超出一条短信，请您修改短信内容后再选择！");
        choice.multi = true;
    }
    m_multi = choice.multi;
    return choice;
}
