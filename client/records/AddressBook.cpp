/*
 * Reads and writes the address book's contact groups and contacts, and builds the bound SQL
 * statements the front end runs for paged contact lists and exports. A contact's groups live in
 * one text column, customergroupID: copying a contact to a group appends that group's Marker,
 * moving replaces one Marker with another, and every group lookup matches the column with like
 * against MemberPattern. ContactQuery builds keyset pages: each sorted page continues after the
 * last row's blank flag, lowered sort value and 编号. ParseDate and BirthdayValue read and write
 * birthdays as text.
 */
#include "AddressBook.h"

#include "CommonHelpers.h"
#include "DbTransaction.h"
#include "NelvoError.h"
#include "NewIds.h"
#include "NumberStore.h"

#include <QSqlError>

#include <algorithm>

namespace {

// Chinese aliases become the export's column headings; the three export statements share them, so
// all exports have the same columns after the name and group.
const QString exportColumns = QStringLiteral(
    "customer.sex as 性别, customer.birthday as 生日,customer.mobile as 手机号,customer.fposition as 职位, "
    "customer.address as 地址, customer.postcode as 邮编,customer.company as 公司");

// 编号 comes first and customergroupID last; a sorted ContactQuery appends the blank flag and the
// lowered sort value after these ten columns.
const QString contactColumns =
    QStringLiteral("select 编号, name, mobile, sex, birthday, fposition, company, address, postcode, "
                   "customergroupID");

// The same text a stored birthday has at midnight, so text bounds built from it enclose a whole
// day.
QString dayStart(const QDate &date)
{
    return DbDateTime(QDateTime(date, QTime(0, 0)));
}

} // namespace

QList<TCustGroupInfo> AddressBook::Groups()
{
    QList<TCustGroupInfo> groups;
    QSqlQuery q = m_data.Query(QStringLiteral(
        "select customergroupid,customergroupname from customergroup order by customergroupid"));
    while (q.next())
        groups.append({q.value(0).toInt(), q.value(1).toString()});
    return groups;
}

int AddressBook::AddGroup(const QString &name)
{
    // The new id comes from NewIdExpression inside the insert itself; the name is bound as a
    // parameter, never spliced into the statement.
    const int32_t id = InsertWithNewId(
        m_data,
        QStringLiteral("insert into customergroup (customergroupID,customergroupName) select %1, "
                       "CAST(:name AS TEXT) from customergroup returning customergroupID")
            .arg(NewIdExpression(QStringLiteral("customergroupID"))),
        {{QStringLiteral(":name"), name}});
    // When a counter is attached, KeepCounterAbove gets the id just taken.
    if (m_groupCounter)
        KeepCounterAbove(*m_groupCounter, id);
    return id;
}

void AddressBook::RenameGroup(int groupId, const QString &name)
{
    m_data.Query(
        QStringLiteral("update customergroup set customergroupname = :name where customergroupid = :id"),
        {{QStringLiteral(":name"), name}, {QStringLiteral(":id"), groupId}});
}

int AddressBook::MemberCount(int groupId)
{
    // Counts contacts whose membership text matches the group's pattern; a contact in several
    // groups counts once for each of them.
    QSqlQuery q = m_data.Query(QStringLiteral("select count(*) from customer where customergroupID like :g"),
                               {{QStringLiteral(":g"), MemberPattern(groupId)}});
    return q.next() ? q.value(0).toInt() : 0;
}

bool AddressBook::DeleteGroupIfEmpty(int groupId)
{
    // The member check and the delete share one transaction; when members are found the method
    // returns false before anything is deleted or committed.
    DbTransaction transaction(m_data);
    if (MemberCount(groupId) > 0)
        return false;
    m_data.Query(QStringLiteral("delete from customergroup where customergroupid = :id"),
                 {{QStringLiteral(":id"), groupId}});
    transaction.commit();
    return true;
}

qint64 AddressBook::AddContact(const ContactFields &f, const QString &membership)
{
    QSqlQuery q = m_data.Query(
        QStringLiteral(
            "insert into customer(customergroupid,name,mobile,sex,birthday,fposition,company,address,"
            "postcode) values(:pgroupid,:pname,:pmobile,:psex,:pbirthday,:pposition,:pcompany,"
            ":paddress,:ppostcode)"),
        {{QStringLiteral(":pgroupid"), membership},
         {QStringLiteral(":pname"), f.name},
         {QStringLiteral(":pmobile"), f.mobile},
         {QStringLiteral(":psex"), f.sex},
         {QStringLiteral(":pbirthday"), BirthdayValue(f.birthday)},
         {QStringLiteral(":pposition"), f.position},
         {QStringLiteral(":pcompany"), f.company},
         {QStringLiteral(":paddress"), f.address},
         {QStringLiteral(":ppostcode"), f.postcode}});
    // The key of the new row as the driver reports it, as a 64-bit number.
    return q.lastInsertId().toLongLong();
}

void AddressBook::UpdateContact(qint64 key, const ContactFields &f)
{
    m_data.Query(QStringLiteral("update customer set name = :pname, sex = :psex, mobile = :pmobile, "
                                "fposition = :pposition, address = :paddress, postcode = :ppostcode, "
                                "company = :pcompany, birthday = :pbirthday where 编号 = :key"),
                 {{QStringLiteral(":pname"), f.name},
                  {QStringLiteral(":psex"), f.sex},
                  {QStringLiteral(":pmobile"), f.mobile},
                  {QStringLiteral(":pposition"), f.position},
                  {QStringLiteral(":paddress"), f.address},
                  {QStringLiteral(":ppostcode"), f.postcode},
                  {QStringLiteral(":pcompany"), f.company},
                  {QStringLiteral(":pbirthday"), BirthdayValue(f.birthday)},
                  {QStringLiteral(":key"), key}});
}

// All deletes share one transaction; an empty list commits nothing.
void AddressBook::DeleteContacts(const QList<qint64> &keys)
{
    DbTransaction transaction(m_data);
    for (qint64 key : keys)
        m_data.Query(QStringLiteral("delete from customer where 编号 = :key"),
                     {{QStringLiteral(":key"), key}});
    transaction.commit();
}

QString AddressBook::membershipOf(qint64 key)
{
    QSqlQuery q = m_data.Query(QStringLiteral("select customergroupID from customer where 编号 = :key"),
                               {{QStringLiteral(":key"), key}});
    return q.next() ? q.value(0).toString() : QString();
}

void AddressBook::setMembership(qint64 key, const QString &membership)
{
    m_data.Query(QStringLiteral("update customer set customergroupID = :m where 编号 = :key"),
                 {{QStringLiteral(":m"), membership}, {QStringLiteral(":key"), key}});
}

void AddressBook::CopyToGroup(const QList<qint64> &keys, int targetGroup)
{
    DbTransaction transaction(m_data);
    for (qint64 key : keys)
        setMembership(key, membershipOf(key) + Marker(targetGroup));
    transaction.commit();
}

void AddressBook::MoveToGroup(const QList<qint64> &keys, int sourceGroup, int targetGroup)
{
    const QString from = Marker(sourceGroup);
    DbTransaction transaction(m_data);
    for (qint64 key : keys) {
        QString membership = membershipOf(key);
        // Only the first occurrence of the source Marker is replaced; a contact not in the source
        // group is left untouched.
        const qsizetype at = membership.indexOf(from);
        if (at < 0)
            continue;
        membership.replace(at, from.size(), Marker(targetGroup));
        setMembership(key, membership);
    }
    transaction.commit();
}

NumberStore AddressBook::Mobiles(std::optional<int> groupId)
{
    QSqlQuery q(m_data.conData());
    // Forward-only reading suffices: each row is read once, in order.
    q.setForwardOnly(true);
    // No group: every contact's mobile, whatever its groups.
    if (groupId) {
        q.prepare(QStringLiteral("select mobile from customer where customergroupID like :g"));
        q.bindValue(QStringLiteral(":g"), MemberPattern(*groupId));
    } else {
        q.prepare(QStringLiteral("select mobile from customer"));
    }
    if (!q.exec())
        throw nelvo::Error(q.lastError().text());
    NumberStore numbers;
    while (q.next()) {
        const QString mobile = q.value(0).toString();
        // Contacts without a mobile are skipped, so the store holds only dialable entries.
        if (!mobile.isEmpty())
            numbers.append(mobile);
    }
    return numbers;
}

namespace {

// Reads an unsigned number of up to `maxDigits` digits at `at`; -1 when there is none.
int readNumber(QStringView text, qsizetype &at, int maxDigits)
{
    int value = 0;
    int digits = 0;
    // Only ASCII digits count: QChar::isDigit also accepts other scripts' digits, whose unicode()
    // minus '0' would give a wrong value.
    while (at < text.size() && digits < maxDigits && text[at].isDigit() && text[at].unicode() < 128) {
        value = value * 10 + (text[at].unicode() - '0');
        ++at;
        ++digits;
    }
    // Example: "1990-05" read with maxDigits 4 at 0 gives 1990 and leaves `at` at 4, on the
    // hyphen.
    return digits ? value : -1;
}

} // namespace

// A hand-written reader: an import checks 100,000 birthdays, and trying a list of formats with the
// library's parser costs seconds there.
QDate AddressBook::ParseDate(const QString &text)
{
    const QStringView t = QStringView(text).trimmed();
    // yyyyMMdd
    if (t.size() == 8 && std::all_of(t.begin(), t.end(), [](QChar c) { return c >= u'0' && c <= u'9'; })) {
        qsizetype at = 0;
        const int y = readNumber(t, at, 4), m = readNumber(t, at, 2), d = readNumber(t, at, 2);
        return at == 8 && y > 0 && m > 0 && d > 0 ? QDate(y, m, d) : QDate();
    }
    qsizetype at = 0;
    const int y = readNumber(t, at, 4);
    // The year must be exactly four digits and something must follow it: "990-05-01" and "1990"
    // both give an invalid date.
    if (y < 1 || at != 4 || at >= t.size())
        return {};
    const QChar separator = t[at];
    // With 年 after the year, 月 must follow the month and 日 the day, as in "1990年5月1日"; otherwise
    // the same separator must come twice, as in "1990/5/1".
    const bool chinese = separator == QChar(0x5E74); // 年
    if (!chinese && separator != QLatin1Char('-') && separator != QLatin1Char('/') &&
        separator != QLatin1Char('.'))
        return {};
    ++at;
    const int m = readNumber(t, at, 2);
    if (m < 1 || at >= t.size() || t[at] != (chinese ? QChar(0x6708) : separator)) // 月
        return {};
    ++at;
    const int d = readNumber(t, at, 2);
    if (d < 1)
        return {};
    if (chinese) {
        if (at >= t.size() || t[at] != QChar(0x65E5)) // 日
            return {};
        ++at;
    }
    // A time of day may follow after a blank; its value does not matter here, only its form.
    if (at < t.size()) {
        if (t[at] != QLatin1Char(' ') && t[at] != QLatin1Char('T'))
            return {};
        ++at;
        const int h = readNumber(t, at, 2);
        if (h < 0 || h > 23 || at >= t.size() || t[at] != QLatin1Char(':'))
            return {};
        ++at;
        const int mi = readNumber(t, at, 2);
        if (mi < 0 || mi > 59)
            return {};
        if (at < t.size()) {
            if (t[at] != QLatin1Char(':'))
                return {};
            ++at;
            const int se = readNumber(t, at, 2);
            if (se < 0 || se > 59 || at != t.size())
                return {};
        }
    }
    // Example: "1990-02-30" passes every check above, yet QDate gives an invalid date because
    // February has no 30th.
    return QDate(y, m, d); // invalid for a day that does not exist
}

QVariant AddressBook::BirthdayValue(const QDate &date)
{
    // The same text DbDateTime writes, without a formatter: an import stores 100,000 of them.
    if (!date.isValid())
        return QVariant(QMetaType(QMetaType::QString));
    // Example: 1990-05-01 becomes "1990-05-01 00:00:00".
    return QVariant(date.toString(Qt::ISODate) + QStringLiteral(" 00:00:00"));
}

QString AddressBook::EscapeLike(const QString &text)
{
    QString escaped;
    escaped.reserve(text.size());
    // Escapes like's wildcards and the escape character itself: "50%_off" becomes "50\%\_off",
    // matched literally under escape '\'.
    for (const QChar c : text) {
        if (c == QLatin1Char('%') || c == QLatin1Char('_') || c == QLatin1Char('\\'))
            escaped += QLatin1Char('\\');
        escaped += c;
    }
    return escaped;
}

BoundStatement AddressBook::ContactQuery(int groupId, QueryField field, QueryOperator op,
                                         const QString &value, qint64 afterKey, int limit)
{
    // A negative afterKey means no position: the first page.
    ContactPagePosition after;
    after.key = afterKey;
    // Field filter only, no search text, default order, which sorts by 编号.
    return ContactQuery({groupId, field, op, value, QString()}, ContactOrder(), after, limit);
}

namespace {

QString columnName(ContactColumn column)
{
    switch (column) {
    case ContactColumn::Name:
        return QStringLiteral("name");
    case ContactColumn::Mobile:
        return QStringLiteral("mobile");
    case ContactColumn::Sex:
        return QStringLiteral("sex");
    case ContactColumn::Birthday:
        return QStringLiteral("birthday");
    case ContactColumn::Position:
        return QStringLiteral("fposition");
    case ContactColumn::Company:
        return QStringLiteral("company");
    case ContactColumn::Address:
        return QStringLiteral("address");
    case ContactColumn::Postcode:
        return QStringLiteral("postcode");
    case ContactColumn::Groups:
        return QStringLiteral("customergroupID");
    case ContactColumn::Key:
        break;
    }
    return {};
}

// Patterns match under the byte-wise collation (PostgreSQL matches none under a case-blind one), with both
// sides lowered: the match still ignores case.
QString containsCondition(const QString &column, const QString &parameter)
{
    return QStringLiteral("lower(%1 collate \"binary\") like lower(%2) escape '\\'").arg(column, parameter);
}

QString containsPattern(const QString &text)
{
    return QLatin1Char('%') + AddressBook::EscapeLike(text) + QLatin1Char('%');
}

void addFieldCondition(BoundStatement &statement, QueryField field, QueryOperator op, const QString &value)
{
    const QString column = field == QueryField::Mobile ? QStringLiteral("mobile")
                           : field == QueryField::Name ? QStringLiteral("name")
                                                       : QStringLiteral("birthday");
    if (op == QueryOperator::Contains) {
        statement.sql += QStringLiteral(" and ") + containsCondition(column, QStringLiteral(":v"));
        // Contains works on any of the three fields, birthday included, as a text match.
        statement.params.append({QStringLiteral(":v"), containsPattern(value)});
    } else if (field != QueryField::Birthday) {
        // Equal, AtLeast and AtMost compare the mobile or name text directly.
        const QString sign = op == QueryOperator::Equal     ? QStringLiteral("=")
                             : op == QueryOperator::AtLeast ? QStringLiteral(">=")
                                                            : QStringLiteral("<=");
        statement.sql += QStringLiteral(" and %1 %2 :v").arg(column, sign);
        statement.params.append({QStringLiteral(":v"), value});
    } else {
        // Birthdays are stored with a time of day: a day is the range from its start to the next one.
        const QDate date = AddressBook::ParseDate(value);
        if (!date.isValid())
            throw nelvo::Error(
                QStringLiteral("“%1”不是日期，请按“年-月-日”输入生日，例如 1990-05-01。").arg(value));
        // Equal keeps both bounds. Example for 1990-05-01: AtLeast keeps birthday >= "1990-05-01
        // 00:00:00", and AtMost keeps birthday < "1990-05-02 00:00:00", so that whole day is
        // included.
        if (op != QueryOperator::AtMost) {
            statement.sql += QStringLiteral(" and birthday >= :from");
            statement.params.append({QStringLiteral(":from"), dayStart(date)});
        }
        if (op != QueryOperator::AtLeast) {
            statement.sql += QStringLiteral(" and birthday < :to");
            statement.params.append({QStringLiteral(":to"), dayStart(date.addDays(1))});
        }
    }
}

} // namespace

BoundStatement AddressBook::ContactQuery(const ContactFilter &filter, const ContactOrder &order,
                                         const ContactPagePosition &after, int limit)
{
    const QString column = columnName(order.column);
    // The blank and value expressions are built even when unsorted but are used only when sorted.
    const bool sorted = !column.isEmpty();
    // Blank and missing values go last in either direction: a user sorting by company wants companies.
    const QString blank = QStringLiteral("case when %1 is null or %1 = '' then 1 else 0 end").arg(column);
    const QString value = QStringLiteral("lower(%1 collate \"binary\")").arg(column);
    BoundStatement statement;
    statement.sql = contactColumns;
    if (sorted)
        statement.sql += QStringLiteral(", %1, %2").arg(blank, value);
    statement.sql += QStringLiteral(" from customer where 1=1");
    // A search looks at name, mobile and company across all groups; the group and field filters
    // are ignored while searching.
    if (filter.searching()) {
        const QString pattern = containsPattern(filter.search.trimmed());
        statement.sql += QStringLiteral(" and (%1 or %2 or %3)")
                             .arg(containsCondition(QStringLiteral("name"), QStringLiteral(":s1")),
                                  containsCondition(QStringLiteral("mobile"), QStringLiteral(":s2")),
                                  containsCondition(QStringLiteral("company"), QStringLiteral(":s3")));
        // Each condition gets its own parameter name bound to the same pattern.
        statement.params.append({QStringLiteral(":s1"), pattern});
        statement.params.append({QStringLiteral(":s2"), pattern});
        statement.params.append({QStringLiteral(":s3"), pattern});
    } else {
        if (filter.groupId) {
            statement.sql += QStringLiteral(" and customergroupID like :g");
            statement.params.append({QStringLiteral(":g"), MemberPattern(*filter.groupId)});
        }
        if (!filter.value.trimmed().isEmpty())
            addFieldCondition(statement, filter.field, filter.op, filter.value);
    }
    // Rows after the position, in the same order the final order by gives: unsorted, by 编号;
    // sorted, blank rows always follow non-blank ones.
    if (after.key >= 0) {
        statement.params.append({QStringLiteral(":after"), after.key});
        if (!sorted) {
            statement.sql += QStringLiteral(" and 编号 > :after");
        } else if (after.blank) {
            statement.sql += QStringLiteral(" and %1 = 1 and 编号 > :after").arg(blank);
        } else {
            // A page that ended on a value continues with all blank rows, with values beyond it in
            // the sort direction, or with the same value and a higher 编号; ties are broken by
            // ascending 编号 in both directions, matching the order by.
            statement.sql +=
                QStringLiteral(" and (%1 = 1 or (%1 = 0 and (%2 %3 :sv1 or (%2 = :sv2 and "
                               "编号 > :after))))")
                    .arg(blank, value, order.descending ? QStringLiteral("<") : QStringLiteral(">"));
            // sortValue must be the lowered value the query returned for the last row, since it is
            // compared with the lowered column.
            statement.params.append({QStringLiteral(":sv1"), after.sortValue});
            statement.params.append({QStringLiteral(":sv2"), after.sortValue});
        }
    }
    if (sorted)
        statement.sql += QStringLiteral(" order by %1, %2%3, 编号")
                             .arg(blank, value, order.descending ? QStringLiteral(" desc") : QString());
    else
        statement.sql += QStringLiteral(" order by 编号");
    // Zero or a negative limit returns every matching row.
    if (limit > 0)
        statement.sql += QStringLiteral(" limit %1").arg(limit);
    return statement;
}

QStringList AddressBook::BirthdayMobiles(const QDate &day)
{
    QSqlQuery query = m_data.Query(
        // Birthdays are text "yyyy-MM-dd...": the month and day are the five characters after the year.
        QStringLiteral("select mobile from customer where substr(birthday, 5, 1) = '-' and "
                       "substr(birthday, 6, 5) = :monthDay"),
        {{QStringLiteral(":monthDay"), day.toString(QStringLiteral("MM-dd"))}});
    QStringList mobiles;
    while (query.next())
        mobiles.append(query.value(0).toString());
    return mobiles;
}

BoundStatement AddressBook::LayoutExport()
{
    // where 1=2 returns no rows: only the columns, as an empty template for filling in.
    return {QStringLiteral("SELECT customer.name as 姓名, '' as 组名,") + exportColumns +
                QStringLiteral(" from customer  where 1=2"),
            {}};
}

BoundStatement AddressBook::GroupExport(int groupId)
{
    // The group's name comes from its row, so no name a user typed is ever part of the statement.
    return {QStringLiteral("SELECT customer.name as 姓名, (select customergroupname from customergroup where "
                           "customergroupid = :id) as 组名,") +
                exportColumns + QStringLiteral(" FROM customer where customergroupID like :g"),
            {{QStringLiteral(":id"), groupId}, {QStringLiteral(":g"), MemberPattern(groupId)}}};
}

BoundStatement AddressBook::AllExport()
{
    // Contacts are not split by group here: each row carries its raw membership text under 组编号.
    return {QStringLiteral("SELECT customer.name as 姓名, customer.customergroupID as 组编号,") +
                exportColumns + QStringLiteral(" FROM customer "),
            {}};
}
