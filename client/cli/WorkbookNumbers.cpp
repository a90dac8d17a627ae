#include "WorkbookNumbers.h"

#include "ColumnNumbers.h"
#include "Workbook.h"

#include <QFile>
#include <QFileInfo>

bool IsWorkbookFile(const QString &path)
{
    const QString suffix = QFileInfo(path).suffix().toLower();
    return suffix == QLatin1String("xls") || suffix == QLatin1String("xlsx") ||
           suffix == QLatin1String("ods") || suffix == QLatin1String("csv");
}

bool IsUnreadableNumbersFile(const QString &path)
{
    if (IsWorkbookFile(path))
        return false;
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly))
        return false; // the text import names the reason it cannot be opened
    const QByteArray head = file.read(4096);
    // Zip containers (.docx, .xlsm, .numbers), compound files (.doc, .et) and anything holding NUL bytes
    // are not text in any encoding a number list is written in.
    return head.startsWith("PK\x03\x04") || head.startsWith("\xD0\xCF\x11\xE0") || head.contains('\0');
}

QString ReadableNumberFileKinds()
{
    return QStringLiteral("文本文件（.txt，每行或以逗号分隔的号码）和表格文件（.xls、.xlsx、.ods、.csv）");
}

WorkbookNumbers ReadWorkbookNumbers(const QString &path)
{
    const nelvo::Workbook book = nelvo::Workbook::open(path);
    ColumnNumbers read = ReadColumnNumbers(book.sheet(1), 1, TitleRow::WhenNotNumber);
    return {std::move(read.numbers), std::move(read.rejected)};
}
