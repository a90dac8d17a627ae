/*
 * Holds the grid's rows in memory and fills them in pages. Open and sort set the filter or the
 * order and call Refresh, which resets the model and reads the first page; the view's fetchMore,
 * or FetchAll, then appends further pages through appendPage. Each page comes from a new statement
 * built by AddressBook::ContactQuery that starts after m_position, the key and sort value of the
 * last row read. m_complete becomes true once a page comes back short or unlimited, and that ends
 * canFetchMore. Each page's mobiles are also checked against the signed-in account's opt-out list.
 */
#include "ContactListModel.h"

#include "NelvoError.h"
#include "OptOutList.h"
#include "TgParams.h"

#include <QSqlError>

namespace {
// Indexed by Column; headerData turns the UTF-8 text into QString.
const char *const columnTitles[] = {"序号", "姓名",     "手机号", "性别", "生日",
                                    "职务", "公司名称", "地址",   "邮编", "所在组"};
} // namespace

ContactListModel::ContactListModel(TdmData &data, QObject *parent) : QAbstractTableModel(parent), m_data(data)
{
}

void ContactListModel::Open(int groupId, QueryField field, QueryOperator op, const QString &value)
{
    Open(ContactFilter{groupId, field, op, value, QString()});
}

void ContactListModel::Open(const ContactFilter &filter)
{
    // A bad condition leaves the list as it was.
    AddressBook::ContactQuery(filter, m_order);
    m_filter = filter;
    m_open = true;
    Refresh();
}

void ContactListModel::sort(int column, Qt::SortOrder order)
{
    // Out-of-range sections are ignored. Column and ContactColumn list the same ten columns in the
    // same order, so section 0 sorts by key and section 9 by groups. On a closed model the order
    // is only stored for the next Open.
    if (column < 0 || column >= ColumnCount)
        return;
    m_order = {static_cast<ContactColumn>(column), order == Qt::DescendingOrder};
    Refresh();
}

void ContactListModel::Refresh()
{
    if (!m_open)
        return;
    beginResetModel();
    m_rows.clear();
    // The position starts over so that the first page is read from the top. The group names are
    // read again, so renames and deletions since the last read show.
    m_position = {};
    m_complete = false;
    try {
        // The names of the groups, for the column that shows where a contact found by a search lives.
        m_groupNames.clear();
        for (const TCustGroupInfo &group : AddressBook(m_data).Groups())
            m_groupNames.insert(group.customergroupid, group.name);
        m_rows = readPage(PageSize);
    } catch (...) {
        // On failure the reset is still ended, leaving an empty grid, and m_complete is set so
        // that the view does not ask for more from a query that failed.
        m_complete = true;
        endResetModel();
        throw;
    }
    endResetModel();
}

void ContactListModel::Close()
{
    beginResetModel();
    m_open = false;
    m_complete = true;
    m_rows.clear();
    // Releases the memory of a long list, not only its rows.
    m_rows.shrink_to_fit();
    endResetModel();
}

std::vector<ContactListModel::Row> ContactListModel::readPage(int limit)
{
    const BoundStatement statement = AddressBook::ContactQuery(m_filter, m_order, m_position, limit);
    QSqlQuery q(m_data.conData());
    // Rows are read once in order, so the driver need not keep them for scrolling back.
    q.setForwardOnly(true);
    if (!q.prepare(statement.sql))
        throw nelvo::Error(q.lastError().text());
    for (const SqlParam &param : statement.params)
        q.bindValue(param.first, param.second);
    if (!q.exec())
        throw nelvo::Error(q.lastError().text());
    std::vector<Row> page;
    while (q.next()) {
        Row row;
        row.key = q.value(0).toLongLong();
        row.fields.name = q.value(1).toString();
        row.fields.mobile = q.value(2).toString();
        row.fields.sex = q.value(3).toString();
        row.fields.birthday = AddressBook::ParseDate(q.value(4).toString());
        row.fields.position = q.value(5).toString();
        row.fields.company = q.value(6).toString();
        row.fields.address = q.value(7).toString();
        row.fields.postcode = q.value(8).toString();
        row.membership = q.value(9).toString();
        // Updated for every row, so after the loop it holds the last row read; columns 10 and 11
        // exist only when the list is sorted by a column.
        m_position.key = row.key;
        if (m_order.column != ContactColumn::Key) {
            m_position.blank = q.value(10).toInt() != 0;
            m_position.sortValue = q.value(11).toString();
        }
        page.push_back(std::move(row));
    }
    // Contacts who opted out stay in the book but are marked, so nobody wonders why they get nothing.
    QStringList numbers;
    numbers.reserve(qsizetype(page.size()));
    for (const Row &row : page)
        numbers.append(OptOutList::Normalise(row.fields.mobile));
    const QSet<QString> listed = OptOutList(m_data, gParams.LoginID).ListedAmong(numbers);
    if (!listed.isEmpty())
        for (size_t i = 0; i < page.size(); ++i)
            page[i].optedOut = listed.contains(numbers.at(qsizetype(i)));
    // A short page, or an unlimited read, means nothing remains. E.g. with a limit of 500, a page
    // of 500 rows leaves m_complete false, and the next read, perhaps empty, settles it.
    if (limit <= 0 || page.size() < static_cast<size_t>(limit))
        m_complete = true;
    return page;
}

void ContactListModel::FetchAll()
{
    // A limit of -1 reads everything after the last row held in one page and marks the list
    // complete.
    appendPage(-1);
}

int ContactListModel::rowCount(const QModelIndex &parent) const
{
    return parent.isValid() ? 0 : static_cast<int>(m_rows.size());
}

int ContactListModel::columnCount(const QModelIndex &parent) const
{
    return parent.isValid() ? 0 : ColumnCount;
}

QString ContactListModel::groupNames(const QString &membership) const
{
    // Markers "(3)(12)" in the order the memberships were added; a group deleted meanwhile shows its id.
    QStringList names;
    qsizetype at = 0;
    // E.g. "(3)(12)", with group 3 named 客户 and no group 12, gives "客户、12". Text between
    // parentheses that is not a number is passed over, and an unclosed "(" ends the scan.
    while ((at = membership.indexOf(QLatin1Char('('), at)) >= 0) {
        const qsizetype end = membership.indexOf(QLatin1Char(')'), at);
        if (end < 0)
            break;
        bool ok = false;
        const int id = membership.mid(at + 1, end - at - 1).toInt(&ok);
        if (ok)
            names.append(m_groupNames.value(id, QString::number(id)));
        at = end + 1;
    }
    return names.join(QStringLiteral("、"));
}

QVariant ContactListModel::data(const QModelIndex &index, int role) const
{
    if (!index.isValid() || index.row() >= rowCount())
        return {};
    const Row &row = m_rows[static_cast<size_t>(index.row())];
    // The tooltip shows on every column of an opted-out row; roles other than tooltip and display
    // give nothing.
    if (row.optedOut && role == Qt::ToolTipRole)
        return QStringLiteral("该号码在退订名单中，发送时会被排除");
    if (role != Qt::DisplayRole)
        return {};
    switch (index.column()) {
    case 0:
        // The number counts from 1 in display order, not the contact's key; an opted-out row shows
        // it as text with the mark.
        if (row.optedOut)
            return QString::number(index.row() + 1) + QStringLiteral(" 已退订");
        return index.row() + 1;
    case 1:
        return row.fields.name;
    case 2:
        return row.fields.mobile;
    case 3:
        return row.fields.sex;
    case 4:
        // A null birthday shows as an empty cell.
        return row.fields.birthday.isValid() ? row.fields.birthday.toString(QStringLiteral("yyyy-MM-dd"))
                                             : QString();
    case 5:
        return row.fields.position;
    case 6:
        return row.fields.company;
    case 7:
        return row.fields.address;
    case 8:
        return row.fields.postcode;
    case 9:
        return groupNames(row.membership);
    default:
        return {};
    }
}

QVariant ContactListModel::headerData(int section, Qt::Orientation orientation, int role) const
{
    if (orientation == Qt::Horizontal && role == Qt::DisplayRole && section >= 0 && section < ColumnCount)
        return QString::fromUtf8(columnTitles[section]);
    return QAbstractTableModel::headerData(section, orientation, role);
}

bool ContactListModel::canFetchMore(const QModelIndex &parent) const
{
    return !parent.isValid() && m_open && !m_complete;
}

void ContactListModel::fetchMore(const QModelIndex &parent)
{
    if (canFetchMore(parent))
        appendPage(PageSize);
}

void ContactListModel::appendPage(int limit)
{
    // Checked here too, so FetchAll on a closed or complete list reads nothing.
    if (!canFetchMore())
        return;
    std::vector<Row> page = readPage(limit);
    if (page.empty())
        return;
    // New rows are inserted after those held instead of resetting the model, so the rows already
    // shown stay as they are in the view.
    const int first = rowCount();
    beginInsertRows({}, first, first + static_cast<int>(page.size()) - 1);
    for (Row &row : page)
        m_rows.push_back(std::move(row));
    endInsertRows();
}
