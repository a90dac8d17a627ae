/*
 * Small helpers for grids, section titles and trees. They set a fixed row and title height with
 * user-sized columns, and measure a column width from sample texts. One makes a label coloured
 * like an inactive selection, and one searches every tree item by its first-column text.
 */
#include "WidgetHelpers.h"

#include <QFontMetrics>
#include <QHeaderView>
#include <QLabel>
#include <QTableView>
#include <QTreeWidget>
#include <QTreeWidgetItemIterator>

void StyleGrid(QTableView *grid)
{
    // Fixed rows ignore their content, so every row is 30 pixels whatever its cells hold.
    grid->verticalHeader()->setSectionResizeMode(QHeaderView::Fixed);
    grid->verticalHeader()->setDefaultSectionSize(30);
    grid->horizontalHeader()->setFixedHeight(20);
    grid->horizontalHeader()->setSectionResizeMode(QHeaderView::Interactive);
}

int ColumnWidthFor(const QTableView *grid, int column, const QFont &font, const QStringList &samples)
{
    const QFontMetrics metrics(font);
    int width = grid->horizontalHeader()->sectionSizeHint(column);
    for (const QString &sample : samples)
        width = qMax(width, metrics.horizontalAdvance(sample) + 2 * 4 + 2);
    return width;
}

QLabel *SectionBand(const QString &text, QWidget *parent)
{
    auto *band = new QLabel(text, parent);
    band->setProperty("sectionBand", true);
    band->setAutoFillBackground(true);
    QPalette palette = band->palette();
    // setColor without a group sets every group, so the band keeps the inactive highlight colours
    // whether the window has focus or not.
    palette.setColor(QPalette::Window, palette.color(QPalette::Inactive, QPalette::Highlight));
    palette.setColor(QPalette::WindowText, palette.color(QPalette::Inactive, QPalette::HighlightedText));
    band->setPalette(palette);
    band->setContentsMargins(6, 3, 6, 3);
    return band;
}

bool IsUniqueNodeText(const QTreeWidget *tree, const QString &text)
{
    // const_cast because the iterator needs a non-const tree; the items are only read.
    for (QTreeWidgetItemIterator it(const_cast<QTreeWidget *>(tree)); *it; ++it) {
        if ((*it)->text(0) == text)
            return false;
    }
    return true;
}
