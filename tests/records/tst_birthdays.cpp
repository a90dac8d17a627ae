/*
 * Tests AddressBook's birthday handling: ParseDate turns typed or spreadsheet text into a QDate,
 * BirthdayValue gives the form written to the database, and BirthdayMobiles lists contacts born on
 * a given day. The parseDate rows feed parseDate through QFETCH. The lookup test builds a
 * temporary database, inserts customers with plain SQL, then asks for several days.
 */
#include "AddressBook.h"
#include "TempProgramFolder.h"

#include <QtTest>

// Birthdays as people and spreadsheets write them, and the contacts born on a day.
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
        // Text that cannot be read gives a null QDate; an impossible day such as February 30 is
        // rejected, not rolled over into March.
        QTest::newRow("no such day") << "1990-02-30" << QDate();
        QTest::newRow("month 13") << "1990-13-01" << QDate();
        QTest::newRow("mixed separators") << "1990-05/01" << QDate();
        QTest::newRow("words") << "不是日期" << QDate();
        QTest::newRow("trailing text") << "1990-05-01abc" << QDate();
        QTest::newRow("bad time") << "1990-05-01 25:00" << QDate();
        QTest::newRow("empty") << "" << QDate();
        // A bare run of digits that is not eight long is rejected rather than read as a date.
        QTest::newRow("a number") << "32874" << QDate();
        // Full-width digits are rejected, although the Chinese year, month and day markers are
        // accepted.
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
        // The stored form must equal the database's own text for midnight of that day, so both can
        // be compared as strings.
        QCOMPARE(AddressBook::BirthdayValue(day).toString(), DbDateTime(QDateTime(day, QTime(0, 0))));
        // An invalid date gives a null value, leaving the column NULL.
        QVERIFY(AddressBook::BirthdayValue(QDate()).isNull());
    }

    // The compose window's reminder: the day and month match, whatever the year and the time stored.
    void mobilesBornOnADay()
    {
        TempProgramFolder folder;
        TdmData data(folder.database());
        AddressBook book(data);
        // The contacts cover the same day in another year and hour, the next day, month and day
        // swapped, and a NULL birthday.
        const QList<std::pair<QString, QVariant>> contacts{
            {QStringLiteral("13900000001"), QStringLiteral("1990-05-01 00:00:00")},
            {QStringLiteral("13900000002"), QStringLiteral("1975-05-01 08:30:00")},
            {QStringLiteral("13900000003"), QStringLiteral("1990-05-02 00:00:00")},
            {QStringLiteral("13900000004"), QStringLiteral("1990-01-05 00:00:00")},
            {QStringLiteral("13900000005"), QVariant(QMetaType(QMetaType::QString))}};
        for (const auto &[mobile, birthday] : contacts)
            data.Query(QStringLiteral("insert into customer(customergroupid, name, mobile, birthday) "
                                      "values('(1)', 'x', :m, :b)"),
                       {{QStringLiteral(":m"), mobile}, {QStringLiteral(":b"), birthday}});
        // QStringList comparison is order-sensitive, so 0001 must come before 0002.
        QCOMPARE(book.BirthdayMobiles(QDate(2026, 5, 1)),
                 QStringList({QStringLiteral("13900000001"), QStringLiteral("13900000002")}));
        // Only January 5 matches here, which shows month and day are not swapped.
        QCOMPARE(book.BirthdayMobiles(QDate(2026, 1, 5)), QStringList{QStringLiteral("13900000004")});
        QVERIFY(book.BirthdayMobiles(QDate(2026, 5, 3)).isEmpty());
    }
};

QTEST_MAIN(Birthdays)
#include "tst_birthdays.moc"
