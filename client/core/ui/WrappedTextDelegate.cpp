/*
 * Paints grid cells with the style's background, selection and focus, then draws the text itself,
 * word-wrapped inside a 4-by-2-pixel inset. sizeHint measures the text with the same inset, so the
 * height it reports matches what paint draws.
 */
#include "WrappedTextDelegate.h"

#include <QApplication>
#include <QFontMetrics>
#include <QPainter>

namespace {
constexpr int insetX = 4;
constexpr int insetY = 2;
} // namespace

void WrappedTextDelegate::paint(QPainter *painter, const QStyleOptionViewItem &option,
                                const QModelIndex &index) const
{
    QStyleOptionViewItem opt = option;
    initStyleOption(&opt, index);
    const QString text = opt.text;
    // Clearing the text before drawControl keeps the style from drawing it a second time,
    // unwrapped, under the wrapped copy.
    opt.text.clear();
    // The style paints background, selection and focus; the text is ours.
    const QWidget *widget = option.widget;
    QStyle *style = widget ? widget->style() : QApplication::style();
    style->drawControl(QStyle::CE_ItemViewItem, &opt, painter, widget);

    painter->save();
    const bool selected = opt.state & QStyle::State_Selected;
    painter->setPen(opt.palette.color(selected ? QPalette::HighlightedText : QPalette::Text));
    painter->setFont(opt.font);
    painter->drawText(opt.rect.adjusted(insetX, insetY, -insetX, -insetY),
                      Qt::TextWordWrap | Qt::AlignLeft | Qt::AlignVCenter, text);
    painter->restore();
}

QSize WrappedTextDelegate::sizeHint(const QStyleOptionViewItem &option, const QModelIndex &index) const
{
    QStyleOptionViewItem opt = option;
    initStyleOption(&opt, index);
    // Measures at the cell width less both insets (at least 1) in a rect 2^20 pixels tall, so the
    // height is never clipped; wrapped text 40 pixels high gives 44, text 20 pixels high gets the
    // 30-pixel floor.
    const int width = qMax(1, option.rect.width() - 2 * insetX);
    const QRect text =
        QFontMetrics(opt.font).boundingRect(QRect(0, 0, width, 1 << 20), Qt::TextWordWrap, opt.text);
    return {option.rect.width(), qMax(30, text.height() + 2 * insetY)};
}
