#pragma once

#include <QString>
#include <QStringList>

// Whether nelvosend reads a --numbers file as a workbook (.xls, .xlsx, .ods, .csv) rather than as text.
bool IsWorkbookFile(const QString &path);
// A file that is neither a workbook by its name nor plain text (a word processor's document, a picture, an
// archive): reading it as a list of numbers would only reject every token.
bool IsUnreadableNumbersFile(const QString &path);
// The kinds of number files nelvosend reads, as a user would name them.
QString ReadableNumberFileKinds();

struct WorkbookNumbers
{
    QStringList numbers;
    QStringList rejected; // cells of the first column that are not numbers, the title row left out
};

// The numbers in the first column of the first sheet. A first row that is not a valid number is taken as
// a title and skipped. Raises nelvo::Error naming the file when it cannot be read.
WorkbookNumbers ReadWorkbookNumbers(const QString &path);
