/*
 * Keeps one account's opt-out numbers in the optout table, keyed by loginid, and takes them out of
 * recipient stores before a send. Numbers pass through Normalise on their way in, so that Add,
 * Contains and Find meet stored rows on one form; Add checks Contains before inserting. Numbers
 * reads the account's whole list through ReadTextColumn and sorts it. TakeOptedOut first removes
 * exact matches, then compares the recipients' other spellings in normalised form. ExcludeOptedOut
 * chains the read, the take and the writing of the "optout" send-list file.
 */
#include "OptOutList.h"

#include "Clock.h"
#include "DataModule.h"
#include "NelvoError.h"
#include "SendListFiles.h"
#include "TextColumnReader.h"

#include <QSet>
#include <QSqlError>
#include <QSqlQuery>

#include <algorithm>

const QString OptOutList::kManual = QStringLiteral("手工添加");
const QString OptOutList::kImported = QStringLiteral("导入");

namespace {

// The received text as the reason can be long; the column keeps what a person needs to recognise it.
constexpr qsizetype kSourceLength = 500;

} // namespace

OptOutList::OptOutList(TdmData &data, const QString &loginId) : m_data(data), m_loginId(loginId) {}

// Blanks and dashes go first and full-width digits become ASCII; only then is a country prefix
// cut. "+86 139-0013-9000" becomes "+8613900139000" and then "13900139000". A bare "+86" or "0086"
// stays as it is, because the size check demands at least one character after the prefix.
QString OptOutList::Normalise(const QString &number)
{
    QString kept;
    kept.reserve(number.size());
    for (const QChar c : number) {
        if (c.isSpace() || c == QLatin1Char('-'))
            continue;
        // Full-width digits typed through an input method are the same digits.
        if (c.unicode() >= 0xFF10 && c.unicode() <= 0xFF19)
            kept.append(QChar(u'0' + (c.unicode() - 0xFF10)));
        else
            kept.append(c);
    }
    for (const QString &prefix : {QStringLiteral("+86"), QStringLiteral("0086")})
        if (kept.startsWith(prefix) && kept.size() > prefix.size())
            return kept.mid(prefix.size());
    return kept;
}

bool OptOutList::Add(const QString &number, const QString &source)
{
    // The number is normalised before the check and the insert, so "+86…" and the plain number
    // land on one row. An input of only blanks and dashes returns false without touching the
    // table.
    const QString kept = Normalise(number);
    if (kept.isEmpty())
        return false;
    if (Contains(kept))
        return false;
    // The source is cut to kSourceLength characters, so a 600-character answer keeps its first
    // 500.
    m_data.Query(
        QStringLiteral("insert into optout (loginid, mobile, addtime, source) values (:l, :m, :t, :s)"),
        {{QStringLiteral(":l"), m_loginId},
         {QStringLiteral(":m"), kept},
         {QStringLiteral(":t"), DbDateTime(nelvo::now())},
         {QStringLiteral(":s"), source.left(kSourceLength)}});
    return true;
}

int OptOutList::Remove(const QStringList &numbers)
{
    int removed = 0;
    for (const QString &number : numbers) {
        QSqlQuery query =
            m_data.Query(QStringLiteral("delete from optout where loginid = :l and mobile = :m"),
                         {{QStringLiteral(":l"), m_loginId}, {QStringLiteral(":m"), number}});
        // numRowsAffected gives -1 when the driver cannot tell, and the max keeps such a statement
        // from lowering the total. Numbers are matched exactly as given, so callers pass them in
        // the stored form, as Find returns them.
        removed += std::max(0, query.numRowsAffected());
    }
    return removed;
}

qsizetype OptOutList::Count()
{
    QSqlQuery query = m_data.Query(QStringLiteral("select count(*) from optout where loginid = :l"),
                                   {{QStringLiteral(":l"), m_loginId}});
    // An account with no row to read counts as 0.
    return query.next() ? query.value(0).toLongLong() : 0;
}

bool OptOutList::Contains(const QString &number)
{
    QSqlQuery query =
        m_data.Query(QStringLiteral("select 1 from optout where loginid = :l and mobile = :m"),
                     {{QStringLiteral(":l"), m_loginId}, {QStringLiteral(":m"), Normalise(number)}});
    // True exactly when a row exists for this account and the normalised number.
    return query.next();
}

QSet<QString> OptOutList::ListedAmong(const QStringList &numbers)
{
    // Well below the bound values a statement may hold in either database.
    constexpr qsizetype kChunk = 400;
    QSet<QString> listed;
    // The numbers go in chunks bound as :m0, :m1 and so on. 1000 numbers make statements of 400,
    // 400 and 200, and an empty list runs none and returns an empty set. The set holds the numbers
    // as the table returns them.
    for (qsizetype first = 0; first < numbers.size(); first += kChunk) {
        const qsizetype count = std::min(kChunk, numbers.size() - first);
        QString sql = QStringLiteral("select mobile from optout where loginid = :l and mobile in (");
        QList<SqlParam> params{{QStringLiteral(":l"), m_loginId}};
        for (qsizetype i = 0; i < count; ++i) {
            const QString name = QStringLiteral(":m") + QString::number(i);
            sql += (i == 0 ? QString() : QStringLiteral(",")) + name;
            params.append({name, numbers.at(first + i)});
        }
        QSqlQuery query = m_data.Query(sql + QLatin1Char(')'), params);
        while (query.next())
            listed.insert(query.value(0).toString());
    }
    return listed;
}

QList<OptOutEntry> OptOutList::Find(const QString &part, int limit)
{
    // The pattern's own "%" and "_" are taken literally by escaping them.
    QString pattern = Normalise(part);
    // '!' is doubled before '%' and '_' are escaped, otherwise the escapes' own '!' would be
    // doubled too. "1_3" becomes "1!_3" and the bound pattern "%1!_3%". An empty part gives "%%",
    // which matches every entry.
    pattern.replace(QLatin1Char('!'), QStringLiteral("!!"))
        .replace(QLatin1Char('%'), QStringLiteral("!%"))
        .replace(QLatin1Char('_'), QStringLiteral("!_"));
    QSqlQuery query = m_data.Query(
        QStringLiteral("select mobile, addtime, source from optout where loginid = :l and mobile like :p "
                       "escape '!' order by mobile"),
        {{QStringLiteral(":l"), m_loginId},
         {QStringLiteral(":p"), QLatin1Char('%') + pattern + QLatin1Char('%')}});
    QList<OptOutEntry> entries;
    // Rows past the limit are never read, and a limit of zero or less returns no entries.
    while (query.next() && entries.size() < limit)
        entries.append({query.value(0).toString(), query.value(1).toString(), query.value(2).toString()});
    return entries;
}

NumberStore OptOutList::Numbers()
{
    NumberStore numbers;
    QSqlDatabase db = m_data.conData();
    try {
        // Each row's text reaches the callback as UTF-8 bytes and is appended to the store in the
        // order the rows arrive.
        ReadTextColumn(db, QStringLiteral("select mobile from optout where loginid = ?"), m_loginId,
                       [&numbers](QByteArrayView number) { numbers.appendUtf8(number); });
    } catch (const nelvo::Error &error) {
        // A read failure is raised again with the list's name in front, so the message says which
        // read failed.
        throw nelvo::Error(QStringLiteral("退订名单无法读取：") + error.text());
    }
    // The list is sorted here because TakeOptedOut expects a sorted list.
    numbers.sort();
    return numbers;
}

QString OptOutList::ExportSql() const
{
    // The :l binding here must match the name ExportParams returns, and the aliases name the
    // exported columns.
    return QStringLiteral("select mobile as 手机号码, addtime as 退订时间, source as 来源 from optout "
                          "where loginid = :l order by mobile");
}

QList<std::pair<QString, QVariant>> OptOutList::ExportParams() const
{
    return {{QStringLiteral(":l"), m_loginId}};
}

QString OptOutExclusionText(qsizetype count)
{
    return QStringLiteral("已排除退订号码 ") + QString::number(count) + QStringLiteral(" 个");
}

NumberStore TakeOptedOut(NumberStore &recipients, const NumberStore &listed)
{
    // Exact matches go first. When that leaves no recipients, or the list is empty, there is
    // nothing more to compare.
    NumberStore taken = recipients.takeListed(listed);
    if (recipients.isEmpty() || listed.isEmpty())
        return taken;
    // The other ways of writing a number are few in any list: those entries are read in the list's form
    // and met with the list like the rest.
    const std::vector<qsizetype> others = recipients.textsAndDigitPrefixed(u"0086");
    NumberStore normalised;
    normalised.reserve(qsizetype(others.size()));
    std::vector<QString> forms;
    forms.reserve(others.size());
    for (const qsizetype i : others) {
        forms.push_back(OptOutList::Normalise(recipients.at(i)));
        normalised.append(forms.back());
    }
    // normalised is sorted because takeListed works on sorted stores. What it returns are
    // normalised forms, not the recipients' own spellings.
    normalised.sort();
    const NumberStore hits = normalised.takeListed(listed);
    if (hits.isEmpty())
        return taken;
    QSet<QString> listedForms;
    for (qsizetype i = 0; i < hits.size(); ++i)
        listedForms.insert(hits.at(i));
    std::vector<bool> remove(size_t(recipients.size()), false);
    NumberStore more;
    // Example: with "13900139000" listed, the exact pass misses a recipient "+86 139-0013-9000",
    // but its form matches. The original spelling is flagged, removed in one pass by
    // removeFlagged, and returned sorted and merged with the exact hits.
    for (size_t k = 0; k < others.size(); ++k)
        if (listedForms.contains(forms[k])) {
            remove[size_t(others[k])] = true;
            more.append(recipients.at(others[k]));
        }
    recipients.removeFlagged(remove);
    more.sort();
    taken.merge(std::move(more));
    return taken;
}

OptOutExclusion ExcludeOptedOut(TdmData &data, const QString &loginId, NumberStore &recipients)
{
    OptOutExclusion exclusion;
    const NumberStore listed = OptOutList(data, loginId).Numbers();
    exclusion.numbers = TakeOptedOut(recipients, listed);
    // The file is written only when a number was taken; otherwise file stays empty.
    if (!exclusion.numbers.isEmpty())
        exclusion.file = WriteSendListFile(exclusion.numbers, QStringLiteral("optout"));
    return exclusion;
}
