#pragma once

#include <QString>
#include <QStringList>

namespace nelvo {
class Worksheet;
} // namespace nelvo

// How the first row of a column of numbers is read.
enum class TitleRow
{
    Absent,        // row 1 holds data like any other
    Present,       // row 1 holds a title: never read
    WhenNotNumber, // row 1 is a title unless it is a number
};

struct ColumnNumbers
{
    QStringList numbers;  // in sheet order, each trimmed
    QStringList rejected; // non-empty cells that are not numbers, in sheet order
};

// The mobile numbers of one column (from 1) of a sheet, down to its last used row. Blanks around a number
// are dropped; empty cells are passed over.
ColumnNumbers ReadColumnNumbers(const nelvo::Worksheet &sheet, int column, TitleRow title);
