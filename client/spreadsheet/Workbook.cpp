/*
 * Holds a workbook as an ordered list of worksheets that all keep their cells in one CellArena
 * owned by the workbook. read sniffs a file's format from its first bytes and hands it to the
 * matching reader, which appends sheets. FileProblem or bad_alloc raised while reading or saving
 * comes back as SpreadsheetError naming the path. open and basedOn differ only in whether the path
 * is kept as the file name. Sheets are numbered from 1 in every public method.
 */
#include "Workbook.h"

#include "FileFormats.h"
#include "SpreadsheetError.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>

#include <new>

namespace nelvo {
namespace {

enum class Format
{
    Xls,
    Xlsx,
    Csv,
    Unknown
};

// Content wins over the suffix: both signature checks come first, and the suffix is consulted only
// for files matching neither. A file shorter than eight bytes simply fails both prefix tests.
Format formatOfContent(const QString &path)
{
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly))
        throw FileProblem(QStringLiteral("文件不存在或无法读取（%1）").arg(file.errorString()));
    const QByteArray head = file.read(8);
    if (head.startsWith("\xD0\xCF\x11\xE0\xA1\xB1\x1A\xE1"))
        return Format::Xls;
    if (head.startsWith("PK\x03\x04") || head.startsWith("PK\x05\x06"))
        return Format::Xlsx;
    const QString suffix = QFileInfo(path).suffix().toLower();
    if (suffix == QLatin1String("csv") || suffix == QLatin1String("txt"))
        return Format::Csv;
    return Format::Unknown;
}

QString openFailure(const QString &path, const QString &reason)
{
    return QStringLiteral("打开文件“%1”失败：%2").arg(QDir::toNativeSeparators(path), reason);
}

} // namespace

// The arena is made before the first sheet because each Worksheet is built on *m_arena; being
// heap-held, it keeps its address when a Workbook is moved.
Workbook::Workbook() : m_arena(std::make_unique<CellArena>())
{
    addSheet(QStringLiteral("sheet1"));
}

Workbook::~Workbook() = default;
Workbook::Workbook(Workbook &&) noexcept = default;
Workbook &Workbook::operator=(Workbook &&) noexcept = default;

Workbook Workbook::read(const QString &path)
{
    Workbook workbook;
    // Drops the default sheet so only sheets the reader appends remain; the empty check below
    // relies on this.
    workbook.m_sheets.clear();
    try {
        switch (formatOfContent(path)) {
        case Format::Xls:
            readXls(path, workbook);
            break;
        case Format::Xlsx:
            // Content classed as Xlsx may also be an OpenDocument file, so isOpenDocument picks
            // between readOds and readXlsx.
            if (isOpenDocument(path))
                readOds(path, workbook);
            else
                readXlsx(path, workbook);
            break;
        case Format::Csv:
            readCsv(path, workbook);
            break;
        case Format::Unknown:
            throw FileProblem(QStringLiteral("不是电子表格文件（.xls、.xlsx、.ods 或 .csv）"));
        }
    } catch (const FileProblem &problem) {
        throw SpreadsheetError(openFailure(path, problem.reason()));
    } catch (const std::bad_alloc &) {
        throw SpreadsheetError(openFailure(path, QStringLiteral("内存不足")));
    }
    if (workbook.m_sheets.empty())
        throw SpreadsheetError(openFailure(path, QStringLiteral("文件中没有工作表")));
    // The first sheet is active after any successful read, whatever a reader set.
    workbook.m_active = 1;
    return workbook;
}

Workbook Workbook::open(const QString &path)
{
    Workbook workbook = read(path);
    workbook.m_fileName = path;
    return workbook;
}

Workbook Workbook::basedOn(const QString &path)
{
    return read(path);
}

QStringList Workbook::sheetNames() const
{
    QStringList names;
    for (const auto &s : m_sheets)
        names << s->name();
    return names;
}

Worksheet &Workbook::sheet(int index)
{
    return const_cast<Worksheet &>(static_cast<const Workbook *>(this)->sheet(index));
}

const Worksheet &Workbook::sheet(int index) const
{
    if (index < 1 || index > sheetCount())
        throw SpreadsheetError(QStringLiteral("工作簿中没有第 %1 个工作表").arg(index));
    // Index 1 maps to m_sheets[0]; the check above keeps index - 1 inside the vector.
    return *m_sheets[static_cast<std::size_t>(index - 1)];
}

Worksheet &Workbook::addSheet(const QString &name)
{
    m_sheets.push_back(std::make_unique<Worksheet>(*m_arena, name));
    return *m_sheets.back();
}

void Workbook::activate(int index)
{
    sheet(index); // raises for a sheet that does not exist
    m_active = index;
}

void Workbook::saveAs(const QString &path)
{
    const QString suffix = QFileInfo(path).suffix().toLower();
    try {
        // Only .xlsx and .csv are matched; any other suffix, or none, goes to writeXls. CSV holds
        // one sheet, so only the active one is saved.
        if (suffix == QLatin1String("xlsx"))
            writeXlsx(*this, path);
        else if (suffix == QLatin1String("csv"))
            writeCsv(sheet(m_active), path);
        else
            writeXls(*this, path);
    } catch (const FileProblem &problem) {
        throw SpreadsheetError(
            QStringLiteral("保存文件“%1”失败：%2").arg(QDir::toNativeSeparators(path), problem.reason()));
    } catch (const std::bad_alloc &) {
        throw SpreadsheetError(
            QStringLiteral("保存文件“%1”失败：内存不足").arg(QDir::toNativeSeparators(path)));
    }
    // Reached only when the writer did not throw, so a failed save keeps the previous file name.
    m_fileName = path;
}

// Replaces everything, arena included, with a fresh workbook holding the single sheet the
// constructor adds.
void Workbook::close()
{
    *this = Workbook();
}

} // namespace nelvo
