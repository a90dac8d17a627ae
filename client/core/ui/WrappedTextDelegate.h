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
};
