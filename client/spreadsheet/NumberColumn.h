#pragma once

namespace nelvo {
class Workbook;
class Worksheet;

// The column (from 1) a person importing mobile numbers most likely means: the first whose title in row 1
// says so (手机, 号码, 电话, mobile, phone), else the one whose first rows hold the most mobile numbers, else
// the one with the most cells that are at least numbers; column 1 when nothing stands out.
int ProposedNumberColumn(const Worksheet &sheet);

// True when no sheet of the workbook holds a single cell.
bool HoldsNoCells(const Workbook &book);

} // namespace nelvo
