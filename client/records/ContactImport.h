#pragma once

#include "AddressBook.h"
#include "SheetImport.h"

#include <QHash>
#include <QSqlQuery>

#include <array>
#include <optional>

// Where each field of a contact stands in a sheet, columns from 1.
struct ContactColumns
{
    enum Field
    {
        Name,
        Group,
        Sex,
        Birthday,
        Mobile,
        Position,
        Address,
        Postcode,
        Company,
        FieldCount
    };
    std::array<int, FieldCount> column{1, 2, 3, 4, 5, 6, 7, 8, 9}; // 0: not in the sheet
    bool byTitle = false;

    // The columns the title row names (姓名, 手机号, 组名 ... as our own exports write them, and the usual
    // other words); when it names no name or no mobile column, the fixed order of our exports.
    static ContactColumns FromTitles(const QStringList &titles);
};

// The rows of an address-book sheet; row 1 holds the titles. In the fixed order: 1 name, 2 group, 3 sex,
// 4 birthday, 5 mobile, 6 position, 7 address, 8 postcode, 9 company; a title row that names the columns
// places them anywhere. A row without a name is passed over; a mobile that is not a number rejects the
// row, and so does a row without a group while no group is selected (it would belong to none and be seen
// nowhere); the log line says which field was wrong. The group column names a group (the first group of
// that name; a new name becomes a group once), or, under the title "组编号" of the full export, holds
// the membership markers as they were; an empty group column puts the contact in the selected group.
class ContactImport
{
public:
    // `groups` in the order the tree shows them. Raises nelvo::Error when the insert cannot be prepared.
    ContactImport(AddressBook &book, TdmData &data, const QList<TCustGroupInfo> &groups,
                  std::optional<int> selectedGroup);

    nelvo::RowVerdict operator()(const nelvo::SheetRow &row);

    // On a server the rows go in many to a statement: the options carry the flush that writes them.
    nelvo::SheetImportOptions Options();
    // Writes the rows held back; returns the sheet numbers of those the database refused.
    QList<int> Flush();

private:
    QString membership(const nelvo::SheetRow &row);
    int addGroupKeepingRows(const QString &name);
    QString cell(const nelvo::SheetRow &row, ContactColumns::Field field) const;
    // How the log names a field: its title in the file, or its column.
    QString fieldName(const nelvo::SheetRow &row, ContactColumns::Field field) const;

    std::optional<ContactColumns> m_columns; // from the first row's titles
    AddressBook &m_book;
    QHash<QString, int> m_groupOfName;
    std::optional<int> m_selectedGroup;
    // Prepared once: an import inserts up to 100,000 rows.
    QSqlQuery m_insert;
    // On a server each statement is a round trip: rows wait here and go in together.
    bool m_batched = false;
    struct HeldRow
    {
        int number;
        QVariantList values; // in the order of the insert's columns
    };
    QList<HeldRow> m_held;
    QSqlQuery m_batchInsert; // prepared for m_batchSize rows
    qsizetype m_batchSize = 0;
    QSqlDatabase m_db;
};
