/*
 * Guesses which column of a sheet holds mobile numbers and tells whether a workbook has any cells.
 * A row-1 title containing one of the keywords wins outright. Otherwise the first 50 rows are
 * counted twice, once by IsMobileNumber and once by a looser digit pattern. best() then picks the
 * leftmost highest count, trying the mobile counts first.
 */
#include "NumberColumn.h"

#include "CommonHelpers.h"
#include "Workbook.h"

#include <QRegularExpression>
#include <QStringList>

#include <vector>

namespace nelvo {

namespace {

// Rows looked at when no title names the column: enough to see a pattern, no cost on a large sheet.
constexpr int sampleRows = 50;

bool titleSaysNumber(const QString &title)
{
    static const QStringList words{QStringLiteral("手机"), QStringLiteral("号码"), QStringLiteral("电话"),
                                   QStringLiteral("mobile"), QStringLiteral("phone")};
    // Lower-cased first, so "Mobile" and "PHONE" match as well.
    const QString text = title.toLower();
    for (const QString &word : words)
        if (text.contains(word))
            return true;
    return false;
}

bool looksLikeNumber(const QString &text)
{
    // An optional +, one digit, then four or more digits, blanks or dashes: "138 0013" matches,
    // "1234" does not.
    static const QRegularExpression digits(QStringLiteral("^\\+?[0-9][0-9 -]{4,}$"));
    return digits.match(text.trimmed()).hasMatch();
}

// The column with the highest count above zero, the leftmost among equals; 0 when all counts are zero.
int best(const std::vector<int> &counts)
{
    int column = 0;
    for (std::size_t c = 0; c < counts.size(); ++c)
        if (counts[c] > 0 && (column == 0 || counts[c] > counts[static_cast<std::size_t>(column - 1)]))
            column = static_cast<int>(c) + 1;
    return column;
}

} // namespace

int ProposedNumberColumn(const Worksheet &sheet)
{
    const CellRef last = sheet.lastUsedCell();
    for (int c = 1; c <= last.column; ++c)
        if (titleSaysNumber(sheet.text(1, c)))
            return c;
    std::vector<int> mobiles(static_cast<std::size_t>(last.column), 0);
    std::vector<int> numbers(static_cast<std::size_t>(last.column), 0);
    // Row 1 is counted too, since no title matched.
    for (int r = 1; r <= last.row && r <= sampleRows; ++r) {
        for (int c = 1; c <= last.column; ++c) {
            const QString text = sheet.text(r, c);
            if (IsMobileNumber(text))
                ++mobiles[static_cast<std::size_t>(c - 1)];
            if (looksLikeNumber(text))
                ++numbers[static_cast<std::size_t>(c - 1)];
        }
    }
    if (const int column = best(mobiles))
        return column;
    if (const int column = best(numbers))
        return column;
    // Column 1 is also the answer when the sheet has no used columns, since the count vectors are
    // then empty.
    return 1;
}

bool HoldsNoCells(const Workbook &book)
{
    for (int s = 1; s <= book.sheetCount(); ++s)
        if (book.sheet(s).cells().rowCount() > 0)
            return false;
    return true;
}

} // namespace nelvo
