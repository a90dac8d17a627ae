// Feeds arbitrary bytes to the .xls, .xlsx, .csv and .ods readers. The first byte picks the way in:
//   0: the bytes as a file named .xls, 1: as .xlsx, 2: as .csv, 4: as .ods,
//   3: the rest split at "\n--\n" into sheet, shared strings, styles and workbook XML, zipped into a
//      well-formed .xlsx, so the XML handling is reached without the zip's checksums in the way.
// Every cell of every sheet is then read as text. A SpreadsheetError is the expected outcome for junk.

#include "SpreadsheetError.h"
#include "Workbook.h"

#include <QByteArray>
#include <QByteArrayList>
#include <QFile>
#include <QString>

#include <minizip/zip.h>

#include <unistd.h>

namespace {

// Fixed package parts that every mode-3 input gets, so that only the sheet, shared strings, styles
// and workbook XML come from the input; this content-types part declares no Default or Override
// entries.
const char *const contentTypes = "<?xml version=\"1.0\" encoding=\"UTF-8\"?><Types "
                                 "xmlns=\"http://schemas.openxmlformats.org/package/2006/content-types\"/>";
// Points the package at xl/workbook.xml, the name that writeXlsxFromParts always writes.
const char *const rootRels =
    "<?xml version=\"1.0\" encoding=\"UTF-8\"?><Relationships "
    "xmlns=\"http://schemas.openxmlformats.org/package/2006/relationships\"><Relationship Id=\"rId1\" "
    "Type=\"http://schemas.openxmlformats.org/officeDocument/2006/relationships/officeDocument\" "
    "Target=\"xl/workbook.xml\"/></Relationships>";
// Names rId1 to rId3 whatever the input holds: with fewer than three parts, rId2 and rId3 point at
// members the zip does not contain.
const char *const workbookRels =
    "<?xml version=\"1.0\" encoding=\"UTF-8\"?><Relationships "
    "xmlns=\"http://schemas.openxmlformats.org/package/2006/relationships\">"
    "<Relationship Id=\"rId1\" "
    "Type=\"http://schemas.openxmlformats.org/officeDocument/2006/relationships/worksheet\" "
    "Target=\"worksheets/sheet1.xml\"/>"
    "<Relationship Id=\"rId2\" "
    "Type=\"http://schemas.openxmlformats.org/officeDocument/2006/relationships/sharedStrings\" "
    "Target=\"sharedStrings.xml\"/>"
    "<Relationship Id=\"rId3\" "
    "Type=\"http://schemas.openxmlformats.org/officeDocument/2006/relationships/styles\" "
    "Target=\"styles.xml\"/></Relationships>";
// Used when the input has fewer than four parts; its single sheet refers to rId1, so sheet1.xml is
// the sheet read.
const char *const defaultWorkbook =
    "<workbook xmlns:r=\"http://schemas.openxmlformats.org/officeDocument/2006/relationships\"><sheets>"
    "<sheet name=\"s\" sheetId=\"1\" r:id=\"rId1\"/></sheets></workbook>";

// Stores one member deflated at level 1, with no extra fields and no comment.
void addMember(zipFile zip, const char *name, const QByteArray &data)
{
    zipOpenNewFileInZip(zip, name, nullptr, nullptr, 0, nullptr, 0, nullptr, Z_DEFLATED, 1);
    zipWriteInFileInZip(zip, data.constData(), static_cast<unsigned>(data.size()));
    zipCloseFileInZip(zip);
}

// Each line is appended with its newline to the current part, and a line that is exactly "--"
// starts the next part; e.g. "a\n--\nb" gives parts "a\n" and "b\n". An empty body gives one empty
// sheet part.
void writeXlsxFromParts(const QString &path, const QByteArray &parts)
{
    QByteArrayList pieces = parts.split('\n');
    QByteArrayList xml{QByteArray()};
    for (const QByteArray &line : pieces) {
        if (line == "--")
            xml << QByteArray();
        else
            xml.last() += line + '\n';
    }
    // The previous file was removed just before, so a failed create leaves no file at the path.
    zipFile zip = zipOpen(QFile::encodeName(path).constData(), APPEND_STATUS_CREATE);
    if (!zip)
        return;
    addMember(zip, "[Content_Types].xml", contentTypes);
    addMember(zip, "_rels/.rels", rootRels);
    addMember(zip, "xl/_rels/workbook.xml.rels", workbookRels);
    addMember(zip, "xl/worksheets/sheet1.xml", xml.value(0));
    if (xml.size() > 1)
        addMember(zip, "xl/sharedStrings.xml", xml.value(1));
    if (xml.size() > 2)
        addMember(zip, "xl/styles.xml", xml.value(2));
    addMember(zip, "xl/workbook.xml", xml.size() > 3 ? xml.value(3) : QByteArray(defaultWorkbook));
    zipClose(zip, nullptr);
}

} // namespace

// Empty input carries no mode byte and is skipped.
extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    if (size < 1)
        return 0;
    // Built once per process; the pid keeps parallel fuzzing jobs from writing the same file.
    static const QString base = QStringLiteral("/dev/shm/nelvo-fuzz-%1").arg(getpid());
    const char *const suffixes[] = {".xls", ".xlsx", ".csv", ".xlsx", ".ods"};
    // The mode is the first byte modulo 5, so e.g. a first byte of 8 gives mode 3, the assembled
    // .xlsx.
    const int mode = data[0] % 5;
    const QString path = base + QString::fromLatin1(suffixes[mode]);
    const QByteArray body(reinterpret_cast<const char *>(data + 1), static_cast<qsizetype>(size - 1));
    if (mode == 3) {
        // Removed first so that if zipOpen fails, an earlier input's file is not left behind to be
        // opened.
        QFile::remove(path);
        writeXlsxFromParts(path, body);
    } else {
        // Truncate keeps a shorter input from reading the tail of the previous one.
        QFile file(path);
        if (!file.open(QIODevice::WriteOnly | QIODevice::Truncate))
            return 0;
        file.write(body);
    }
    try {
        nelvo::Workbook workbook = nelvo::Workbook::open(path);
        for (int s = 1; s <= workbook.sheetCount(); ++s) {
            const nelvo::Worksheet &sheet = workbook.sheet(s);
            const nelvo::CellRef last = sheet.lastUsedCell();
            // Sheets and cells count from 1; the caps of 2000 rows and 300 columns bound the time
            // a huge last-used cell could cost.
            const int rows = std::min(last.row, 2000);
            const int columns = std::min(last.column, 300);
            for (int r = 1; r <= rows; ++r)
                for (int c = 1; c <= columns; ++c)
                    (void)sheet.text(r, c);
        }
    } catch (const nelvo::SpreadsheetError &) {
    }
    // Removed on every path that reaches here, including after a SpreadsheetError.
    QFile::remove(path);
    return 0;
}
