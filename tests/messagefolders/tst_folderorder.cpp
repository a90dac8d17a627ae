// The order of the folder grid as the database gives it, on SQLite and on PostgreSQL alike.
#include "DataModule.h"
#include "FolderMessages.h"
#include "FolderOrder.h"
#include "InlineValues.h"
#include "TempProgramFolder.h"

#include <QRegularExpression>
#include <QSqlQuery>
#include <QtTest>

namespace {

const QString none; // a null value: the column left empty in the database

struct OrderFixture
{
    TempProgramFolder folder;
    TdmData data{folder.database()};

    // One message per value, in this order (keys ascending), the value in the column the grid sorts by.
    QList<qint64> add(int column, const QStringList &values)
    {
        QList<qint64> ids;
        for (int i = 0; i < values.size(); ++i) {
            const QString &value = values.at(i);
            const QVariant text = value.isNull() ? QVariant(QMetaType(QMetaType::QString)) : QVariant(value);
            QString number = QStringLiteral("1390000%1").arg(i, 4, 10, QLatin1Char('0'));
            QVariant sendtext = QStringLiteral("短信");
            QVariant schetime = QStringLiteral("");
            QVariant smstype = QStringLiteral("发送");
            QVariant count = 1;
            QString committime = QStringLiteral("2026-12-10 08:00:00");
            switch (column) {
            case FolderMessages::ColType:
                smstype = text;
                break;
            case FolderMessages::ColTime:
                committime = value;
                break;
            case FolderMessages::ColSchedule:
                schetime = text;
                break;
            case FolderMessages::ColText:
                sendtext = text;
                break;
            case FolderMessages::ColCount:
                count = value.isNull() ? QVariant(QMetaType(QMetaType::Double)) : QVariant(value.toDouble());
                break;
            case FolderMessages::ColNumbers:
                number = value;
                break;
            case FolderMessages::ColName:
                if (!value.isNull())
                    data.Query(QStringLiteral("insert into customer (name, mobile) values (:n, :m)"),
                               {{QStringLiteral(":n"), value}, {QStringLiteral(":m"), number}});
                break;
            }
            QSqlQuery q = data.Query(
                QStringLiteral("insert into smssendlist (loginid, smsfolder, smstype, sendlist, listcount, "
                               "sendtext, sendtime, committime, schetime) "
                               "values ('demo', 1, :t, :s, :c, :x, :ct, :ct2, :sc)"),
                {{QStringLiteral(":t"), smstype},
                 {QStringLiteral(":s"), number},
                 {QStringLiteral(":c"), count},
                 {QStringLiteral(":x"), sendtext},
                 {QStringLiteral(":ct"), committime},
                 {QStringLiteral(":ct2"), committime},
                 {QStringLiteral(":sc"), schetime}});
            ids << q.lastInsertId().toLongLong();
        }
        return ids;
    }

    // The grid's rows in order, as positions in `ids`.
    QList<int> order(FolderMessages &messages, const QList<qint64> &ids)
    {
        messages.FetchAll();
        QList<int> positions;
        for (int row = 0; row < messages.rowCount(); ++row)
            positions << int(ids.indexOf(messages.MessageId(row)));
        return positions;
    }
};

FolderFilter wholeFolder()
{
    return {QStringLiteral("demo"), 1, QDate(2026, 1, 1), QDate(2026, 12, 31), QString()};
}

} // namespace

class TestFolderOrder : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    void eachColumnSortsInTheDatabase_data()
    {
        QTest::addColumn<int>("column");
        QTest::addColumn<QStringList>("values");
        QTest::addColumn<QList<int>>("ascending"); // positions in values; descending is the reverse
        using M = FolderMessages;
        // Chinese compares by its Unicode number (张 5F20, 李 674E, 阿 963F), after ASCII; letters
        // compare case-blind.
        QTest::newRow("text") << int(M::ColText)
                              << QStringList{QStringLiteral("李四"), QStringLiteral("张三"),
                                             QStringLiteral("abc"), QStringLiteral("ABD"),
                                             QStringLiteral("阿")}
                              << QList<int>{2, 3, 1, 0, 4};
        QTest::newRow("numbers as text")
            << int(M::ColNumbers)
            << QStringList{QStringLiteral("13800138000"), QStringLiteral("013800138000"),
                           QStringLiteral("138"), QStringLiteral("0138")}
            << QList<int>{3, 1, 2, 0};
        QTest::newRow("count as a number")
            << int(M::ColCount)
            << QStringList{QStringLiteral("10"), QStringLiteral("2"), QStringLiteral("100"), none}
            << QList<int>{1, 0, 2, 3};
        // Both stored forms of a schedule compare as times; an empty one is no schedule.
        QTest::newRow("schedule") << int(M::ColSchedule)
                                  << QStringList{QStringLiteral("20261220083500"),
                                                 QStringLiteral("2026-12-21 09:40:00"), QStringLiteral(""),
                                                 none, QStringLiteral("2026-12-19 10:00:00")}
                                  << QList<int>{4, 0, 1, 2, 3};
        QTest::newRow("contact name")
            << int(M::ColName)
            << QStringList{none, QStringLiteral("王五"), QStringLiteral("Bob"), QStringLiteral("alice")}
            << QList<int>{3, 2, 1, 0};
        QTest::newRow("type") << int(M::ColType)
                              << QStringList{QStringLiteral("接收"), QStringLiteral("发送")}
                              << QList<int>{1, 0};
        QTest::newRow("time") << int(M::ColTime)
                              << QStringList{QStringLiteral("2026-12-10 08:00:00"),
                                             QStringLiteral("2026-12-09 23:59:59"),
                                             QStringLiteral("2026-12-11 00:00:00")}
                              << QList<int>{1, 0, 2};
        // Equal values keep the order of their keys, reversed with the rest.
        QTest::newRow("ties") << int(M::ColText)
                              << QStringList{QStringLiteral("b"), QStringLiteral("a"), QStringLiteral("B")}
                              << QList<int>{1, 0, 2};
    }

    void eachColumnSortsInTheDatabase()
    {
        QFETCH(int, column);
        QFETCH(QStringList, values);
        QFETCH(QList<int>, ascending);
        OrderFixture f;
        const QList<qint64> ids = f.add(column, values);
        FolderMessages messages(f.data);
        messages.Run(wholeFolder());
        messages.sort(column, Qt::AscendingOrder);
        QCOMPARE(f.order(messages, ids), ascending);
        messages.sort(column, Qt::DescendingOrder);
        QList<int> descending(ascending.crbegin(), ascending.crend());
        QCOMPARE(f.order(messages, ids), descending);
    }

    // A contact's name is in another table, so its order comes in two streams (the messages of named
    // contacts, name by name, and the rest by key): together they list what one sorted query lists, a
    // number two contacts share once per contact included.
    void nameOrderStreamsAsOneSortedQuery()
    {
        OrderFixture f;
        const QList<std::pair<QString, QString>> contacts = {
            {QStringLiteral("王五"), QStringLiteral("13900000001")},
            {QStringLiteral("alice"), QStringLiteral("13900000002")},
            {QStringLiteral("Alice"), QStringLiteral("13900000003")}, // the same name, another contact
            {QStringLiteral(""), QStringLiteral("13900000004")},
            {none, QStringLiteral("13900000005")},                    // a contact without a name
            {QStringLiteral("赵六"), QStringLiteral("13900000005")},  // shares that number
            {QStringLiteral("钱七"), QStringLiteral("13900000009")}}; // no message of this folder
        for (const auto &[name, mobile] : contacts)
            f.data.Query(QStringLiteral("insert into customer (name, mobile) values (:n, :m)"),
                         {{QStringLiteral(":n"),
                           name.isNull() ? QVariant(QMetaType(QMetaType::QString)) : QVariant(name)},
                          {QStringLiteral(":m"), mobile}});
        // Numbers 1 to 7 in turn: 6 and 7 have no contact.
        for (int i = 0; i < 14; ++i)
            f.data.Query(QStringLiteral("insert into smssendlist (loginid, smsfolder, sendlist, sendtext, "
                                        "sendtime, committime) values ('demo', 1, :s, '短信', "
                                        "'2026-12-10 08:00:00', '2026-12-10 08:00:00')"),
                         {{QStringLiteral(":s"), QStringLiteral("1390000000%1").arg(1 + (i * 3) % 7)}});
        for (const Qt::SortOrder order : {Qt::AscendingOrder, Qt::DescendingOrder}) {
            QSqlQuery reference = f.data.ExecuteText(
                QStringLiteral("select a.编号, coalesce(b.编号, 0) from smssendlist a LEFT JOIN customer b "
                               "ON a.sendlist = b.mobile order by ") +
                folder_order::OrderBy(FolderMessages::ColName, order));
            QList<std::pair<qint64, QString>> expected;
            while (reference.next()) {
                QSqlQuery name =
                    f.data.ExecuteText(QStringLiteral("select name from customer where 编号 = %1")
                                           .arg(reference.value(1).toLongLong()));
                expected.append(
                    {reference.value(0).toLongLong(), name.next() ? name.value(0).toString() : QString()});
            }
            QCOMPARE(expected.size(), 16);

            FolderMessages messages(f.data);
            messages.sort(FolderMessages::ColName, order);
            messages.Run(wholeFolder());
            messages.FetchAll();
            QList<std::pair<qint64, QString>> shown;
            for (int row = 0; row < messages.rowCount(); ++row)
                shown.append({messages.MessageId(row), messages.Row(row).name});
            QCOMPARE(shown, expected);
        }
    }

    // On a server the filter's values are written into the statement (a prepared one would not stream):
    // a text with quotes finds what it says and nothing more.
    void filterTextIsTakenAsText()
    {
        OrderFixture f;
        const QList<qint64> ids =
            f.add(FolderMessages::ColText, {QStringLiteral("it's 8 o'clock"), QStringLiteral("its 8 oclock"),
                                            QStringLiteral("x' or '1'='1")});
        FolderMessages messages(f.data);
        FolderFilter filter = wholeFolder();
        for (const auto &[content, expected] :
             {std::pair{QStringLiteral("it's"), QList<int>{0}},
              std::pair{QStringLiteral("' or '"), QList<int>{2}},
              std::pair{QStringLiteral("'; drop table smssendlist; --"), QList<int>{}}}) {
            filter.content = content;
            messages.Run(filter);
            QCOMPARE(f.order(messages, ids), expected);
        }
        QCOMPARE(f.data.ExecuteText(QStringLiteral("select count(*) from smssendlist")).next(), true);
    }

    // Every order comes from an index that delivers the rows sorted, so a million messages show their
    // first screen without being sorted first; the name's only sorts the messages of one name by key. A
    // key written differently in the statement than in the index would quietly sort again.
    void theSortedColumnsAreReadFromAnIndex_data()
    {
        QTest::addColumn<int>("column");
        for (int column = 0; column < FolderMessages::ColumnCount; ++column)
            QTest::newRow(qPrintable(QString::number(column))) << column;
    }

    void theSortedColumnsAreReadFromAnIndex()
    {
        QFETCH(int, column);
        OrderFixture f;
        const bool server = f.data.IsServer();
        if (server)
            f.data.ExecuteText(QStringLiteral("SET enable_sort = off"));
        // A sort node of its own (not the sort of one name's messages); SQLite's temporary tree for all.
        static const QRegularExpression wholeSort(
            QStringLiteral("^\\s*(->\\s*)?Sort\\s+\\(cost|TEMP B-TREE FOR ORDER BY"));
        for (const Qt::SortOrder order : {Qt::AscendingOrder, Qt::DescendingOrder}) {
            for (QString statement : FolderMessages::Statements(column, order)) {
                // EXPLAIN takes no parameters on PostgreSQL: the values go in as text, as the grid's do
                // there.
                statement =
                    InlineValues(f.data.conData(), statement,
                                 {{QStringLiteral("pid"), QStringLiteral("demo")},
                                  {QStringLiteral("pFolderID"), 1},
                                  {QStringLiteral("pStartTime"), QStringLiteral("2026-01-01 00:00:00")},
                                  {QStringLiteral("pEndtime"), QStringLiteral("2026-12-31 23:59:59")},
                                  {QStringLiteral("psendtext"), QStringLiteral("%%")}});
                QSqlQuery plan = f.data.ExecuteText(
                    (server ? QStringLiteral("explain ") : QStringLiteral("explain query plan ")) +
                    statement);
                QStringList lines;
                while (plan.next())
                    lines << plan.value(server ? 0 : 3).toString();
                const QString text = lines.join(QLatin1Char('\n'));
                for (const QString &line : std::as_const(lines))
                    QVERIFY2(!wholeSort.match(line).hasMatch(), qPrintable(text));
            }
        }
    }
};

QTEST_GUILESS_MAIN(TestFolderOrder)
#include "tst_folderorder.moc"
