#include "DigitsValidator.h"

namespace {
// Input methods in Chinese mode commit full-width digits; they are the same numbers.
QChar asciiDigit(QChar c)
{
    if (c >= QChar(0xFF10) && c <= QChar(0xFF19))
        return QChar(u'0' + (c.unicode() - 0xFF10));
    return c;
}
} // namespace

QValidator::State DigitsValidator::validate(QString &input, int &pos) const
{
    QString digits;
    digits.reserve(input.size());
    int newPos = 0;
    for (int i = 0; i < input.size(); ++i) {
        QChar c = asciiDigit(input.at(i));
        // Full-width forms sit 0xFEE0 above their ASCII ones.
        if (!m_separator.isNull() && c.unicode() == m_separator.unicode() + 0xFEE0)
            c = m_separator;
        if ((c >= QLatin1Char('0') && c <= QLatin1Char('9')) || (!m_separator.isNull() && c == m_separator)) {
            digits.append(c);
            if (i < pos)
                ++newPos;
        }
    }
    input = digits;
    pos = newPos;
    return Acceptable;
}
