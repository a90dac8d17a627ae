/*
 * Table-driven checks of three helpers: WithFilterExtension, which adds a dialog filter's
 * extension to a path; IsMobileNumber, which validates typed phone numbers; and CarrierClass,
 * which maps a number to an int. Each test function reads one row at a time from its _data table
 * through QFETCH and compares the helper's result with the expected column.
 */
#include "CommonHelpers.h"

#include <QtTest>

class TestHelpers : public QObject
{
    Q_OBJECT
private Q_SLOTS:
    void withFilterExtension_data()
    {
        QTest::addColumn<QString>("path");
        QTest::addColumn<QString>("filter");
        QTest::addColumn<QString>("expected");
        // The extension comes from the pattern in parentheses, so "Excel 2007 files (*.xlsx)"
        // gives .xlsx.
        QTest::newRow("xls added") << "/home/u/名单"
                                   << "Excel files (*.xls)"
                                   << "/home/u/名单.xls";
        QTest::newRow("xlsx added") << "/home/u/list"
                                    << "Excel 2007 files (*.xlsx)"
                                    << "/home/u/list.xlsx";
        // A path ending in a dot gets the extension without a second dot.
        QTest::newRow("trailing dot") << "/home/u/list."
                                      << "CSV files (*.csv)"
                                      << "/home/u/list.csv";
        // A path that already has an extension keeps it, even when the filter names another.
        QTest::newRow("own extension kept") << "/home/u/list.csv"
                                            << "Excel files (*.xls)"
                                            << "/home/u/list.csv";
        // Only the last path component counts, so a dot in a folder name is not an extension.
        QTest::newRow("folder with a dot") << "/home/u.v/list"
                                           << "Excel files (*.xls)"
                                           << "/home/u.v/list.xls";
        // A (*) filter or no filter adds nothing, and an empty path, as from a cancelled dialog,
        // stays empty.
        QTest::newRow("all files") << "/home/u/list"
                                   << "所有文件 (*)"
                                   << "/home/u/list";
        QTest::newRow("no type") << "/home/u/list"
                                 << ""
                                 << "/home/u/list";
        QTest::newRow("cancelled") << ""
                                   << "Excel files (*.xls)"
                                   << "";
    }
    void withFilterExtension()
    {
        QFETCH(QString, path);
        QFETCH(QString, filter);
        QFETCH(QString, expected);
        QCOMPARE(WithFilterExtension(path, filter), expected);
    }

    void isMobileNumber_data()
    {
        QTest::addColumn<QString>("text");
        QTest::addColumn<bool>("valid");
        // The accepted mobile forms are 11 digits starting 13, 15 or 18. The prefixes 147 and 170
        // are refused, as are 10 or 12 digits.
        QTest::newRow("138, 11 digits") << "13800138000" << true;
        // Blanks around the number are ignored, but a blank inside makes it invalid.
        QTest::newRow("blanks around") << "  13800138000 " << true;
        QTest::newRow("150") << "15012345678" << true;
        QTest::newRow("189") << "18912345678" << true;
        QTest::newRow("10 digits") << "1380013800" << false;
        QTest::newRow("12 digits") << "138001380001" << false;
        QTest::newRow("147") << "14712345678" << false;
        QTest::newRow("170") << "17012345678" << false;
        QTest::newRow("letter at the end") << "1380013800a" << false;
        QTest::newRow("blank inside") << "138 0013800" << false;
        // Numbers starting with 0 are accepted at 11 or 12 digits only.
        QTest::newRow("fixed line, 11") << "01012345678" << true;
        QTest::newRow("fixed line, 12") << "075512345678" << true;
        QTest::newRow("fixed line, 13") << "0755123456789" << false;
        QTest::newRow("fixed line, 10") << "0101234567" << false;
        QTest::newRow("signed") << "+1380013800" << false;
        QTest::newRow("empty") << "" << false;
        // Only ASCII digits count: full-width digits, a plus sign or a letter make the text
        // invalid.
        QTest::newRow("full-width digits") << "１３８００１３８０００" << false;
    }
    void isMobileNumber()
    {
        QFETCH(QString, text);
        QFETCH(bool, valid);
        QCOMPARE(IsMobileNumber(text), valid);
    }

    void carrierClass_data()
    {
        QTest::addColumn<QString>("number");
        QTest::addColumn<int>("carrier");
        // Among the listed prefixes, 131 and 133 map to 0, 189 to 2 and a number starting with 0
        // to 3. Every other case maps to 1, including text that is not digits, too short or empty.
        QTest::newRow("130") << "13012345678" << 1;
        QTest::newRow("131") << "13112345678" << 0;
        QTest::newRow("133") << "13312345678" << 0;
        QTest::newRow("134") << "13412345678" << 1;
        QTest::newRow("139") << "13912345678" << 1;
        QTest::newRow("150") << "15012345678" << 1;
        QTest::newRow("188") << "18812345678" << 1;
        QTest::newRow("189") << "18912345678" << 2;
        QTest::newRow("fixed line") << "01012345678" << 3;
        QTest::newRow("not digits") << "abc" << 1;
        QTest::newRow("short") << "1" << 1;
        QTest::newRow("empty") << "" << 1;
    }
    void carrierClass()
    {
        QFETCH(QString, number);
        QFETCH(int, carrier);
        QCOMPARE(CarrierClass(number), carrier);
    }
};

// A QCoreApplication is enough for these string-only checks.
QTEST_GUILESS_MAIN(TestHelpers)
#include "tst_helpers.moc"
