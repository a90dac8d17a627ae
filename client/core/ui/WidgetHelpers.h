#pragma once

#include <QString>
#include <QStringList>

class QFont;
class QLabel;
class QTableView;
class QTreeWidget;
class QWidget;

// The common look of data grids: rows 30 pixels high, titles 20, columns the user may widen (and the
// window remembers, RememberedLayout.h). The
// window that owns the grid paints its cells itself (through its delegate).
void StyleGrid(QTableView *grid);

// The width a grid column needs to show its title whole and each of `samples` whole on one line of `font`,
// as the grid's cells draw their text (4 pixels in from either side).
int ColumnWidthFor(const QTableView *grid, int column, const QFont &font, const QStringList &samples);

// The title band over a section of a window (the account panel's 帐户充值, 修改密码, 充值历史): the colour of
// an inactive caption without a skin; each skin gives its bands its own colours (QLabel[sectionBand="true"]).
QLabel *SectionBand(const QString &text, QWidget *parent);

// False when any item of the tree, at any depth, has exactly this text; true otherwise (also when empty).
bool IsUniqueNodeText(const QTreeWidget *tree, const QString &text);
