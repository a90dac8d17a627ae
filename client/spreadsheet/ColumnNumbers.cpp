/*
 * Reads one column's mobile numbers from row 1 or 2 down to the sheet's last used row. Row 1 is
 * skipped when it is declared a title, or when it is not a number under WhenNotNumber. Non-empty
 * cells that fail IsMobileNumber are kept apart as rejected.
 */
#include "ColumnNumbers.h"

#include "CommonHelpers.h"
#include "Worksheet.h"

ColumnNumbers ReadColumnNumbers(const nelvo::Worksheet &sheet, int column, TitleRow title)
{
    const int last = sheet.lastUsedCell().row;
    int first = 1;
    if (title == TitleRow::Present ||
        (title == TitleRow::WhenNotNumber && !IsMobileNumber(sheet.text(1, column).trimmed())))
        first = 2;
    ColumnNumbers result;
    for (int row = first; row <= last; ++row) {
        const QString number = sheet.text(row, column).trimmed();
        if (IsMobileNumber(number))
            result.numbers.append(number);
        else if (!number.isEmpty())
            result.rejected.append(number);
    }
    return result;
}
