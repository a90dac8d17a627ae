#pragma once

#include "DataModule.h"

#include <QList>
#include <QString>
#include <QStringList>

#include <cstdint>
#include <optional>

class NumberStore;

// The group record a node of the address book's tree carries; the node's text holds the name.
struct TCustGroupInfo
{
    int32_t customergroupid = 0;
    QString name;
};

// One contact as the dialog edits it.
struct ContactFields
{
    QString name;
    QString mobile;
    QString sex;
    QDate birthday; // null: no birthday
    QString position;
    QString company;
    QString address;
    QString postcode;
};

// The address book's choices of the one-field query: the column and the operator come from these fixed
// lists; only the value is the user's, and it is always bound.
enum class QueryField
{
    Mobile,
    Name,
    Birthday
};
enum class QueryOperator
{
    Equal,
    AtLeast,
    AtMost,
    Contains
};

struct BoundStatement
{
    QString sql;
    QList<SqlParam> params;
};

// What the contact grid lists: a group's contacts (every contact without a group) filtered by one field,
// or, when `search` is not blank, the contacts of any group whose name, mobile or company contains it.
struct ContactFilter
{
    std::optional<int> groupId;
    QueryField field = QueryField::Mobile;
    QueryOperator op = QueryOperator::Equal;
    QString value;
    QString search;

    bool searching() const { return !search.trimmed().isEmpty(); }
};

// The order of the list: by key, or by one column with blank values last whichever the direction, ties
// in key order. Text compares by character code with ASCII letters case-blind, the same on both stores.
enum class ContactColumn
{
    Key,
    Name,
    Mobile,
    Sex,
    Birthday,
    Position,
    Company,
    Address,
    Postcode,
    Groups
};
struct ContactOrder
{
    ContactColumn column = ContactColumn::Key;
    bool descending = false;
};

// Where the last page ended: the next page starts after this row.
struct ContactPagePosition
{
    qint64 key = -1; // none yet
    bool blank = false;
    QString sortValue;
};

// Groups and contacts of the local database. A contact belongs to group g when its customergroupID holds
// the marker "(g)"; markers follow one another in the order the memberships were added.
class AddressBook
{
public:
    // groupCounter: this desktop's group counter in the run state (kept in config.ini for desktops of
    // earlier versions sharing the database), raised past every group added; none where no counter is kept.
    explicit AddressBook(TdmData &data, int32_t *groupCounter = nullptr)
        : m_data(data), m_groupCounter(groupCounter)
    {
    }

    static QString Marker(int groupId) { return QStringLiteral("(%1)").arg(groupId); }
    // The LIKE pattern that finds a group's members; "(3)" never matches "(13)" or "(31)".
    static QString MemberPattern(int groupId)
    {
        return QLatin1Char('%') + Marker(groupId) + QLatin1Char('%');
    }

    // In the order the table returns them.
    QList<TCustGroupInfo> Groups();
    // The id comes from the table (one above the highest); the group counter is kept above it. Returns it.
    int AddGroup(const QString &name);
    void RenameGroup(int groupId, const QString &name);
    // Members of the group in the table, whatever a window shows.
    int MemberCount(int groupId);
    // False, and nothing deleted, while any contact carries the group's marker.
    bool DeleteGroupIfEmpty(int groupId);

    qint64 AddContact(const ContactFields &fields, const QString &membership);
    // Changes the fields, never the membership.
    void UpdateContact(qint64 key, const ContactFields &fields);
    void DeleteContacts(const QList<qint64> &keys);
    // Appends the target's marker (again, when already present).
    void CopyToGroup(const QList<qint64> &keys, int targetGroup);
    // Replaces the first occurrence of the source group's marker by the target's.
    void MoveToGroup(const QList<qint64> &keys, int sourceGroup, int targetGroup);

    // Every mobile of a group, or of the whole book without a group, in table order.
    NumberStore Mobiles(std::optional<int> groupId);

    // The contacts of a group, filtered by one field when `value`, trimmed, is not empty. Rows come in key
    // order; `afterKey` and `limit` page through them. A birthday value that is not a date raises
    // nelvo::Error with a message for the user.
    static BoundStatement ContactQuery(int groupId, QueryField field, QueryOperator op, const QString &value,
                                       qint64 afterKey = -1, int limit = -1);
    // The same for any filter and order. Columns: 编号, name, mobile, sex, birthday, fposition, company,
    // address, postcode, customergroupID, then (sorted by a column) whether it is blank and its sort value,
    // which a ContactPagePosition takes back.
    static BoundStatement ContactQuery(const ContactFilter &filter, const ContactOrder &order,
                                       const ContactPagePosition &after = {}, int limit = -1);

    // A birthday as a person or a spreadsheet writes it; null when it is not a date.
    static QDate ParseDate(const QString &text);
    // A birthday as stored: the day at midnight in the database's date-time form, null for no birthday.
    static QVariant BirthdayValue(const QDate &date);
    // The text LIKE finds literally inside a pattern with ESCAPE '\'.
    static QString EscapeLike(const QString &text);

    // The mobiles of the contacts born on this month and day, in any year, in table order.
    QStringList BirthdayMobiles(const QDate &day);

    // The exports of "导出通讯录": the columns as the import reads them back.
    // "导出格式": the titles and no rows.
    static BoundStatement LayoutExport();
    // "导出本组通讯录": the group's name in the group column.
    static BoundStatement GroupExport(int groupId);
    // "导出所有通讯录": the membership markers in the column "组编号", so an import restores them.
    static BoundStatement AllExport();

private:
    QString membershipOf(qint64 key);
    void setMembership(qint64 key, const QString &membership);

    TdmData &m_data;
    int32_t *m_groupCounter = nullptr;
};
