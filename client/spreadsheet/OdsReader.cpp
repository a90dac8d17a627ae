/*
 * Reads an OpenDocument spreadsheet by streaming content.xml out of its zip. Each table element
 * becomes a sheet, and each table-cell is read into an OdsCell. A row's cells are gathered in
 * m_rowCells and then written once for each row repeat. Row and column positions advance by their
 * repeat counts even for empty cells, clamped to the sheet limits. Only copies of non-empty cells
 * count against maxRepeatedCells, and that count runs across the whole file. The zip's
 * checkHealth() is called after a successful read and also before any FileProblem is passed on.
 */
#include "CellText.h"
#include "FileFormats.h"
#include "SpreadsheetError.h"
#include "Workbook.h"
#include "XmlScanner.h"
#include "ZipArchive.h"

#include <QDateTime>

#include <algorithm>
#include <charconv>
#include <string>

namespace nelvo {
namespace {

// Positions are 0-based, so valid rows and columns lie below these limits.
constexpr std::uint32_t maxRows = 1048576;
constexpr std::uint32_t maxColumns = 16384;
// Repeated rows and cells with content are copied; a file asking for more copies than this is refused
// rather than allowed to fill the memory. Empty repeats (LibreOffice pads sheets with them) cost nothing.
constexpr std::uint64_t maxRepeatedCells = 10'000'000;

// An absent attribute means 1; zero, a sign, trailing text or a value beyond 32 bits is refused as
// corruption.
std::uint32_t repeatCount(std::string_view text)
{
    std::uint32_t n = 1;
    if (!text.empty()) {
        const auto [end, ec] = std::from_chars(text.data(), text.data() + text.size(), n);
        if (ec != std::errc() || end != text.data() + text.size() || n == 0)
            throw FileProblem(QStringLiteral("文件已损坏：content.xml 中的重复次数无效"));
    }
    return n;
}

// number holds the value for Number, the serial for Date and 0 or 1 for Boolean; text is stored
// only for Text.
struct OdsCell
{
    enum class Kind
    {
        Empty,
        Text,
        Number,
        Date,
        Boolean
    };
    Kind kind = Kind::Empty;
    std::string text;
    double number = 0;
};

// LibreOffice's own format: the sheets are table:table elements of content.xml, rows and cells with
// repeat counts. A number is read from its value, so that a mobile number shown as 1.38E+10 still
// gives its eleven digits; text from its paragraphs.
class OdsReader
{
public:
    OdsReader(const QString &path, Workbook &workbook) : m_zip(path), m_workbook(workbook) {}

    void read()
    {
        // content.xml is the only member this reader opens.
        if (!m_zip.contains(QStringLiteral("content.xml")))
            throw FileProblem(QStringLiteral("文件已损坏：缺少 content.xml"));
        try {
            const std::unique_ptr<QIODevice> device = m_zip.openMember(QStringLiteral("content.xml"));
            XmlScanner xml(*device);
            for (auto token = xml.next(); token != XmlScanner::Token::End; token = xml.next())
                if (token == XmlScanner::Token::StartTag && xml.name() == "table")
                    readTable(xml);
        } catch (const FileProblem &) {
            m_zip.checkHealth();
            throw;
        }
        m_zip.checkHealth();
    }

private:
    void readTable(XmlScanner &xml)
    {
        // The sheet is added before its contents are read, so an empty or self-closing table still
        // yields a sheet.
        const std::string_view name = xml.attribute("name");
        Worksheet &sheet = m_workbook.addSheet(QString::fromUtf8(name.data(), qsizetype(name.size())));
        // The count is checked after adding, so the 1025th table is refused.
        if (m_workbook.sheetCount() > 1024)
            throw FileProblem(QStringLiteral("文件中的工作表太多（超过 1024 个）"));
        if (xml.selfClosing())
            return;
        std::uint32_t row = 0;
        // depth counts the open elements, starting at 1 for the table itself, and the loop ends at
        // the table's own end tag.
        for (int depth = 1; depth > 0;) {
            const auto token = xml.next();
            if (token == XmlScanner::Token::End)
                throw FileProblem(QStringLiteral("文件已损坏：content.xml 不完整"));
            if (token == XmlScanner::Token::EndTag) {
                --depth;
            } else if (token == XmlScanner::Token::StartTag) {
                if (xml.name() == "table-row")
                    row = readRow(xml, sheet.cells(), row);
                else if (xml.name() == "table")
                    xml.skipElement(); // a table inside a cell's shape: not a sheet
                else if (!xml.selfClosing())
                    ++depth; // row groups and headers hold rows
            }
        }
    }

    std::uint32_t readRow(XmlScanner &xml, SheetCells &cells, std::uint32_t row)
    {
        const std::uint32_t repeats = repeatCount(xml.attribute("number-rows-repeated"));
        // Cleared so the previous row's cells are not copied again.
        m_rowCells.clear();
        if (!xml.selfClosing()) {
            std::uint32_t column = 0;
            for (;;) {
                const auto token = xml.next();
                if (token == XmlScanner::Token::End)
                    throw FileProblem(QStringLiteral("文件已损坏：content.xml 不完整"));
                if (token == XmlScanner::Token::EndTag)
                    break;
                if (token != XmlScanner::Token::StartTag)
                    continue;
                // Any other child element is skipped whole.
                if (xml.name() != "table-cell" && xml.name() != "covered-table-cell") {
                    xml.skipElement();
                    continue;
                }
                // Example: a cell repeated 3 times at column index 2 fills indexes 2, 3 and 4 and
                // leaves column at 5.
                const std::uint32_t span = repeatCount(xml.attribute("number-columns-repeated"));
                OdsCell cell = readCell(xml);
                if (cell.kind != OdsCell::Kind::Empty) {
                    // Checked only for non-empty cells; an empty repeat that runs past the last
                    // column is clamped further down instead of refused.
                    if (std::uint64_t(column) + span > maxColumns)
                        throw FileProblem(QStringLiteral("文件已损坏：content.xml 的列数超出范围"));
                    // Counted before copying, so an oversized repeat is refused before any memory
                    // is taken.
                    countCopies(span);
                    for (std::uint32_t c = 0; c < span; ++c)
                        m_rowCells.push_back({column + c, cell});
                }
                // Empty cells still advance the column, so later cells keep their positions.
                column = std::uint32_t(std::min<std::uint64_t>(std::uint64_t(column) + span, maxColumns));
            }
        }
        if (!m_rowCells.empty()) {
            // Only rows with content are checked; empty repeats that pad a sheet to its end are
            // clamped instead.
            if (std::uint64_t(row) + repeats > maxRows)
                throw FileProblem(QStringLiteral("文件已损坏：content.xml 的行数超出范围"));
            // Example: 3 cells in a row repeated 1000 times add 3000 here, on top of the 3 counted
            // while gathering.
            countCopies(std::uint64_t(repeats) * m_rowCells.size());
            for (std::uint32_t r = row; r < row + repeats; ++r)
                for (const auto &[column, cell] : m_rowCells)
                    put(cells, r, column, cell);
        }
        // Clamped so that long empty repeats cannot push the row past the limit or overflow 32
        // bits.
        return std::uint32_t(std::min<std::uint64_t>(std::uint64_t(row) + repeats, maxRows));
    }

    void countCopies(std::uint64_t cells)
    {
        // m_copies spans every sheet, so many moderate repeats add up against the one limit.
        m_copies += cells;
        if (m_copies > maxRepeatedCells)
            throw FileProblem(QStringLiteral("文件中重复的单元格太多"));
    }

    OdsCell readCell(XmlScanner &xml)
    {
        OdsCell cell;
        const std::string type(xml.attribute("value-type"));
        // from_chars ignores locale; a value that does not parse in full leaves the cell Empty so
        // far, to be judged by its text.
        if (type == "float" || type == "percentage" || type == "currency") {
            const std::string_view value = xml.attribute("value");
            const auto [end, ec] = std::from_chars(value.data(), value.data() + value.size(), cell.number);
            if (ec == std::errc() && end == value.data() + value.size())
                cell.kind = OdsCell::Kind::Number;
        } else if (type == "date") {
            const std::string_view value = xml.attribute("date-value");
            // A date that QDateTime cannot read as ISO leaves the kind Empty, so the shown text is
            // used instead.
            const QDateTime when =
                QDateTime::fromString(QString::fromUtf8(value.data(), qsizetype(value.size())), Qt::ISODate);
            if (when.isValid()) {
                cell.kind = OdsCell::Kind::Date;
                cell.number = serialFromDateTime(when);
            }
        } else if (type == "boolean") {
            cell.kind = OdsCell::Kind::Boolean;
            // Anything other than "true" reads as 0.
            cell.number = xml.attribute("boolean-value") == "true" ? 1 : 0;
        }
        if (xml.selfClosing())
            return cell;
        // The paragraphs as shown: one line each; <text:s/> blanks, tabs and line breaks kept.
        int paragraphs = 0;
        for (int depth = 1; depth > 0;) {
            switch (xml.next()) {
            case XmlScanner::Token::StartTag:
                // A newline goes before every paragraph but the first, so two paragraphs read as
                // "a\nb".
                if (xml.name() == "p" && paragraphs++ > 0)
                    cell.text += '\n';
                if (xml.name() == "s")
                    cell.text.append(std::min<std::uint32_t>(repeatCount(xml.attribute("c")), 1000), ' ');
                else if (xml.name() == "tab")
                    cell.text += '\t';
                else if (xml.name() == "line-break")
                    cell.text += '\n';
                else if (xml.name() == "annotation")
                    xml.skipElement();
                // An annotation was skipped whole, end tag included, so depth is not raised for
                // it.
                if (!xml.selfClosing() && xml.name() != "annotation")
                    ++depth;
                break;
            case XmlScanner::Token::EndTag:
                --depth;
                break;
            case XmlScanner::Token::Text:
                xml.appendText(cell.text);
                break;
            case XmlScanner::Token::End:
                throw FileProblem(QStringLiteral("文件已损坏：content.xml 不完整"));
            }
        }
        // A typed value takes precedence over the shown text; a cell with neither stays Empty and
        // is never stored.
        if (cell.kind == OdsCell::Kind::Empty && !cell.text.empty())
            cell.kind = OdsCell::Kind::Text;
        return cell;
    }

    // Dates and booleans are stored as numbers tagged with their CellKind.
    static void put(SheetCells &cells, std::uint32_t row, std::uint32_t column, const OdsCell &cell)
    {
        switch (cell.kind) {
        case OdsCell::Kind::Empty:
            break;
        case OdsCell::Kind::Text:
            cells.putText(row, column, cell.text.data(), cell.text.size());
            break;
        case OdsCell::Kind::Number:
            cells.putNumber(row, column, cell.number);
            break;
        case OdsCell::Kind::Date:
            cells.putNumber(row, column, cell.number, CellKind::Date);
            break;
        case OdsCell::Kind::Boolean:
            cells.putNumber(row, column, cell.number, CellKind::Boolean);
            break;
        }
    }

    ZipArchive m_zip;
    Workbook &m_workbook;
    // The current row's non-empty cells, each with its column index, gathered before the row
    // repeat is applied.
    std::vector<std::pair<std::uint32_t, OdsCell>> m_rowCells;
    // Copies of non-empty cells counted so far in this file.
    std::uint64_t m_copies = 0;
};

} // namespace

bool isOpenDocument(const QString &path)
{
    ZipArchive zip(path);
    // An .xlsx always carries [Content_Types].xml, so a zip with content.xml but without that
    // member is taken as OpenDocument.
    return zip.contains(QStringLiteral("content.xml")) &&
           !zip.contains(QStringLiteral("[Content_Types].xml"));
}

void readOds(const QString &path, Workbook &workbook)
{
    OdsReader reader(path, workbook);
    reader.read();
}

} // namespace nelvo
