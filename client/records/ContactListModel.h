#pragma once

#include "AddressBook.h"

#include <QAbstractTableModel>

#include <vector>

// The contacts of one group as the address book's grid shows them: "序号" (the row's position), name,
// mobile, sex, birthday, position, company, address, postcode. Rows are read in pages of keys as the view
// asks for them, so a group of 100,000 shows at once and no statement stays open between pages.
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

    // Shows the group's contacts that meet the condition (see AddressBook::ContactQuery).
    void Open(int groupId, QueryField field, QueryOperator op, const QString &value);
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
    // Rows after the last one held; all the rest when `limit` is 0 or less.
    std::vector<Row> readPage(int limit);
    void appendPage(int limit);

    TdmData &m_data;
    bool m_open = false;
    bool m_complete = true;
    int m_groupId = 0;
    QueryField m_field = QueryField::Mobile;
    QueryOperator m_op = QueryOperator::Equal;
    QString m_value;
    std::vector<Row> m_rows;
};
