#pragma once

#include <QStyledItemDelegate>

// Grid cells of long texts (messages, phrases): the background filled, the text word-wrapped inside the
// cell less 4 pixels left and right and 2 top and bottom, so that a 30-pixel row shows two lines.
class WrappedTextDelegate : public QStyledItemDelegate
{
    Q_OBJECT
public:
    using QStyledItemDelegate::QStyledItemDelegate;
    void paint(QPainter *painter, const QStyleOptionViewItem &option,
               const QModelIndex &index) const override;
    // The height that shows the whole wrapped text at the cell's width (never less than a 30-pixel row),
    // for grids whose rows fit their contents.
    QSize sizeHint(const QStyleOptionViewItem &option, const QModelIndex &index) const override;
};
