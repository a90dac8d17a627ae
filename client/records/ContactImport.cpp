#include "ContactImport.h"

#include "CommonHelpers.h"
#include "NelvoError.h"

#include <QSqlError>

ContactImport::ContactImport(AddressBook &book, TdmData &data, const QList<TCustGroupInfo> &groups,
                             std::optional<int> selectedGroup)
    : m_book(book), m_selectedGroup(selectedGroup), m_insert(data.conData())
{
    // Two groups of one name: the first one shown takes the rows.
    for (auto group = groups.crbegin(); group != groups.crend(); ++group)
        m_groupOfName.insert(group->name, group->customergroupid);
    if (!m_insert.prepare(QStringLiteral(
            "insert into "
            "customer(customergroupid,name,sex,birthday,mobile,fposition,address,postcode,company) "
            "values(:g,:name,:sex,:birthday,:mobile,:position,:address,:postcode,:company)")))
        throw nelvo::Error(m_insert.lastError().text());
}

nelvo::SheetImportOptions ContactImport::Options()
{
    nelvo::SheetImportOptions options;
    options.columns = 9;
    return options;
}

QString ContactImport::membership(const nelvo::SheetRow &row)
{
    const QString group = row.cell(2);
    if (!group.isEmpty() && row.title(2) == QStringLiteral("组编号"))
        return group;
    if (!group.isEmpty()) {
        auto found = m_groupOfName.constFind(group);
        if (found == m_groupOfName.constEnd())
            found = m_groupOfName.insert(group, m_book.AddGroup(group));
        return AddressBook::Marker(*found);
    }
    return m_selectedGroup ? AddressBook::Marker(*m_selectedGroup) : QString();
}

nelvo::RowVerdict ContactImport::operator()(const nelvo::SheetRow &row)
{
    if (row.cell(1).trimmed().isEmpty())
        return nelvo::RowVerdict::Skipped();
    const QString mobile = row.cell(5).trimmed();
    if (!IsMobileNumber(mobile))
        return nelvo::RowVerdict::Rejected(nelvo::RowFailedLine(row.number));
    m_insert.bindValue(QStringLiteral(":g"), membership(row));
    m_insert.bindValue(QStringLiteral(":name"), row.cell(1));
    m_insert.bindValue(QStringLiteral(":sex"), row.cell(3));
    m_insert.bindValue(QStringLiteral(":birthday"),
                       AddressBook::BirthdayValue(AddressBook::ParseDate(row.cell(4))));
    m_insert.bindValue(QStringLiteral(":mobile"), mobile);
    m_insert.bindValue(QStringLiteral(":position"), row.cell(6));
    m_insert.bindValue(QStringLiteral(":address"), row.cell(7));
    m_insert.bindValue(QStringLiteral(":postcode"), row.cell(8));
    m_insert.bindValue(QStringLiteral(":company"), row.cell(9));
    if (!m_insert.exec())
        throw nelvo::Error(m_insert.lastError().text());
    return nelvo::RowVerdict::Stored();
}
