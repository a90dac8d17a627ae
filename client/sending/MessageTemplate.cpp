/*
 * Fills placeholders written as {name} in a message text, groups the resulting texts by recipient,
 * and estimates how long sending the groups takes. Contact sends use five fixed placeholders whose
 * fallback words live in the Template section of the config ini; spreadsheet sends map
 * placeholders to column titles through PrepareRowTemplate and fill each row with FillRowTemplate.
 * UsedPlaceholders and FillTemplate scan braces the same way, so a name one reports is the name
 * the other replaces. TextGrouper gathers numbers under identical texts, and RequestCount and
 * DurationText turn those groups into requests and minutes.
 */
#include "MessageTemplate.h"

#include "IniFile.h"
#include "TgParams.h"

#include <algorithm>
#include <cmath>
#include <utility>

namespace {

const QString kSection = QStringLiteral("Template");

} // namespace

QStringList ContactPlaceholders()
{
    // The order is shared with ContactPlaceholderFields, which ContactPlaceholderValues pairs with
    // these names by index.
    return {QStringLiteral("姓名"), QStringLiteral("称呼"), QStringLiteral("公司"), QStringLiteral("职务"),
            QStringLiteral("生日")};
}

QString DefaultFallback(const QString &placeholder)
{
    if (placeholder == u"姓名" || placeholder == u"称呼")
        return QStringLiteral("客户");
    return {};
}

QHash<QString, QString> StoredFallbacks()
{
    QHash<QString, QString> fallbacks;
    for (const QString &name : ContactPlaceholders()) {
        const QString stored = IniReadStr(ConfigIniPath(), kSection, name);
        // An entry stored empty, or never stored, takes the default, so clearing a word brings the
        // default back.
        fallbacks.insert(name, stored.isEmpty() ? DefaultFallback(name) : stored);
    }
    return fallbacks;
}

void StoreFallback(const QString &placeholder, const QString &word)
{
    // Stored trimmed; a word of only blanks becomes empty and StoredFallbacks then uses the
    // default.
    IniWriteStr(ConfigIniPath(), kSection, placeholder, word.trimmed());
}

QStringList UsedPlaceholders(const QString &text)
{
    QStringList used;
    qsizetype from = 0;
    while (true) {
        const qsizetype open = text.indexOf(QLatin1Char('{'), from);
        if (open < 0)
            break;
        const qsizetype close = text.indexOf(QLatin1Char('}'), open + 1);
        if (close < 0)
            break;
        // Names are trimmed, so "{ 公司 }" counts as the same placeholder as "{公司}".
        const QString name = text.mid(open + 1, close - open - 1).trimmed();
        // "{{" starts again at the inner brace; an empty pair is text.
        if (name.contains(QLatin1Char('{'))) {
            // With "{{姓名}" the first pair's name is "{姓名"; scanning resumes after the outer brace
            // and finds "{姓名}".
            from = open + 1;
            continue;
        }
        // Each name is listed once, in the order it first appears.
        if (!name.isEmpty() && !used.contains(name))
            used.append(name);
        from = close + 1;
    }
    return used;
}

QString FillTemplate(const QString &text, const QHash<QString, QString> &values,
                     const QHash<QString, QString> &fallbacks, bool *fellBack)
{
    QString out;
    out.reserve(text.size() + 16);
    qsizetype from = 0;
    while (from < text.size()) {
        const qsizetype open = text.indexOf(QLatin1Char('{'), from);
        const qsizetype close = open < 0 ? -1 : text.indexOf(QLatin1Char('}'), open + 1);
        // An unclosed brace ends the scan: the rest of the text is copied unchanged.
        if (open < 0 || close < 0) {
            out.append(QStringView(text).mid(from));
            break;
        }
        const QStringView name = QStringView(text).mid(open + 1, close - open - 1).trimmed();
        if (name.contains(QLatin1Char('{')) || name.isEmpty()) {
            // Copies through the opening brace only, so an inner "{" or the "}" of "{}" is still
            // examined or copied later.
            out.append(QStringView(text).mid(from, open + 1 - from));
            from = open + 1;
            continue;
        }
        out.append(QStringView(text).mid(from, open - from));
        const QString key = name.toString();
        const auto value = values.constFind(key);
        if (value != values.constEnd() && !value->trimmed().isEmpty()) {
            out.append(value->trimmed());
        } else if (fallbacks.contains(key) || values.contains(key)) {
            out.append(fallbacks.value(key));
            if (fellBack)
                *fellBack = true;
        } else {
            // Not a placeholder of this send: the braces are the user's own text.
            out.append(QStringView(text).mid(open, close + 1 - open));
        }
        from = close + 1;
    }
    return out;
}

QStringList ContactPlaceholderFields(const QString &name, const QString &sex, const QString &company,
                                     const QString &position, const QDate &birthday)
{
    const QString trimmed = name.trimmed();
    QString address = trimmed;
    if (!trimmed.isEmpty() && (sex == u"男" || sex == u"女"))
        address = trimmed.left(1) + (sex == u"男" ? QStringLiteral("先生") : QStringLiteral("女士"));
    return {trimmed, address, company.trimmed(), position.trimmed(),
            birthday.isValid() ? QStringLiteral("%1月%2日").arg(birthday.month()).arg(birthday.day())
                               : QString()};
}

QHash<QString, QString> ContactPlaceholderValues(const QString &name, const QString &sex,
                                                 const QString &company, const QString &position,
                                                 const QDate &birthday)
{
    const QStringList fields = ContactPlaceholderFields(name, sex, company, position, birthday);
    const QStringList names = ContactPlaceholders();
    QHash<QString, QString> values;
    for (qsizetype i = 0; i < names.size(); ++i)
        values.insert(names.at(i), fields.at(i));
    return values;
}

void TextGrouper::add(QStringView number, const QString &text)
{
    const auto found = m_index.constFind(text);
    if (found != m_index.constEnd()) {
        m_groups[*found].numbers.append(number);
        return;
    }
    // m_index holds each text's position in m_groups, so groups keep the order their texts first
    // arrived.
    m_index.insert(text, int(m_groups.size()));
    TextGroup group;
    group.text = text;
    group.numbers.append(number);
    m_groups.append(std::move(group));
}

QList<TextGroup> TextGrouper::take()
{
    for (TextGroup &group : m_groups)
        group.numbers.sort();
    m_index.clear();
    // Clearing the index and exchanging the list leave the grouper empty and ready for another
    // round.
    return std::exchange(m_groups, {});
}

qsizetype RequestCount(const QList<TextGroup> &groups, int batchSize)
{
    // A batch size below 1 is treated as 1 to avoid dividing by zero.
    const qsizetype per = std::max(1, batchSize);
    qsizetype requests = 0;
    for (const TextGroup &group : groups)
        requests += (group.numbers.size() + per - 1) / per;
    return requests;
}

QString DurationText(qsizetype requests, int msPerRequest)
{
    const double minutes = double(requests) * std::max(0, msPerRequest) / 60000.0;
    // Rounded up and at least 1: 4 requests at 20000 ms are 80000 ms, 1.33 minutes, shown as 2.
    return QStringLiteral("约 %1 分钟").arg(std::max<qint64>(1, qint64(std::ceil(minutes))));
}

RowTemplate PrepareRowTemplate(const QString &text, const QStringList &titles)
{
    RowTemplate prepared;
    prepared.text = text;
    // Columns are numbered from 1 and the first is never a placeholder; a title written as "{公司}"
    // loses its braces, and a repeated title keeps its first column.
    for (int column = 2; column <= titles.size(); ++column) {
        QString title = titles.at(column - 1).trimmed();
        if (title.startsWith(QLatin1Char('{')) && title.endsWith(QLatin1Char('}')))
            title = title.mid(1, title.size() - 2).trimmed();
        if (!title.isEmpty() && !prepared.columns.contains(title))
            prepared.columns.insert(title, column);
    }
    prepared.used = UsedPlaceholders(text);
    for (const QString &name : std::as_const(prepared.used))
        if (!prepared.columns.contains(name))
            prepared.unknown.append(name);
    return prepared;
}

QString FillRowTemplate(const RowTemplate &rowTemplate, const QStringList &cells, QString *lacking)
{
    QHash<QString, QString> values;
    for (const QString &name : rowTemplate.used) {
        // An unknown name reads column 0, which fails the range test and ends the row as lacking.
        const int column = rowTemplate.columns.value(name);
        const QString value =
            column >= 1 && column <= cells.size() ? cells.at(column - 1).trimmed() : QString();
        if (value.isEmpty()) {
            // No "尊敬的，" goes out: a row without the value is no message.
            if (lacking)
                *lacking = name;
            return {};
        }
        values.insert(name, value);
    }
    // Every used name has a non-empty value by now, so no fallbacks are needed.
    return FillTemplate(rowTemplate.text, values, {});
}
