#pragma once

#include "AddressBook.h"

#include <QAbstractTableModel>
#include <QHash>

#include <vector>

// The contacts of one group (or of the whole book, or a search across groups) as the address book's grid
// shows them: "序号" (the row's position), name, mobile, sex, birthday, position, company, address,
// postcode and "所在组" (the names of the contact's groups). Rows are read in pages as the view asks for
// them, in the order the user chose by a click on a title, so a book of 100,000 shows at once and no
// statement stays open between pages.
class ContactListModel : public QAbstractTableModel
{
    Q_OBJECT
public:
    struct Row
    {
        qint64 key = 0;
        ContactFields fields;
        QString membership;
        bool optedOut = false; // on the signed-in account's opt-out list
    };

    explicit ContactListModel(TdmData &data, QObject *parent = nullptr);

    enum Column
    {
        ColNumber,
        ColName,
        ColMobile,
        ColSex,
        ColBirthday,
        ColPosition,
        ColCompany,
        ColAddress,
        ColPostcode,
        ColGroups,
        ColumnCount
    };

    // Shows the group's contacts that meet the condition (see AddressBook::ContactQuery).
    void Open(int groupId, QueryField field, QueryOperator op, const QString &value);
    // Shows what the filter finds, in the order chosen last.
    void Open(const ContactFilter &filter);
    const ContactFilter &Filter() const { return m_filter; }
    // A click on a title: the list is read again in that order ("序号" is the order of entry).
    void sort(int column, Qt::SortOrder order = Qt::AscendingOrder) override;
    const ContactOrder &Order() const { return m_order; }
    // Runs the last query again.
    void Refresh();
    // No list: the grid is empty.
    void Close();
    bool IsOpen() const { return m_open; }

    // Reads the remaining pages (select all, send to every chosen row).
    void FetchAll();

    const Row &RowAt(int row) const { return m_rows.at(static_cast<size_t>(row)); }

    int rowCount(const QModelIndex &parent = QModelIndex()) const override;
    int columnCount(const QModelIndex &parent = QModelIndex()) const override;
    QVariant data(const QModelIndex &index, int role = Qt::DisplayRole) const override;
    QVariant headerData(int section, Qt::Orientation orientation, int role = Qt::DisplayRole) const override;
    bool canFetchMore(const QModelIndex &parent = QModelIndex()) const override;
    void fetchMore(const QModelIndex &parent = QModelIndex()) override;

    static constexpr int PageSize = 500;

private:
    QString groupNames(const QString &membership) const;
    // Rows after the last one held; all the rest when `limit` is 0 or less.
    std::vector<Row> readPage(int limit);
    void appendPage(int limit);

    TdmData &m_data;
    bool m_open = false;
    bool m_complete = true;
    ContactFilter m_filter;
    ContactOrder m_order;
    ContactPagePosition m_position; // after the last row held
    QHash<int, QString> m_groupNames;
    std::vector<Row> m_rows;
};
