/*
 * Writes a Workbook as an .xlsx package through minizip. writeXlsx drives one XlsxFile in a fixed
 * order. begin writes the content types and package relationships for the sheet count. addSheet
 * then streams each worksheet's XML and registers its number formats with the shared Styles.
 * finish writes workbook.xml, its relationships and styles.xml last, because the styles are only
 * complete after every sheet. Everything goes to a sibling .part file that finish renames to the
 * target, and if finish is not reached the destructor closes and deletes that partial file.
 */
#include "FileFormats.h"
#include "SheetNames.h"
#include "SpreadsheetError.h"
#include "Workbook.h"

#include <QByteArray>
#include <QFile>
#include <QHash>
#include <QStringList>

#include <minizip/zip.h>

#include <algorithm>
#include <charconv>
#include <cstdio>
#include <vector>

// An .xlsx is a zip of small XML parts. The worksheets are written here straight from the cells, with
// inline strings and the fastest deflate level: at the default level, compressing 100,000 rows took most
// of an export's time, and level 1 costs a few per cent of file size.
namespace nelvo {
namespace {

// Row and column limits of the .xlsx grid; addSheet refuses a sheet larger than either.
constexpr std::uint32_t maxRows = 1048576;
constexpr std::uint32_t maxColumns = 16384;
// The sheet XML goes to the zip in pieces of this size.
constexpr int flushBytes = 1 << 20;
// Entries that could pass 4 GB need the zip64 fields; a cell takes well under this many bytes of XML.
constexpr double bytesPerCellBound = 600;

// Number formats Excel knows by number; others get ids from 164 on.
int builtinFormatId(const QString &code)
{
    // Empty text and General in any letter case both map to built-in format 0. Only these four
    // cases are recognised; anything else returns -1, so Styles gives it a custom id.
    if (code.isEmpty() || code.compare(QLatin1String("General"), Qt::CaseInsensitive) == 0)
        return 0;
    if (code == QLatin1String("0"))
        return 1;
    if (code == QLatin1String("0.00"))
        return 2;
    if (code == QLatin1String("@"))
        return 49;
    return -1;
}

// Escapes UTF-8 bytes one at a time. Bytes of multi-byte sequences are all 0x80 or above and pass
// through unchanged, while disallowed control bytes are dropped rather than replaced. Apostrophes
// are left alone because every attribute written in this file is double-quoted.
void appendEscaped(QByteArray &out, const char *text, std::size_t length)
{
    for (std::size_t i = 0; i < length; ++i) {
        const unsigned char c = static_cast<unsigned char>(text[i]);
        switch (c) {
        case '&':
            out.append("&amp;", 5);
            break;
        case '<':
            out.append("&lt;", 4);
            break;
        case '>':
            out.append("&gt;", 4);
            break;
        case '"':
            out.append("&quot;", 6);
            break;
        default:
            // Control characters other than tab and line breaks are not allowed in XML 1.0.
            if (c >= 0x20 || c == '\t' || c == '\n' || c == '\r')
                out.append(static_cast<char>(c));
            break;
        }
    }
}

void appendEscaped(QByteArray &out, const QString &text)
{
    const QByteArray utf8 = text.toUtf8();
    appendEscaped(out, utf8.constData(), static_cast<std::size_t>(utf8.size()));
}

void appendNumber(QByteArray &out, double value)
{
    // Shortest round-trip text of a double is at most 24 characters, for example
    // -1.7976931348623157e+308, so 32 bytes is enough.
    char buffer[32];
    // The shortest text that reads back as the same double.
    const std::to_chars_result result = std::to_chars(buffer, buffer + sizeof buffer, value);
    out.append(buffer, static_cast<int>(result.ptr - buffer));
}

void appendInt(QByteArray &out, std::uint64_t value)
{
    // The largest uint64 value has 20 digits, which fits in 24 bytes.
    char buffer[24];
    const std::to_chars_result result = std::to_chars(buffer, buffer + sizeof buffer, value);
    out.append(buffer, static_cast<int>(result.ptr - buffer));
}

QByteArray columnName(std::uint32_t column)
{
    QByteArray name;
    // Converts the 0-based column in bijective base 26, building letters from the right. Column 0
    // gives n = 1 and A. Column 26 gives n = 27: first A from (27 - 1) % 26 = 0, then n = 1 and
    // another A, so AA. Column 701 ends as ZZ.
    for (std::uint32_t n = column + 1; n > 0; n = (n - 1) / 26)
        name.prepend(static_cast<char>('A' + (n - 1) % 26));
    return name;
}

// The cell formats of the workbook: index 0 is the default; each distinct number format gets one.
class Styles
{
public:
    // Returns the cellXfs index for a format code and creates it on first sight. xf numbers count
    // from 1 in order of first use, and custom codes take format ids 164, 165 and so on in the
    // same order as m_custom. For example, a first 0.00 gets id 2 and xf 1, then yyyy-mm-dd gets
    // id 164 and xf 2, and 0.00 asked again returns 1 from the hash. Empty code is xf 0 and is
    // never stored.
    int xfOf(const QString &code)
    {
        if (code.isEmpty())
            return 0;
        auto it = m_xfOfCode.constFind(code);
        if (it != m_xfOfCode.constEnd())
            return *it;
        int id = builtinFormatId(code);
        if (id < 0) {
            id = 164 + static_cast<int>(m_custom.size());
            m_custom.append(code);
        }
        m_formatIds.push_back(id);
        const int xf = static_cast<int>(m_formatIds.size());
        m_xfOfCode.insert(code, xf);
        return xf;
    }

    // The font, fill and border tables are fixed, so every xf points at entry 0 of each. The
    // cellXfs count adds one for the default xf 0 written before those in m_formatIds. Custom
    // numFmt ids are recomputed as 164 + position, which matches what xfOf assigned.
    QByteArray xml() const
    {
        QByteArray out = "<?xml version=\"1.0\" encoding=\"UTF-8\" standalone=\"yes\"?>\n"
                         "<styleSheet xmlns=\"http://schemas.openxmlformats.org/spreadsheetml/2006/main\">";
        if (!m_custom.isEmpty()) {
            out += "<numFmts count=\"" + QByteArray::number(m_custom.size()) + "\">";
            for (int i = 0; i < m_custom.size(); ++i) {
                out += "<numFmt numFmtId=\"" + QByteArray::number(164 + i) + "\" formatCode=\"";
                appendEscaped(out, m_custom.at(i));
                out += "\"/>";
            }
            out += "</numFmts>";
        }
        out += "<fonts count=\"1\"><font><sz val=\"11\"/><name val=\"Calibri\"/><family val=\"2\"/></font>"
               "</fonts><fills count=\"2\"><fill><patternFill patternType=\"none\"/></fill><fill>"
               "<patternFill patternType=\"gray125\"/></fill></fills><borders count=\"1\"><border><left/>"
               "<right/><top/><bottom/><diagonal/></border></borders><cellStyleXfs count=\"1\"><xf "
               "numFmtId=\"0\" fontId=\"0\" fillId=\"0\" borderId=\"0\"/></cellStyleXfs>";
        out += "<cellXfs count=\"" + QByteArray::number(m_formatIds.size() + 1) +
               "\"><xf numFmtId=\"0\" fontId=\"0\" fillId=\"0\" borderId=\"0\" xfId=\"0\"/>";
        for (const int id : m_formatIds)
            out += "<xf numFmtId=\"" + QByteArray::number(id) +
                   "\" fontId=\"0\" fillId=\"0\" borderId=\"0\" xfId=\"0\" applyNumberFormat=\"1\"/>";
        out += "</cellXfs><cellStyles count=\"1\"><cellStyle name=\"Normal\" xfId=\"0\" builtinId=\"0\"/>"
               "</cellStyles></styleSheet>";
        return out;
    }

private:
    // Format code to xf index, so each distinct code is registered once across all sheets of the
    // file.
    QHash<QString, int> m_xfOfCode;
    std::vector<int> m_formatIds; // of xf 1, 2, ...
    // Custom codes in the order they received ids from 164 upward.
    QStringList m_custom;
};

class XlsxFile
{
public:
    // The zip is opened at path plus .part rather than at path, so the target is only touched when
    // finish renames the finished package.
    explicit XlsxFile(const QString &path) : m_path(path), m_partPath(path + QStringLiteral(".part"))
    {
        m_zip = zipOpen64(QFile::encodeName(m_partPath).constData(), APPEND_STATUS_CREATE);
        if (!m_zip)
            throw FileProblem(QStringLiteral("无法创建文件"));
    }
    ~XlsxFile()
    {
        // m_zip is still set only when finish did not close the package, so this discards the
        // partial .part file.
        if (m_zip) {
            zipClose(m_zip, nullptr);
            QFile::remove(m_partPath);
        }
    }
    XlsxFile(const XlsxFile &) = delete;
    XlsxFile &operator=(const XlsxFile &) = delete;

    // Call order: begin once with the final sheet count, addSheet once per sheet in workbook
    // order, then finish. Sheet part numbers, content-type overrides and relationship targets only
    // line up when these counts agree.
    void begin(int sheets);
    void addSheet(const Worksheet &sheet, const QString &name, bool active);
    void finish();

private:
    void openEntry(const char *name, bool large = false);
    void write(const QByteArray &bytes);
    void closeEntry();
    void addEntry(const char *name, const QByteArray &bytes)
    {
        openEntry(name);
        write(bytes);
        closeEntry();
    }

    QString m_path;
    QString m_partPath;
    zipFile m_zip = nullptr;
    Styles m_styles;
    QStringList m_names;
    int m_activeSheet = 0;
};

void XlsxFile::openEntry(const char *name, bool large)
{
    // The last argument to zipOpenNewFileInZip64 is the zip64 flag, set only for entries that
    // addSheet estimates could pass 4 GB.
    zip_fileinfo info{};
    // Level 1: the sheet XML is repetitive enough that the fastest level loses little size.
    if (zipOpenNewFileInZip64(m_zip, name, &info, nullptr, 0, nullptr, 0, nullptr, Z_DEFLATED, 1,
                              large ? 1 : 0) != ZIP_OK)
        throw FileProblem(QStringLiteral("无法写入文件"));
}

void XlsxFile::write(const QByteArray &bytes)
{
    // An empty buffer makes no library call.
    if (!bytes.isEmpty() &&
        zipWriteInFileInZip(m_zip, bytes.constData(), static_cast<unsigned>(bytes.size())) != ZIP_OK)
        throw FileProblem(QStringLiteral("无法写入文件，磁盘可能已满"));
}

void XlsxFile::closeEntry()
{
    if (zipCloseFileInZip(m_zip) != ZIP_OK)
        throw FileProblem(QStringLiteral("无法写入文件，磁盘可能已满"));
}

void XlsxFile::addSheet(const Worksheet &sheet, const QString &wantedName, bool active)
{
    // The name is adjusted against the names already taken. m_activeSheet gets the 0-based
    // position this sheet will take, which is the size of m_names before the append.
    const QString name = acceptableSheetName(wantedName, m_names);
    if (active)
        m_activeSheet = static_cast<int>(m_names.size());
    m_names << name;

    const SheetCells &cells = sheet.cells();
    if (cells.rowCount() > maxRows || cells.columnCount() > maxColumns)
        throw FileProblem(QStringLiteral("工作表“%1”超出 .xlsx 的行列范围").arg(name));

    // Columns past the used range can still carry a format, so styles are resolved up to the
    // larger of the used column count and the highest formatted column. columnXf is 0-based and
    // holds column col at col - 1.
    const int lastColumn =
        std::max<int>(static_cast<int>(cells.columnCount()),
                      sheet.columnFormats().isEmpty() ? 0 : sheet.columnFormats().lastKey());
    std::vector<int> columnXf(static_cast<std::size_t>(lastColumn), 0);
    for (int col = 1; col <= lastColumn; ++col)
        columnXf[static_cast<std::size_t>(col - 1)] = m_styles.xfOf(sheet.columnFormat(col));
    // The three date and time formats are registered for every sheet, used or not; after the first
    // sheet the hash hands back the same xf numbers.
    const int dateXf = m_styles.xfOf(QStringLiteral("yyyy-mm-dd"));
    const int timeXf = m_styles.xfOf(QStringLiteral("hh:mm:ss"));
    const int dateTimeXf = m_styles.xfOf(QStringLiteral("yyyy-mm-dd hh:mm:ss"));

    // The cell count only feeds the zip64 decision: at 600 bytes a cell, 6,666,667 cells or more
    // reach 4e9 and open the entry as large.
    std::size_t cellCount = 0;
    for (std::uint32_t r = 0; r < cells.rowCount(); ++r)
        cellCount += cells.row(r).size();
    // Numbered by m_names.size() after the append, so the first sheet is sheet1.xml, matching the
    // overrides begin wrote and the targets finish writes.
    const QByteArray entry = "xl/worksheets/sheet" + QByteArray::number(m_names.size()) + ".xml";
    openEntry(entry.constData(), double(cellCount) * bytesPerCellBound >= 4e9);

    QByteArray out;
    // Reserving past flushBytes leaves room for the row that crosses the threshold before the
    // buffer is written out.
    out.reserve(flushBytes + 64 * 1024);
    out += "<?xml version=\"1.0\" encoding=\"UTF-8\" standalone=\"yes\"?>\n<worksheet "
           "xmlns=\"http://schemas.openxmlformats.org/spreadsheetml/2006/main\" "
           "xmlns:r=\"http://schemas.openxmlformats.org/officeDocument/2006/relationships\">"
           "<dimension ref=\"A1";
    // An empty sheet leaves the range as A1; otherwise 3 columns and 10 rows, for example, give
    // A1:C10.
    if (cells.rowCount() > 0 && cells.columnCount() > 0)
        out += ':' + columnName(cells.columnCount() - 1) + QByteArray::number(cells.rowCount());
    out += "\"/><sheetViews><sheetView workbookViewId=\"0\"";
    if (active)
        out += " tabSelected=\"1\"";
    out += "/></sheetViews><sheetFormatPr defaultRowHeight=\"15\"/>";

    // Column widths and formats; a column with a format but no width keeps the default width.
    QByteArray cols;
    // A column gets a col element only if it has a style or a positive width. For example, xf 2 at
    // column 4 with no width gives min 4, max 4, width 8.43, no customWidth and style 2.
    for (int col = 1; col <= lastColumn; ++col) {
        const int xf = columnXf[static_cast<std::size_t>(col - 1)];
        const double width = sheet.columnWidth(col);
        if (xf == 0 && width <= 0)
            continue;
        cols +=
            "<col min=\"" + QByteArray::number(col) + "\" max=\"" + QByteArray::number(col) + "\" width=\"";
        appendNumber(cols, width > 0 ? width : 8.43);
        cols += width > 0 ? "\" customWidth=\"1\"" : "\"";
        if (xf != 0)
            cols += " style=\"" + QByteArray::number(xf) + "\"";
        cols += "/>";
    }
    if (!cols.isEmpty())
        out += "<cols>" + cols + "</cols>";
    out += "<sheetData>";

    // Letters for each column up to lastColumn are made once here instead of per cell; cell.column
    // is 0-based and indexes this vector directly.
    std::vector<QByteArray> columnNames;
    columnNames.reserve(static_cast<std::size_t>(lastColumn));
    for (int col = 0; col < lastColumn; ++col)
        columnNames.push_back(columnName(static_cast<std::uint32_t>(col)));
    const CellArena &arena = cells.arena();
    for (std::uint32_t r = 0; r < cells.rowCount(); ++r) {
        const std::vector<StoredCell> &row = cells.row(r);
        // Rows without cells are left out; the r attribute keeps the numbering right for the rows
        // that follow.
        if (row.empty())
            continue;
        QByteArray rowNumber;
        appendInt(rowNumber, r + 1);
        out += "<row r=\"" + rowNumber + "\">";
        for (const StoredCell &cell : row) {
            // A cell outside columnXf falls back to the default xf 0; date, time and date-time
            // cells then take their own xf regardless of the column's format.
            const int columnStyle = cell.column < columnXf.size() ? columnXf[cell.column] : 0;
            int xf = columnStyle;
            if (cell.kind == CellKind::Date)
                xf = dateXf;
            else if (cell.kind == CellKind::Time)
                xf = timeXf;
            else if (cell.kind == CellKind::DateTime)
                xf = dateTimeXf;
            out += "<c r=\"";
            out += columnNames[cell.column];
            out += rowNumber;
            out += '"';
            if (xf != 0) {
                out += " s=\"";
                appendInt(out, static_cast<std::uint64_t>(xf));
                out += '"';
            }
            switch (cell.kind) {
            case CellKind::Text: {
                const char *text = arena.data(cell.value.text);
                const std::size_t length = cell.value.text.length;
                // xml:space="preserve" is added only when the text starts or ends with a space,
                // tab or newline, so that edge whitespace is kept.
                const bool edgeBlank =
                    length > 0 && (text[0] == ' ' || text[length - 1] == ' ' || text[0] == '\t' ||
                                   text[length - 1] == '\t' || text[0] == '\n' || text[length - 1] == '\n');
                out += edgeBlank ? " t=\"inlineStr\"><is><t xml:space=\"preserve\">"
                                 : " t=\"inlineStr\"><is><t>";
                appendEscaped(out, text, length);
                out += "</t></is></c>";
                break;
            }
            case CellKind::Boolean:
                // Any nonzero number counts as true.
                out += cell.value.number != 0 ? " t=\"b\"><v>1</v></c>" : " t=\"b\"><v>0</v></c>";
                break;
            // Date and time kinds are written as plain numbers; only the xf chosen above makes
            // them show as dates or times.
            case CellKind::Number:
            case CellKind::Date:
            case CellKind::Time:
            case CellKind::DateTime:
                out += "><v>";
                appendNumber(out, cell.value.number);
                out += "</v></c>";
                break;
            }
        }
        out += "</row>";
        // The buffer goes to the zip only between rows, once it reaches 1,048,576 bytes, so memory
        // stays bounded on large sheets.
        if (out.size() >= flushBytes) {
            write(out);
            out.clear();
        }
    }
    out += "</sheetData><pageMargins left=\"0.7\" right=\"0.7\" top=\"0.75\" bottom=\"0.75\" "
           "header=\"0.3\" footer=\"0.3\"/></worksheet>";
    write(out);
    closeEntry();
}

// The overrides assume sheets numbered 1 to sheets, so the count passed here must equal the number
// of later addSheet calls.
void XlsxFile::begin(int sheets)
{
    // The content types and the package's relationships first, where readers look for them.
    QByteArray types =
        "<?xml version=\"1.0\" encoding=\"UTF-8\" standalone=\"yes\"?>\n<Types "
        "xmlns=\"http://schemas.openxmlformats.org/package/2006/content-types\">"
        "<Default Extension=\"rels\" "
        "ContentType=\"application/vnd.openxmlformats-package.relationships+xml\"/>"
        "<Default Extension=\"xml\" ContentType=\"application/xml\"/>"
        "<Override PartName=\"/xl/workbook.xml\" "
        "ContentType=\"application/vnd.openxmlformats-officedocument.spreadsheetml.sheet.main+xml\"/>"
        "<Override PartName=\"/xl/styles.xml\" "
        "ContentType=\"application/vnd.openxmlformats-officedocument.spreadsheetml.styles+xml\"/>";
    for (int i = 1; i <= sheets; ++i)
        types += "<Override PartName=\"/xl/worksheets/sheet" + QByteArray::number(i) +
                 ".xml\" ContentType=\"application/vnd.openxmlformats-officedocument.spreadsheetml."
                 "worksheet+xml\"/>";
    types += "</Types>";
    addEntry("[Content_Types].xml", types);
    addEntry(
        "_rels/.rels",
        "<?xml version=\"1.0\" encoding=\"UTF-8\" standalone=\"yes\"?>\n<Relationships "
        "xmlns=\"http://schemas.openxmlformats.org/package/2006/relationships\"><Relationship Id=\"rId1\" "
        "Type=\"http://schemas.openxmlformats.org/officeDocument/2006/relationships/officeDocument\" "
        "Target=\"xl/workbook.xml\"/></Relationships>");
}

void XlsxFile::finish()
{
    // Sheet i gets sheetId i and relationship rId i, and styles take rId sheets + 1 so the ids
    // never collide; with three sheets, styles is rId4. activeTab is the 0-based position recorded
    // by addSheet.
    const int sheets = static_cast<int>(m_names.size());
    QByteArray workbook = "<?xml version=\"1.0\" encoding=\"UTF-8\" standalone=\"yes\"?>\n<workbook "
                          "xmlns=\"http://schemas.openxmlformats.org/spreadsheetml/2006/main\" "
                          "xmlns:r=\"http://schemas.openxmlformats.org/officeDocument/2006/relationships\">"
                          "<bookViews><workbookView activeTab=\"" +
                          QByteArray::number(m_activeSheet) + "\"/></bookViews><sheets>";
    QByteArray rels = "<?xml version=\"1.0\" encoding=\"UTF-8\" standalone=\"yes\"?>\n<Relationships "
                      "xmlns=\"http://schemas.openxmlformats.org/package/2006/relationships\">";
    for (int i = 1; i <= sheets; ++i) {
        const QByteArray n = QByteArray::number(i);
        workbook += "<sheet name=\"";
        appendEscaped(workbook, m_names.at(i - 1));
        workbook += "\" sheetId=\"" + n + "\" r:id=\"rId" + n + "\"/>";
        rels += "<Relationship Id=\"rId" + n +
                "\" Type=\"http://schemas.openxmlformats.org/officeDocument/2006/relationships/worksheet\" "
                "Target=\"worksheets/sheet" +
                n + ".xml\"/>";
    }
    workbook += "</sheets></workbook>";
    rels += "<Relationship Id=\"rId" + QByteArray::number(sheets + 1) +
            "\" Type=\"http://schemas.openxmlformats.org/officeDocument/2006/relationships/styles\" "
            "Target=\"styles.xml\"/></Relationships>";

    addEntry("xl/workbook.xml", workbook);
    addEntry("xl/_rels/workbook.xml.rels", rels);
    // Styles are written last because addSheet registers formats while writing each sheet.
    addEntry("xl/styles.xml", m_styles.xml());

    // m_zip is cleared before the result is checked so the destructor does not close it a second
    // time; on failure the .part file is removed here instead.
    const int rc = zipClose(m_zip, nullptr);
    m_zip = nullptr;
    if (rc != ZIP_OK) {
        QFile::remove(m_partPath);
        throw FileProblem(QStringLiteral("无法写入文件，磁盘可能已满"));
    }
    // Only a package that closed cleanly reaches the target name; when the rename fails, the .part
    // file is removed as well.
    if (std::rename(QFile::encodeName(m_partPath).constData(), QFile::encodeName(m_path).constData()) != 0) {
        QFile::remove(m_partPath);
        throw FileProblem(QStringLiteral("无法写入目标文件"));
    }
}

} // namespace

// Workbook sheets are numbered from 1, and the active one is flagged by comparing with
// activeSheetIndex. If any step throws, the destructor of file deletes the .part file.
void writeXlsx(const Workbook &workbook, const QString &path)
{
    XlsxFile file(path);
    file.begin(workbook.sheetCount());
    for (int s = 1; s <= workbook.sheetCount(); ++s)
        file.addSheet(workbook.sheet(s), workbook.sheet(s).name(), s == workbook.activeSheetIndex());
    file.finish();
}

} // namespace nelvo
