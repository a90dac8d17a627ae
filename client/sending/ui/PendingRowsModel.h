#pragma once

#include "MessageRows.h"

#include <QAbstractTableModel>

// The pending spreadsheet messages as the grid shows them: "手机号码" and "短信内容". The rows are read
// into memory at once, so the grid holds no statement open on the database while it is shown.
class PendingRowsModel : public QAbstractTableModel
{
    Q_OBJECT
public:
    using QAbstractTableModel::QAbstractTableModel;

    void setRows(QList<PendingRow> rows);
    const QList<PendingRow> &rows() const { return m_rows; }
    QList<qint64> ids() const;

    int rowCount(const QModelIndex &parent = {}) const override;
    int columnCount(const QModelIndex &parent = {}) const override;
    QVariant data(const QModelIndex &index, int role = Qt::DisplayRole) const override;
    QVariant headerData(int section, Qt::Orientation orientation, int role = Qt::DisplayRole) const override;

private:
    QList<PendingRow> m_rows;
};
