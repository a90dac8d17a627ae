#include "SortableGrid.h"

#include "GridOrder.h"

#include <QHeaderView>
#include <QTableView>

#include <memory>

namespace nelvo {

GridSortModel *MakeSortable(QTableView *grid, QAbstractItemModel *source)
{
    auto *sorted = new GridSortModel(grid);
    sorted->setSourceModel(source);
    grid->setModel(sorted);
    QHeaderView *titles = grid->horizontalHeader();
    titles->setSectionsClickable(true);
    titles->setSortIndicatorShown(true);
    titles->setSortIndicator(-1, Qt::AscendingOrder);
    grid->setSortingEnabled(true);
    // A model that is loaded again (a new query) resets the titles to their first widths; the widths
    // the user gave the columns stay for as long as the columns are the same.
    auto widths = std::make_shared<QList<int>>();
    QObject::connect(sorted, &QAbstractItemModel::modelAboutToBeReset, titles, [titles, widths] {
        if (titles->count() == 0)
            return;
        widths->clear();
        for (int section = 0; section < titles->count(); ++section)
            widths->append(titles->sectionSize(section));
    });
    QObject::connect(sorted, &QAbstractItemModel::modelReset, titles, [titles, widths] {
        if (titles->count() != widths->size())
            return;
        for (int section = 0; section < titles->count(); ++section)
            if (titles->sectionResizeMode(section) == QHeaderView::Interactive)
                titles->resizeSection(section, widths->at(section));
    });
    return sorted;
}

bool SortableItem::operator<(const QTableWidgetItem &other) const
{
    QVariant mine = data(SortValueRole);
    if (!mine.isValid())
        mine = data(Qt::DisplayRole);
    QVariant theirs = other.data(SortValueRole);
    if (!theirs.isValid())
        theirs = other.data(Qt::DisplayRole);
    return CompareCells(mine, theirs) < 0;
}

} // namespace nelvo
