/*
 * Free functions with no shared state: checks and carrier classes for numbers, message lengths per
 * class, trimming, cutting text to a measured room and adding a save extension.
 */
#include "CommonHelpers.h"

#include <QFileInfo>
#include <QRegularExpression>

bool IsMobileNumber(const QString &text)
{
    const QString number = text.trimmed();
    bool ok = false;
    number.toLongLong(&ok);
    // toLongLong accepts a sign; a number never has one.
    if (!ok || number.startsWith(QLatin1Char('+')) || number.startsWith(QLatin1Char('-')))
        return false;
    const QStringView head = QStringView(number).left(2);
    // "13912345678" (11 characters, "13") passes here; "0101234567", 10 characters starting "0",
    // fails this and the test below.
    if (number.size() == 11 &&
        (head == QLatin1String("13") || head == QLatin1String("15") || head == QLatin1String("18")))
        return true;
    return number.startsWith(QLatin1Char('0')) && (number.size() == 11 || number.size() == 12);
}

int CarrierClass(const QString &number)
{
    if (number.startsWith(QLatin1Char('0')))
        return 3;
    bool ok = false;
    const int prefix = QStringView(number).left(3).toInt(&ok);
    // Short text such as "13" parses as well, so the length is checked too; "189..." gives 2 and
    // "132..." gives 0.
    if (!ok || number.size() < 3)
        return 1;
    if (prefix >= 131 && prefix <= 133)
        return 0;
    if (prefix == 189)
        return 2;
    return 1;
}

std::array<int32_t, 4> CarrierLengths(int channelLength)
{
    // Only Mobile's channel length depends on the account; PHS takes shorter messages than the rest.
    return {70, channelLength, 70, 56};
}

QString TrimBlanksAndControls(const QString &text)
{
    qsizetype begin = 0;
    qsizetype end = text.size();
    while (begin < end && text.at(begin).unicode() <= 0x20)
        ++begin;
    while (end > begin && text.at(end - 1).unicode() <= 0x20)
        --end;
    return text.mid(begin, end - begin);
}

QString CutToRoom(const QString &incoming, int room, const std::function<int(const QString &)> &length)
{
    if (room <= 0)
        return QString();
    if (length(incoming) <= room)
        return incoming;
    // The length grows with the prefix, so the longest prefix that fits is found by halving.
    qsizetype fits = 0;
    qsizetype tooLong = incoming.size();
    // The prefix of `fits` characters fits and that of `tooLong` does not; for 10 characters
    // fitting up to 6, the middles 5, 7, 6 end at fits = 6.
    while (tooLong - fits > 1) {
        const qsizetype middle = (fits + tooLong) / 2;
        if (length(incoming.left(middle)) <= room)
            fits = middle;
        else
            tooLong = middle;
    }
    // A cut between a surrogate pair drops its high half too, one unit less than what fits.
    if (fits > 0 && incoming.at(fits - 1).isHighSurrogate())
        --fits;
    return incoming.left(fits);
}

QString WithFilterExtension(const QString &path, const QString &filter)
{
    if (path.isEmpty() || !QFileInfo(path).suffix().isEmpty())
        return path;
    static const QRegularExpression pattern(QStringLiteral("\\*\\.([A-Za-z0-9]+)"));
    const QRegularExpressionMatch match = pattern.match(filter);
    if (!match.hasMatch())
        return path;
    // A trailing dot is not doubled: "list." with "(*.xls)" gives "list.xls".
    return (path.endsWith(QLatin1Char('.')) ? path : path + QLatin1Char('.')) + match.captured(1);
}
