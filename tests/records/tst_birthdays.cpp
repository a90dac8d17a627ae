#include "AddressBook.h"

#include <QtTest>

// Birthdays as people and spreadsheets write them: what reads as a day, and what does not.
class Birthdays : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    void parseDate_data()
    {
        QTest::addColumn<QString>("text");
        QTest::addColumn<QDate>("date");
        const QDate may1(1990, 5, 1);
        QTest::newRow("stored form") << "1990-05-01 00:00:00" << may1;
        QTest::newRow("spreadsheet date") << "1990-05-01" << may1;
        QTest::newRow("short month and day") << "1990-5-1" << may1;
        QTest::newRow("slashes") << "1990/5/1" << may1;
        QTest::newRow("dots") << "1990.05.01" << may1;
        QTest::newRow("digits only") << "19900501" << may1;
        QTest::newRow("Chinese") << "1990年5月1日" << may1;
        QTest::newRow("blanks around") << "  1990-05-01  " << may1;
        QTest::newRow("with minutes") << "1990/5/1 8:30" << may1;
        QTest::newRow("ISO T") << "1990-05-01T00:00:00" << may1;
        QTest::newRow("no such day") << "1990-02-30" << QDate();
        QTest::newRow("month 13") << "1990-13-01" << QDate();
        QTest::newRow("mixed separators") << "1990-05/01" << QDate();
        QTest::newRow("words") << "不是日期" << QDate();
        QTest::newRow("trailing text") << "1990-05-01abc" << QDate();
        QTest::newRow("bad time") << "1990-05-01 25:00" << QDate();
        QTest::newRow("empty") << "" << QDate();
        QTest::newRow("a number") << "32874" << QDate();
        QTest::newRow("full-width digits") << "１９９０-05-01" << QDate();
    }

    void parseDate()
    {
        QFETCH(QString, text);
        QFETCH(QDate, date);
        QCOMPARE(AddressBook::ParseDate(text), date);
    }

    void storedFormMatchesTheDatabaseRule()
    {
        const QDate day(1987, 11, 9);
        QCOMPARE(AddressBook::BirthdayValue(day).toString(), DbDateTime(QDateTime(day, QTime(0, 0))));
        QVERIFY(AddressBook::BirthdayValue(QDate()).isNull());
    }
};

QTEST_MAIN(Birthdays)
#include "tst_birthdays.moc"
