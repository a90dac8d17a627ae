#pragma once

#include <QTableWidgetItem>

class QAbstractItemModel;
class QTableView;

namespace nelvo {

class GridSortModel;

// A click on a column title of `grid` sorts its rows by that column, a second click the other way round
// (the order of GridOrder.h). The grid shows `source` through the model returned, owned by the grid;
// rows keep the source's order until a title is clicked.
GridSortModel *MakeSortable(QTableView *grid, QAbstractItemModel *source);

// A cell of a QTableWidget that sorts as the cells of MakeSortable's grids do.
class SortableItem : public QTableWidgetItem
{
public:
    using QTableWidgetItem::QTableWidgetItem;
    bool operator<(const QTableWidgetItem &other) const override;
};

} // namespace nelvo
