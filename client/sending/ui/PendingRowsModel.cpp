/*
 * Serves the pending rows held in memory as a flat two-column table: column 0 is the number and
 * column 1 the text. setRows swaps the whole list inside a model reset, so attached views read
 * everything again.
 */
#include "PendingRowsModel.h"

void PendingRowsModel::setRows(QList<PendingRow> rows)
{
    beginResetModel();
    m_rows = std::move(rows);
    endResetModel();
}

QList<qint64> PendingRowsModel::ids() const
{
    QList<qint64> out;
    out.reserve(m_rows.size());
    for (const PendingRow &row : m_rows)
        out.append(row.id);
    return out;
}

int PendingRowsModel::rowCount(const QModelIndex &parent) const
{
    // A valid parent asks for a child level, which a flat table lacks, so it gets zero rows.
    return parent.isValid() ? 0 : int(m_rows.size());
}

int PendingRowsModel::columnCount(const QModelIndex &parent) const
{
    return parent.isValid() ? 0 : 2;
}

QVariant PendingRowsModel::data(const QModelIndex &index, int role) const
{
    // Only display text is given; other roles and rows past the end get an empty QVariant.
    if (!index.isValid() || index.row() >= m_rows.size() || role != Qt::DisplayRole)
        return {};
    const PendingRow &row = m_rows.at(index.row());
    return index.column() == 0 ? row.number : row.text;
}

QVariant PendingRowsModel::headerData(int section, Qt::Orientation orientation, int role) const
{
    if (orientation != Qt::Horizontal || role != Qt::DisplayRole)
        return QAbstractTableModel::headerData(section, orientation, role);
    return section == 0 ? QStringLiteral("手机号码") : QStringLiteral("短信内容");
}
