#pragma once

#include "AddressBook.h"
#include "SheetImport.h"

#include <QHash>
#include <QSqlQuery>

#include <optional>

// The rows of an address-book sheet: 1 name, 2 group, 3 sex, 4 birthday, 5 mobile, 6 position, 7 address,
// 8 postcode, 9 company; row 1 holds the titles. A row without a name is passed over; a mobile that is not
// a number rejects the row. The group column names a group (the first group of that name; a new name
// becomes a group once), or, under the title "组编号" of the full export, holds the membership markers
// as they were; an empty group column puts the contact in the selected group, or in none.
class ContactImport
{
public:
    // `groups` in the order the tree shows them. Raises nelvo::Error when the insert cannot be prepared.
    ContactImport(AddressBook &book, TdmData &data, const QList<TCustGroupInfo> &groups,
                  std::optional<int> selectedGroup);

    nelvo::RowVerdict operator()(const nelvo::SheetRow &row);

    static nelvo::SheetImportOptions Options();

private:
    QString membership(const nelvo::SheetRow &row);

    AddressBook &m_book;
    QHash<QString, int> m_groupOfName;
    std::optional<int> m_selectedGroup;
    // Prepared once: an import inserts up to 100,000 rows.
    QSqlQuery m_insert;
};
