/*
 * Reads and writes the opt-out settings in the [OptOut] section of the config file, and decides
 * whether a received text is an opt-out answer. Stored words sit on one line joined by "|", and a
 * value never stored means the defaults. Answers and words are both reduced with OptOutKey and
 * compared whole.
 */
#include "OptOutWords.h"

#include "IniFile.h"
#include "TgParams.h"

namespace {

const QString kSection = QStringLiteral("OptOut");
// Words are kept on one line of the INI file; "|" is no letter of any answer worth matching.
const QChar kSeparator = QLatin1Char('|');

bool isTrimmed(QChar c)
{
    // Other_Format covers invisible format characters, such as zero-width ones, that can cling to
    // an answer.
    return c.isSpace() || c.isPunct() || c.isSymbol() || c.category() == QChar::Other_Format;
}

} // namespace

QStringList DefaultOptOutWords()
{
    return {QStringLiteral("T"),    QStringLiteral("TD"),   QStringLiteral("N"),   QStringLiteral("退订"),
            QStringLiteral("取消"), QStringLiteral("退出"), QStringLiteral("拒收")};
}

QStringList StoredOptOutWords()
{
    const QString stored = IniReadStr(ConfigIniPath(), kSection, QStringLiteral("Words"));
    QStringList words;
    for (const QString &word : stored.split(kSeparator))
        if (!word.trimmed().isEmpty())
            words.append(word.trimmed());
    // Only a value never written falls back to the defaults. A stored lone "|" splits into two
    // empty entries and yields an empty list, so no answer matches.
    return stored.isEmpty() ? DefaultOptOutWords() : words;
}

void StoreOptOutWords(const QStringList &words)
{
    QStringList kept;
    for (const QString &word : words)
        if (!word.trimmed().isEmpty() && !word.contains(kSeparator))
            kept.append(word.trimmed());
    // An empty list is stored as a lone separator: "no words" differs from "never chosen".
    IniWriteStr(ConfigIniPath(), kSection, QStringLiteral("Words"),
                kept.isEmpty() ? QString(kSeparator) : kept.join(kSeparator));
}

QString DefaultOptOutLine()
{
    return QStringLiteral("回T退订");
}

QString StoredOptOutLine()
{
    const QString line = IniReadStr(ConfigIniPath(), kSection, QStringLiteral("Line"));
    // A blank or missing line gives the default, so storing an empty line reads back as the
    // default.
    return line.trimmed().isEmpty() ? DefaultOptOutLine() : line.trimmed();
}

void StoreOptOutLine(const QString &line)
{
    IniWriteStr(ConfigIniPath(), kSection, QStringLiteral("Line"), line.trimmed());
}

bool StoredAddOptOutLine()
{
    // An unset flag reads as off.
    return IniReadFlag(ConfigIniPath(), kSection, QStringLiteral("AddLine")).value_or(false);
}

void StoreAddOptOutLine(bool on)
{
    IniWriteFlag(ConfigIniPath(), kSection, QStringLiteral("AddLine"), on);
}

QString OptOutKey(const QString &text)
{
    // Compatibility decomposition turns full-width letters and digits into their ASCII forms.
    const QString folded = text.normalized(QString::NormalizationForm_KC).toCaseFolded();
    qsizetype first = 0;
    qsizetype last = folded.size();
    // Trimming works inward from both ends of the folded text, so " T! " becomes "t". Inner
    // characters stay, so "t d" never becomes "td".
    while (first < last && isTrimmed(folded.at(first)))
        ++first;
    while (last > first && isTrimmed(folded.at(last - 1)))
        --last;
    return folded.mid(first, last - first);
}

bool IsOptOutAnswer(const QString &text, const QStringList &words)
{
    const QString key = OptOutKey(text);
    // An answer of only blanks and punctuation is never an opt-out, even when some word reduces to
    // an empty key.
    if (key.isEmpty())
        return false;
    for (const QString &word : words)
        if (OptOutKey(word) == key)
            return true;
    return false;
}

QString WithOptOutLine(const QString &text, const QString &line)
{
    if (line.isEmpty())
        return text;
    qsizetype end = text.size();
    // "Hello \r\n" with the line "回T退订" gives "Hello回T退订". A text that already ends in the line
    // comes back only without its trailing blanks. An empty line returns the text untouched,
    // blanks included.
    while (end > 0 && text.at(end - 1).isSpace())
        --end;
    if (text.left(end).endsWith(line))
        return text.left(end);
    return text.left(end) + line;
}
