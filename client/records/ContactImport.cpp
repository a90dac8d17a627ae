/*
 * Turns each sheet row into a contact insert. The first row's titles fix the columns through
 * ContactColumns::FromTitles, and operator() checks name, mobile and group before it resolves the
 * membership and builds the values in the insert's column order. Group names resolve through a
 * name-to-id hash seeded from the shown groups, and a group is added the first time an unknown
 * name appears. On a desktop each row is inserted at once. On a server rows are held, and Flush
 * writes them in one multi-row statement, falling back to one row at a time under savepoints when
 * the database refuses the batch.
 */
#include "ContactImport.h"

#include "CommonHelpers.h"
#include "NelvoError.h"

#include <QSqlError>

#include <algorithm>

// QHash::insert replaces the id already held for a name, so walking the list backwards leaves each
// name with the id of its earliest shown group. The single-row insert is prepared here once and
// reused for every unbatched row and for each row of a refused batch.
ContactImport::ContactImport(AddressBook &book, TdmData &data, const QList<TCustGroupInfo> &groups,
                             std::optional<int> selectedGroup)
    : m_book(book), m_selectedGroup(selectedGroup), m_insert(data.conData()), m_batched(data.IsServer()),
      m_batchInsert(data.conData()), m_db(data.conData())
{
    // Two groups of one name: the first one shown takes the rows.
    for (auto group = groups.crbegin(); group != groups.crend(); ++group)
        m_groupOfName.insert(group->name, group->customergroupid);
    if (!m_insert.prepare(QStringLiteral(
            "insert into "
            "customer(customergroupid,name,sex,birthday,mobile,fposition,address,postcode,company) "
            "values(?,?,?,?,?,?,?,?,?)")))
        throw nelvo::Error(m_insert.lastError().text());
}

namespace {

// Titles that name a field, compared without blanks and case. The mobile column is also found by a title
// that merely contains one of its words ("联系手机", "Mobile No.").
const std::array<QStringList, ContactColumns::FieldCount> fieldTitles{{
    {QStringLiteral("姓名"), QStringLiteral("名字"), QStringLiteral("联系人"), QStringLiteral("name")},
    {QStringLiteral("组名"), QStringLiteral("组编号"), QStringLiteral("组"), QStringLiteral("分组"),
     QStringLiteral("组别"), QStringLiteral("group")},
    {QStringLiteral("性别"), QStringLiteral("sex"), QStringLiteral("gender")},
    {QStringLiteral("生日"), QStringLiteral("出生日期"), QStringLiteral("birthday")},
    {QStringLiteral("手机号"), QStringLiteral("手机号码"), QStringLiteral("手机"), QStringLiteral("mobile")},
    {QStringLiteral("职位"), QStringLiteral("职务"), QStringLiteral("position")},
    {QStringLiteral("地址"), QStringLiteral("address")},
    {QStringLiteral("邮编"), QStringLiteral("邮政编码"), QStringLiteral("postcode")},
    {QStringLiteral("公司"), QStringLiteral("单位"), QStringLiteral("company")},
}};

// Used only when no title matched the mobile field exactly; a word matches as a substring of the
// normalised title, so "联系电话" and "mobileno." both qualify.
const QStringList mobileWords{QStringLiteral("手机"), QStringLiteral("号码"), QStringLiteral("电话"),
                              QStringLiteral("mobile"), QStringLiteral("phone")};

// Collapses whitespace, lowercases and drops the remaining spaces, so " Mobile  No " becomes
// "mobileno" and "手 机" becomes "手机".
QString normalised(const QString &title)
{
    QString text = title.simplified().toLower();
    text.remove(QLatin1Char(' '));
    return text;
}

} // namespace

ContactColumns ContactColumns::FromTitles(const QStringList &titles)
{
    ContactColumns found;
    found.column.fill(0);
    // A title is matched only against fields not yet placed, so when two columns carry the same
    // title the first one takes the field and the second is ignored.
    for (int c = 1; c <= titles.size(); ++c) {
        const QString title = normalised(titles.at(c - 1));
        if (title.isEmpty())
            continue;
        for (int f = 0; f < FieldCount; ++f) {
            if (found.column[f] == 0 && fieldTitles[f].contains(title)) {
                found.column[f] = c;
                break;
            }
        }
    }
    if (found.column[Mobile] == 0) {
        // Columns already placed for another field are passed over, and the first remaining title
        // holding a mobile word wins; e.g. titles 姓名, 联系电话, 手机备注 give mobile column 2.
        for (int c = 1; c <= titles.size() && found.column[Mobile] == 0; ++c) {
            const QString title = normalised(titles.at(c - 1));
            if (std::find(found.column.begin(), found.column.end(), c) == found.column.end() &&
                std::any_of(mobileWords.begin(), mobileWords.end(),
                            [&title](const QString &word) { return title.contains(word); }))
                found.column[Mobile] = c;
        }
    }
    // Without both a name and a mobile column the titles count for nothing: the default value
    // keeps the fixed order 1 to 9 with byTitle false, so log lines name columns by number.
    if (found.column[Name] == 0 || found.column[Mobile] == 0)
        return ContactColumns{};
    found.byTitle = true;
    return found;
}

nelvo::SheetImportOptions ContactImport::Options()
{
    nelvo::SheetImportOptions options;
    // Every column of the sheet: a title row may put the fields anywhere.
    options.columns = 0;
    // The lambda keeps `this`, so this import must stay alive as long as the options are in use.
    if (m_batched)
        options.flush = [this] { return Flush(); };
    return options;
}

namespace {

// Runs an unprepared control statement; a failure raises nelvo::Error with the driver's text,
// leaving Flush or the group add at that point.
void execute(QSqlQuery &query, const QString &statement)
{
    if (!query.exec(statement))
        throw nelvo::Error(query.lastError().text());
}

// Binds every value of every row by position, so the prepared statement must hold exactly as many
// placeholders as all the rows have values: nine for m_insert, nine per row for m_batchInsert.
// Returns false instead of raising, so the caller chooses between rejecting and retrying.
bool insertRows(QSqlQuery &insert, const QList<QVariantList> &rows)
{
    for (const QVariantList &values : rows)
        for (const QVariant &value : values)
            insert.addBindValue(value);
    return insert.exec();
}

} // namespace

QList<int> ContactImport::Flush()
{
    QList<int> refused;
    if (m_held.isEmpty())
        return refused;
    // The multi-row statement is prepared again only when the held count differs from the last one
    // prepared, so flushes of equal size reuse it; e.g. 3 held rows give values(...),(...),(...)
    // with 27 placeholders.
    if (m_held.size() != m_batchSize) {
        QString statement = QStringLiteral(
            "insert into "
            "customer(customergroupid,name,sex,birthday,mobile,fposition,address,postcode,company) "
            "values");
        const QString row = QStringLiteral("(?,?,?,?,?,?,?,?,?)");
        for (qsizetype i = 0; i < m_held.size(); ++i)
            statement += (i ? QStringLiteral(",") : QString()) + row;
        if (!m_batchInsert.prepare(statement))
            throw nelvo::Error(m_batchInsert.lastError().text());
        // Recorded only after a successful prepare, so a failed prepare makes the next call
        // prepare again.
        m_batchSize = m_held.size();
    }
    QList<QVariantList> rows;
    rows.reserve(m_held.size());
    for (const HeldRow &held : std::as_const(m_held))
        rows.append(held.values);

    // A server ends the whole transaction at a refused statement: the savepoints keep what went before,
    // and a refused batch goes in again row by row, so that only the refused rows stay out.
    QSqlQuery control(m_db);
    execute(control, QStringLiteral("SAVEPOINT contact_batch"));
    if (insertRows(m_batchInsert, rows)) {
        execute(control, QStringLiteral("RELEASE SAVEPOINT contact_batch"));
    } else {
        execute(control, QStringLiteral("ROLLBACK TO SAVEPOINT contact_batch"));
        // Each row gets its own savepoint inside the batch's, so a refused row rolls back alone
        // while the rows before it stay; its sheet number goes into the result.
        for (const HeldRow &held : std::as_const(m_held)) {
            execute(control, QStringLiteral("SAVEPOINT contact_row"));
            if (insertRows(m_insert, {held.values})) {
                execute(control, QStringLiteral("RELEASE SAVEPOINT contact_row"));
            } else {
                execute(control, QStringLiteral("ROLLBACK TO SAVEPOINT contact_row"));
                refused.append(held.number);
            }
        }
        // The outer savepoint is released, not rolled back, so the rows that went in one by one
        // are kept.
        execute(control, QStringLiteral("RELEASE SAVEPOINT contact_batch"));
    }
    // Held rows are dropped whether or not they went in; the refused numbers are all that records
    // the failures.
    m_held.clear();
    return refused;
}

QString ContactImport::cell(const nelvo::SheetRow &row, ContactColumns::Field field) const
{
    return row.cell(m_columns->column[field]);
}

QString ContactImport::fieldName(const nelvo::SheetRow &row, ContactColumns::Field field) const
{
    // A field the sheet lacks is named by its first title, e.g. 手机号. In the fixed order, or under
    // an empty title, the mobile is named "第5列".
    const int column = m_columns->column[field];
    if (column == 0)
        return fieldTitles[field].constFirst();
    const QString title = row.title(column).trimmed();
    return m_columns->byTitle && !title.isEmpty() ? title : QStringLiteral("第%1列").arg(column);
}

int ContactImport::addGroupKeepingRows(const QString &name)
{
    // No savepoint of the import's own guards this row: a refused group must not end the transaction.
    QSqlQuery control(m_db);
    execute(control, QStringLiteral("SAVEPOINT contact_group"));
    try {
        const int id = m_book.AddGroup(name);
        execute(control, QStringLiteral("RELEASE SAVEPOINT contact_group"));
        return id;
    } catch (const std::exception &) {
        control.exec(QStringLiteral("ROLLBACK TO SAVEPOINT contact_group"));
        throw;
    }
}

QString ContactImport::membership(const nelvo::SheetRow &row)
{
    const QString group = cell(row, ContactColumns::Group);
    // The raw title is compared, not the normalised one: only the full export's exact title keeps
    // the cell as markers, e.g. "(3)(12)". Such a cell is stored unchanged, and the groups it
    // names are not looked up.
    if (!group.isEmpty() && row.title(m_columns->column[ContactColumns::Group]) == QStringLiteral("组编号"))
        return group;
    if (!group.isEmpty()) {
        // An unknown name becomes a group once and goes into the hash, so later rows of that name
        // join the same group; on a server the add runs under its own savepoint.
        auto found = m_groupOfName.constFind(group);
        if (found == m_groupOfName.constEnd())
            found =
                m_groupOfName.insert(group, m_batched ? addGroupKeepingRows(group) : m_book.AddGroup(group));
        return AddressBook::Marker(*found);
    }
    // Reached only with an empty group cell, which operator() rejects while no group is selected,
    // so the optional holds a value here.
    return AddressBook::Marker(*m_selectedGroup);
}

nelvo::RowVerdict ContactImport::operator()(const nelvo::SheetRow &row)
{
    // The first row seen fixes the columns for the whole import.
    if (!m_columns)
        m_columns = ContactColumns::FromTitles(row.titles);
    const QString name = cell(row, ContactColumns::Name);
    // A blank name only skips the row; the name is stored untrimmed, while the mobile is stored
    // trimmed.
    if (name.trimmed().isEmpty())
        return nelvo::RowVerdict::Skipped();
    const QString mobile = cell(row, ContactColumns::Mobile).trimmed();
    if (!IsMobileNumber(mobile)) {
        const QString field = fieldName(row, ContactColumns::Mobile);
        return nelvo::RowVerdict::Rejected(
            nelvo::RowFailedLine(row.number) +
            (mobile.isEmpty() ? QStringLiteral("（%1为空）").arg(field)
                              : QStringLiteral("（%1“%2”不是手机号码）").arg(field, mobile)));
    }
    if (cell(row, ContactColumns::Group).isEmpty() && !m_selectedGroup)
        return nelvo::RowVerdict::Rejected(
            nelvo::RowFailedLine(row.number) +
            QStringLiteral("（%1为空，又没有选中通讯录组）").arg(fieldName(row, ContactColumns::Group)));
    // Names typed in the windows stop at this length so that menus stay usable; a file may not go beyond it.
    if (const QString group = cell(row, ContactColumns::Group);
        group.size() > MaxNameLength &&
        row.title(m_columns->column[ContactColumns::Group]) != QStringLiteral("组编号"))
        return nelvo::RowVerdict::Rejected(
            nelvo::RowFailedLine(row.number) +
            QStringLiteral("（%1超过%2个字）").arg(fieldName(row, ContactColumns::Group)).arg(MaxNameLength));
    // All checks come before membership(), so a rejected row never creates a group. A birthday
    // that is not a date is stored as no birthday and does not reject the row.
    const QVariantList values{
        membership(row),
        name,
        cell(row, ContactColumns::Sex),
        AddressBook::BirthdayValue(AddressBook::ParseDate(cell(row, ContactColumns::Birthday))),
        mobile,
        cell(row, ContactColumns::Position),
        cell(row, ContactColumns::Address),
        cell(row, ContactColumns::Postcode),
        cell(row, ContactColumns::Company)};
    // On a server Stored is reported before the insert happens; Flush's refused numbers later tell
    // which of these rows did not go in.
    if (m_batched) {
        m_held.append({row.number, values});
        return nelvo::RowVerdict::Stored();
    }
    // Without batching, a refused insert raises and ends the import instead of rejecting one row.
    if (!insertRows(m_insert, {values}))
        throw nelvo::Error(m_insert.lastError().text());
    return nelvo::RowVerdict::Stored();
}
