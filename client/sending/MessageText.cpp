/*
 * Brings bare LF line breaks to CR LF and measures, bills and screens message text on that basis.
 */
#include "MessageText.h"

QString WithCrLf(const QString &text)
{
    if (!text.contains(QLatin1Char('\n')))
        return text;
    QString out;
    out.reserve(text.size() + text.count(QLatin1Char('\n')));
    for (qsizetype i = 0; i < text.size(); ++i) {
        const QChar c = text.at(i);
        // An LF that already follows a CR is copied as it is, so no line break gets a second CR.
        if (c == QLatin1Char('\n') && (i == 0 || text.at(i - 1) != QLatin1Char('\r')))
            out += QLatin1Char('\r');
        out += c;
    }
    return out;
}

int MessageLength(const QString &text)
{
    qsizetype length = text.size();
    // Counts what WithCrLf would add without building the text: "a\nb" measures 4, as does
    // "a\r\nb".
    for (qsizetype i = 0; i < text.size(); ++i)
        if (text.at(i) == QLatin1Char('\n') && (i == 0 || text.at(i - 1) != QLatin1Char('\r')))
            ++length;
    return static_cast<int>(length);
}

int MessageParts(int length, int limit)
{
    if (limit <= 0)
        limit = 70;
    // Rounds up. At a limit of 70, 150 characters make (150 + 69) / 70 = 3 parts, and a length of
    // 0 makes 1.
    return length <= limit ? 1 : (length + limit - 1) / limit;
}

bool HasVisibleText(const QString &text)
{
    for (const QChar c : text) {
        const char16_t u = c.unicode();
        if (u <= 0x20 || (u >= 0x200B && u <= 0x200F) || u == 0xFEFF)
            continue;
        return true;
    }
    return false;
}

bool ContainsNul(const QString &text)
{
    return text.contains(QChar(0));
}
