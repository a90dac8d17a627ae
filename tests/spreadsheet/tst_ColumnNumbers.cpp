#include "ColumnNumbers.h"
#include "Workbook.h"
#include "Worksheet.h"

#include <QtTest>

Q_DECLARE_METATYPE(TitleRow)

// One reader of a column of numbers serves the compose window (the wizard says whether row 1 is a title)
// and nelvosend (row 1 is a title unless it is a number).
class ColumnNumbersTest : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    void readsOneColumn_data()
    {
        QTest::addColumn<QString>("first");
        QTest::addColumn<TitleRow>("title");
        QTest::addColumn<QStringList>("numbers");
        QTest::addColumn<QStringList>("rejected");
        const QString n1 = QStringLiteral("13900000001"), n2 = QStringLiteral("13900000002");
        const QString title = QStringLiteral("手机号码");
        QTest::newRow("title row skipped")
            << title << TitleRow::Present << QStringList{n2} << QStringList{QStringLiteral("abc")};
        QTest::newRow("no title: row 1 rejected")
            << title << TitleRow::Absent << QStringList{n2} << QStringList{title, QStringLiteral("abc")};
        QTest::newRow("no title: row 1 read")
            << n1 << TitleRow::Absent << QStringList{n1, n2} << QStringList{QStringLiteral("abc")};
        QTest::newRow("title unless a number: title")
            << title << TitleRow::WhenNotNumber << QStringList{n2} << QStringList{QStringLiteral("abc")};
        QTest::newRow("title unless a number: number")
            << n1 << TitleRow::WhenNotNumber << QStringList{n1, n2} << QStringList{QStringLiteral("abc")};
    }

    void readsOneColumn()
    {
        QFETCH(QString, first);
        QFETCH(TitleRow, title);
        QFETCH(QStringList, numbers);
        QFETCH(QStringList, rejected);
        nelvo::Workbook book;
        nelvo::Worksheet &sheet = book.sheet(1);
        sheet.setText(1, 2, first);
        sheet.setText(2, 2, QStringLiteral(" 13900000002 "));
        sheet.setText(3, 2, QStringLiteral("abc"));
        // Another column and an empty cell of this one say nothing.
        sheet.setText(4, 1, QStringLiteral("xyz"));
        const ColumnNumbers read = ReadColumnNumbers(sheet, 2, title);
        QCOMPARE(read.numbers, numbers);
        QCOMPARE(read.rejected, rejected);
    }
};

QTEST_GUILESS_MAIN(ColumnNumbersTest)
#include "tst_ColumnNumbers.moc"
