/*
 * Writes workbooks through nelvo::Workbook as .xls, .xlsx and .csv, then reads each file back with
 * Workbook::open and, for .xls and .xlsx, with the independent reader. That reader's JSON lists
 * each sheet's name, rows, column C formats and column widths. initTestCase opens a SQLite file in
 * the temporary folder as the default connection. fillContacts refills its contacts table, and
 * exportContacts turns a query on it into a one-sheet workbook whose column C has text format "@".
 * Both rowOf overloads trim trailing empty cells, so a row compares the same whichever reader pads
 * it.
 */
#include "IndependentReader.h"
#include "SpreadsheetError.h"
#include "Workbook.h"

#include <QFile>
#include <QJsonArray>
#include <QSqlDatabase>
#include <QSqlError>
#include <QSqlQuery>
#include <QTemporaryDir>
#include <QTest>

using nelvo::Workbook;

namespace {

// Row numbers are 1-based like the sheet's. A row beyond the array comes back empty, because
// QJsonArray::at gives an undefined value there, and values that are not strings read as empty
// text.
QStringList rowOf(const QJsonObject &sheet, int row)
{
    QStringList cells;
    for (const QJsonValue &v : sheet.value(QStringLiteral("rows")).toArray().at(row - 1).toArray())
        cells << v.toString();
    while (!cells.isEmpty() && cells.last().isEmpty())
        cells.removeLast();
    return cells;
}

// Reads every column up to the last used one, so a blank in the middle stays: row 2 of the
// contacts export keeps its empty amount between mobile and note.
QStringList rowOf(const nelvo::Worksheet &sheet, int row)
{
    QStringList cells;
    for (int c = 1; c <= sheet.lastUsedCell().column; ++c)
        cells << sheet.text(row, c);
    while (!cells.isEmpty() && cells.last().isEmpty())
        cells.removeLast();
    return cells;
}

} // namespace

// Files we write open in other programs' readers with the same cells, sheet names and the text format
// of column C; and in ours.
class WorkbookWriting : public QObject
{
    Q_OBJECT

    QTemporaryDir m_dir;

    // Tests that read with the independent reader call this first; when no Python is found, the
    // test is marked skipped.
    void requirePython()
    {
        if (independentPython().isEmpty())
            QSKIP("python3 is not installed");
    }

    // The shape of an address book export: a text column C holding numbers with leading zeros.
    void fillContacts(int count)
    {
        // Each call empties the table first, so a test sees exactly the records it asks for and
        // nothing left over from earlier tests or data rows.
        QSqlQuery q;
        QVERIFY(q.exec(QStringLiteral("DELETE FROM contacts")));
        // All inserts share one transaction. The long-result test inserts 131,080 records, and
        // SQLite would otherwise commit each one on its own.
        QSqlDatabase::database().transaction();
        QVERIFY(q.prepare(QStringLiteral("INSERT INTO contacts VALUES (?, ?, ?, ?, ?)")));
        for (int i = 0; i < count; ++i) {
            q.addBindValue(QStringLiteral("联系人%1").arg(i + 1));
            // Ages cycle through 20 to 69.
            q.addBindValue(20 + i % 50);
            // Odd records get a leading zero: record 2 (i = 1) holds 013800138001. Even records
            // are plain digits.
            q.addBindValue(i % 2 ? QStringLiteral("0%1").arg(13800138000LL + i)
                                 : QString::number(13800138000LL + i));
            // Every third record (i = 0, 3, 6, ...) has a NULL amount, read back as an empty cell.
            // The others hold i × 1.25, which gives 1.25 and 2.5 for i = 1 and 2.
            q.addBindValue(i % 3 ? QVariant(i * 1.25) : QVariant());
            // The comma and double quotes must come back as one cell, .csv included.
            q.addBindValue(QStringLiteral("备注, \"%1\"").arg(i));
            QVERIFY2(q.exec(), qPrintable(q.lastError().text()));
        }
        QSqlDatabase::database().commit();
    }

    Workbook exportContacts(const QString &where = QString())
    {
        QSqlQuery query;
        // The caller's text follows "FROM contacts " directly, so it must be a whole clause such
        // as "where 1=2". The column aliases become the title row.
        if (!query.exec(
                QStringLiteral("SELECT name AS 姓名, age AS 年龄, mobile AS 手机号码, amount AS 金额, "
                               "note AS 备注 FROM contacts ") +
                where))
            qFatal("%s", qPrintable(query.lastError().text()));
        Workbook workbook;
        // Column C gets text format "@" before the result is placed from A1. The title row takes
        // row 1 and the records follow.
        workbook.sheet(1).setColumnFormat(QStringLiteral("C:C"), QStringLiteral("@"));
        workbook.sheet(1).placeQueryResult(query, QStringLiteral("A1"));
        return workbook;
    }

private Q_SLOTS:
    void initTestCase()
    {
        QVERIFY(m_dir.isValid());
        // Added without a connection name, this becomes the default connection that the helpers'
        // plain QSqlQuery objects use.
        QSqlDatabase db = QSqlDatabase::addDatabase(QStringLiteral("QSQLITE"));
        db.setDatabaseName(m_dir.filePath(QStringLiteral("data.db")));
        QVERIFY(db.open());
        QSqlQuery q;
        QVERIFY(
            q.exec(QStringLiteral("CREATE TABLE contacts (name TEXT, age INTEGER, mobile TEXT, amount REAL, "
                                  "note TEXT)")));
    }

    void queryResultReadBack_data()
    {
        QTest::addColumn<QString>("suffix");
        QTest::newRow("xls") << QStringLiteral("xls");
        QTest::newRow("xlsx") << QStringLiteral("xlsx");
        QTest::newRow("csv") << QStringLiteral("csv");
    }

    void queryResultReadBack()
    {
        QFETCH(QString, suffix);
        fillContacts(3);
        const QString path = m_dir.filePath(QStringLiteral("contacts.") + suffix);
        exportContacts().saveAs(path);

        // A title row and three records. Record 1 has no amount, and only record 2's mobile has a
        // leading zero, which column C's text format has to keep.
        const QList<QStringList> expected{
            {"姓名", "年龄", "手机号码", "金额", "备注"},
            {"联系人1", "20", "13800138000", "", "备注, \"0\""},
            {"联系人2", "21", "013800138001", "1.25", "备注, \"1\""},
            {"联系人3", "22", "13800138002", "2.5", "备注, \"2\""},
        };
        Workbook mine = Workbook::open(path);
        for (int r = 1; r <= expected.size(); ++r)
            QCOMPARE(rowOf(mine.sheet(1), r), expected[r - 1]);
        // The title plus three records gives a last used row of 4.
        QCOMPARE(mine.sheet(1).lastUsedCell().row, 4);
        // The checks below concern sheet names, cell formats and widths, which .csv does not hold.
        if (suffix == QLatin1String("csv"))
            return;

        requirePython();
        const QJsonObject theirs = readWithIndependentReader(path);
        const QJsonArray sheets = theirs.value(QStringLiteral("sheets")).toArray();
        QCOMPARE(sheets.size(), 1);
        const QJsonObject sheet = sheets.at(0).toObject();
        QCOMPARE(sheet.value(QStringLiteral("name")).toString(), QStringLiteral("sheet1"));
        for (int r = 1; r <= expected.size(); ++r)
            QCOMPARE(rowOf(sheet, r), expected[r - 1]);
        QCOMPARE(sheet.value(QStringLiteral("columnCFormat")).toString(), QStringLiteral("@"));
        QCOMPARE(sheet.value(QStringLiteral("columnCCellFormats")).toArray(),
                 QJsonArray{QStringLiteral("@")});
        // Fitted: the note column is wider than the age column.
        const QJsonObject widths = sheet.value(QStringLiteral("widths")).toObject();
        // The reader keys .xls widths by zero-based column index and .xlsx widths by letter, so B
        // is "1" or "B" and E is "4" or "E".
        const QString age = suffix == QLatin1String("xls") ? QStringLiteral("1") : QStringLiteral("B");
        const QString note = suffix == QLatin1String("xls") ? QStringLiteral("4") : QStringLiteral("E");
        QVERIFY(widths.value(note).toDouble() > widths.value(age).toDouble());
    }

    void templateHoldsTitlesOnly()
    {
        requirePython();
        fillContacts(3);
        const QString path = m_dir.filePath(QStringLiteral("template.xls"));
        // A WHERE that matches nothing leaves only the aliases, so the file holds a single title
        // row.
        exportContacts(QStringLiteral("where 1=2")).saveAs(path);
        const QJsonObject sheet =
            readWithIndependentReader(path).value(QStringLiteral("sheets")).toArray().at(0).toObject();
        QCOMPARE(sheet.value(QStringLiteral("rows")).toArray().size(), 1);
        QCOMPARE(rowOf(sheet, 1), (QStringList{"姓名", "年龄", "手机号码", "金额", "备注"}));
    }

    // One .xls sheet holds 65,536 rows: the title and 65,535 records; the rest goes on in sheet2, ...
    void longResultContinuesOnFurtherSheets()
    {
        requirePython();
        // 131,080 records: 65,535 fill sheet1, 65,535 fill sheet2 and 10 are left for sheet3. With
        // each sheet's title row, that gives the row counts 65,536, 65,536 and 11.
        const int records = 65535 * 2 + 10;
        fillContacts(records);
        const QString path = m_dir.filePath(QStringLiteral("long.xls"));
        Workbook workbook = exportContacts();
        workbook.saveAs(path);

        const QJsonArray sheets = readWithIndependentReader(path).value(QStringLiteral("sheets")).toArray();
        QCOMPARE(sheets.size(), 3);
        const QStringList titles{"姓名", "年龄", "手机号码", "金额", "备注"};
        const int rows[] = {65536, 65536, 11};
        for (int s = 0; s < 3; ++s) {
            const QJsonObject sheet = sheets.at(s).toObject();
            QCOMPARE(sheet.value(QStringLiteral("name")).toString(), QStringLiteral("sheet%1").arg(s + 1));
            QCOMPARE(sheet.value(QStringLiteral("rows")).toArray().size(), rows[s]);
            QCOMPARE(rowOf(sheet, 1), titles);
            QCOMPARE(sheet.value(QStringLiteral("columnCFormat")).toString(), QStringLiteral("@"));
            // The first record of each sheet follows on from the last record of the one before.
            QCOMPARE(rowOf(sheet, 2).first(), QStringLiteral("联系人%1").arg(s * 65535 + 1));
        }

        Workbook mine = Workbook::open(path);
        QCOMPARE(mine.sheetNames(), (QStringList{"sheet1", "sheet2", "sheet3"}));
        // Row 11 of sheet3 is its tenth record and the last of all: 联系人131080.
        QCOMPARE(mine.sheet(3).text(11, 1), QStringLiteral("联系人%1").arg(records));
        // The last row of sheet2 is record 131,070, that is i = 131,069. That i is odd, so the
        // mobile carries a leading zero.
        QCOMPARE(mine.sheet(2).text(65536, 3), QStringLiteral("0%1").arg(13800138000LL + 2 * 65535 - 1));
    }

    // Long and many strings cross the 8 KB record size of the shared string table.
    void cellsWrittenOneByOne_data()
    {
        QTest::addColumn<QString>("suffix");
        QTest::newRow("xls") << QStringLiteral("xls");
        QTest::newRow("xlsx") << QStringLiteral("xlsx");
    }

    void cellsWrittenOneByOne()
    {
        QFETCH(QString, suffix);
        requirePython();
        Workbook workbook;
        workbook.addSheet(QStringLiteral("第二页"));
        nelvo::Worksheet &sheet = workbook.sheet(2);
        // 20,001 and 30,001 characters, each ending in a different character, so a cut or a
        // misjoined split shows in the tail.
        const QString longChinese = QString(20000, QChar(0x77ED)) + QStringLiteral("尾");
        const QString longLatin = QString(30000, QLatin1Char('x')) + QStringLiteral("é");
        sheet.setText(1, 1, longChinese);
        sheet.setText(1, 2, longLatin);
        // 2,999 more strings whose tails vary from 0 to 16 characters.
        for (int r = 2; r <= 3000; ++r)
            sheet.setText(r, 1, QStringLiteral("行%1 ").arg(r) + QString(r % 17, QChar(0x4E2D)));
        sheet.setValue(2, 3, QDate(2023, 5, 6));
        sheet.setValue(3, 3, QDateTime(QDate(2021, 12, 31), QTime(23, 59, 58)));
        sheet.setValue(4, 3, true);
        sheet.setValue(5, 3, 13800138000LL);
        // This value is beyond the range a double holds exactly, and the expected text keeps all
        // 18 digits.
        sheet.setValue(6, 3, 123456789012345678LL);
        sheet.setValue(7, 3, -0.000123);
        // Markup characters stay text; a control character XML cannot carry is left out, not the file.
        sheet.setText(8, 3, QStringLiteral("a<b>&\"c\"") + QChar(0x01));
        const QString path = m_dir.filePath(QStringLiteral("cells.") + suffix);
        workbook.saveAs(path);

        const QJsonArray sheets = readWithIndependentReader(path).value(QStringLiteral("sheets")).toArray();
        QCOMPARE(sheets.size(), 2);
        const QJsonObject theirs = sheets.at(1).toObject();
        QCOMPARE(theirs.value(QStringLiteral("name")).toString(), QStringLiteral("第二页"));
        QCOMPARE(rowOf(theirs, 1), (QStringList{longChinese, longLatin}));
        for (int r = 2; r <= 3000; ++r)
            QCOMPARE(rowOf(theirs, r).first(),
                     QStringLiteral("行%1 ").arg(r) + QString(r % 17, QChar(0x4E2D)));
        // The texts both readers give for rows 2 to 8 of column C: ISO dates, TRUE for the bool,
        // and the markup text without its control character.
        const QStringList column3{"2023-05-06",         "2021-12-31 23:59:58", "TRUE",      "13800138000",
                                  "123456789012345678", "-0.000123",           "a<b>&\"c\""};
        Workbook mine = Workbook::open(path);
        for (int r = 2; r <= 8; ++r) {
            if (suffix == QLatin1String("xls") && r == 8)
                break; // the markup row concerns the XML of .xlsx
            QCOMPARE(rowOf(theirs, r).value(2), column3[r - 2]);
            QCOMPARE(mine.sheet(2).text(r, 3), column3[r - 2]);
        }
        QCOMPARE(mine.sheet(2).text(1, 1), longChinese);
    }

    void failedSaveKeepsTheOldFile()
    {
        const QString path = m_dir.filePath(QStringLiteral("keep.xls"));
        Workbook first;
        first.sheet(1).setText(1, 1, QStringLiteral("old"));
        first.saveAs(path);
        Workbook wide;
        // Column 300 lies past the 256 columns an .xls sheet holds, so this save must throw, and
        // its message must name the file.
        wide.sheet(1).setText(1, 300, QStringLiteral("beyond column IV"));
        try {
            wide.saveAs(path);
            QFAIL("a sheet of 300 columns went into .xls");
        } catch (const nelvo::SpreadsheetError &e) {
            QVERIFY2(e.text().contains(QStringLiteral("keep.xls")), qPrintable(e.text()));
        }
        // After the failed save, the file from the first save still opens with its old cell.
        QCOMPARE(Workbook::open(path).sheet(1).text(1, 1), QStringLiteral("old"));
        // A path inside a folder that does not exist throws too.
        QVERIFY_THROWS_EXCEPTION(nelvo::SpreadsheetError,
                                 first.saveAs(m_dir.filePath(QStringLiteral("missing/folder.xlsx"))));
    }
};

// The test uses no widgets, so no QApplication is built.
QTEST_GUILESS_MAIN(WorkbookWriting)
#include "tst_WorkbookWriting.moc"
