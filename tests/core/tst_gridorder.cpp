/*
 * Checks the cell ordering and sorting proxy behind a grid, and where a remembered window frame
 * lands on the current screen rectangles. cellsCompare runs CompareCells over pairs from its data
 * table, each listed with the smaller value first. gridSortsByTheClickedColumn fills a
 * QStandardItemModel and wraps it in GridSortModel. It reads columns back through the column
 * helper after each sort call, then reloads the source to check where the new rows are placed.
 * rememberedFrameFitsTheScreens gives FitOnScreens a wanted frame and a list of screen rectangles
 * and compares the result.
 */
#include "GridOrder.h"
#include "ScreenFit.h"

#include <QStandardItemModel>
#include <QtTest>

// The order of a grid's rows after a click on a column title, and where a remembered window goes on the
// screens there are now.
class TestGridOrder : public QObject
{
    Q_OBJECT

    static QStringList column(const QAbstractItemModel &model, int col)
    {
        // Reads each row's display data as text, so a null cell comes back as an empty string and
        // matches QString() in the expected lists.
        QStringList out;
        for (int row = 0; row < model.rowCount(); ++row)
            out.append(model.index(row, col).data().toString());
        return out;
    }

private Q_SLOTS:
    void cellsCompare_data()
    {
        QTest::addColumn<QVariant>("first");
        QTest::addColumn<QVariant>("second");
        // Each row lists first the value that must sort first. The rows run from numbers held as
        // text, through real numbers, dates and Chinese and Latin text, to empty and null cells.
        QTest::newRow("phone numbers as text, leading zero first")
            << QVariant(QStringLiteral("0755123")) << QVariant(QStringLiteral("13800138000"));
        // Text of digits compares character by character, so '1' before '9' puts 10086 ahead of
        // 95. The next row's held numbers compare by value instead, 9 before 10.
        QTest::newRow("digits as text, not as amounts")
            << QVariant(QStringLiteral("10086")) << QVariant(QStringLiteral("95"));
        QTest::newRow("numbers the model holds as numbers") << QVariant(9) << QVariant(qlonglong(10));
        QTest::newRow("amounts") << QVariant(12.5) << QVariant(300.0);
        // As text, "2026-9-5" would follow "2026-10-01" because '9' > '1'. Read as dates,
        // September 5 comes first, so unpadded months and days must still parse.
        QTest::newRow("dates as dates, not as text") << QVariant(QStringLiteral("2026-9-5 08:00:00"))
                                                     << QVariant(QStringLiteral("2026-10-01 07:00:00"));
        QTest::newRow("database times") << QVariant(QStringLiteral("2026-12-12 09:05:00"))
                                        << QVariant(QStringLiteral("2026-12-12 10:00:00"));
        // A date with no time must still sort before the next day at midnight, with padded and
        // unpadded forms mixed.
        QTest::newRow("date without time before the next day")
            << QVariant(QStringLiteral("2026-3-1")) << QVariant(QStringLiteral("2026-03-02 00:00:00"));
        QTest::newRow("Chinese by pinyin: li before zhang")
            << QVariant(QStringLiteral("李四")) << QVariant(QStringLiteral("张三"));
        QTest::newRow("Chinese by pinyin: wang before zhang")
            << QVariant(QStringLiteral("王五")) << QVariant(QStringLiteral("张三"));
        QTest::newRow("letters without regard to case")
            << QVariant(QStringLiteral("abc")) << QVariant(QStringLiteral("ABD"));
        // Empty, blank-only and null cells all sort after any value, including 0 and a Chinese
        // name.
        QTest::newRow("empty text last") << QVariant(QStringLiteral("张三")) << QVariant(QString());
        QTest::newRow("blank text last") << QVariant(QStringLiteral("0")) << QVariant(QStringLiteral("  "));
        QTest::newRow("null last") << QVariant(0) << QVariant();
    }
    void cellsCompare()
    {
        QFETCH(QVariant, first);
        QFETCH(QVariant, second);
        // Checking both argument orders and self-comparison makes each row test that the order is
        // antisymmetric and gives zero for equal cells, not just one sign.
        QVERIFY(nelvo::CompareCells(first, second) < 0);
        QVERIFY(nelvo::CompareCells(second, first) > 0);
        QCOMPARE(nelvo::CompareCells(first, first), 0);
    }

    void gridSortsByTheClickedColumn()
    {
        QStandardItemModel source;
        const QStringList names{QStringLiteral("张三"), QString(), QStringLiteral("李四"),
                                QStringLiteral("阿明")};
        const QStringList times{QStringLiteral("2026-10-01 07:00:00"), QStringLiteral("2026-9-5 08:00:00"),
                                QString(), QStringLiteral("2025-12-31 23:59:59")};
        for (int i = 0; i < names.size(); ++i)
            source.appendRow({new QStandardItem(names[i]), new QStandardItem(times[i])});
        nelvo::GridSortModel sorted;
        sorted.setSourceModel(&source);

        // Before any sort call the proxy shows the source order.
        QCOMPARE(column(sorted, 0), names);
        // Sorted by pinyin the names run a, li, zhang, with the empty name last.
        sorted.sort(0, Qt::AscendingOrder);
        QCOMPARE(column(sorted, 0), (QStringList{QStringLiteral("阿明"), QStringLiteral("李四"),
                                                 QStringLiteral("张三"), QString()}));
        // sourceRow maps a sorted row to its source row: 阿明 was source row 3. rowOf maps the other
        // way: 张三, source row 0, now sits at sorted row 2.
        QCOMPARE(sorted.sourceRow(0), 3);
        QCOMPARE(sorted.rowOf(0), 2);
        sorted.sort(1, Qt::AscendingOrder);
        // Ascending by date gives 2025-12-31, 2026-9-5, 2026-10-01, then the empty cell.
        QCOMPARE(column(sorted, 1), (QStringList{times[3], times[1], times[0], QString()}));
        sorted.sort(1, Qt::DescendingOrder);
        // Descending reverses the whole order, so the empty cell comes first instead of staying
        // last.
        QCOMPARE(column(sorted, 1), (QStringList{QString(), times[0], times[1], times[3]}));

        // Rows loaded again are sorted by their own values, not by the keys of the rows before.
        source.removeRows(0, source.rowCount());
        source.appendRow(
            {new QStandardItem(QStringLiteral("王五")), new QStandardItem(QStringLiteral("2027-01-01"))});
        source.appendRow(
            {new QStandardItem(QStringLiteral("阿明")), new QStandardItem(QStringLiteral("2024-01-01"))});
        // The descending sort on column 1 stays in force after the reload, so 2027 comes before
        // 2024 without another sort call.
        QCOMPARE(column(sorted, 1),
                 (QStringList{QStringLiteral("2027-01-01"), QStringLiteral("2024-01-01")}));
        // Column -1 turns sorting off, and the proxy returns to source order.
        sorted.sort(-1);
        QCOMPARE(column(sorted, 0), (QStringList{QStringLiteral("王五"), QStringLiteral("阿明")}));
    }

    void rememberedFrameFitsTheScreens_data()
    {
        QTest::addColumn<QRect>("wanted");
        QTest::addColumn<QList<QRect>>("screens");
        QTest::addColumn<QRect>("fitted");
        const QRect small(0, 0, 1024, 768);
        const QRect wide(0, 0, 1366, 768);
        // A frame keeps its size where it fits. A side that is too large shrinks to the screen,
        // and the frame is then shifted back inside. Here 1366 wide becomes 1024 at x 0, and with
        // height 740, y moves from 50 to 768 - 740 = 28.
        QTest::newRow("fits already")
            << QRect(10, 20, 800, 600) << QList<QRect>{small} << QRect(10, 20, 800, 600);
        QTest::newRow("larger than the screen since")
            << QRect(100, 50, 1366, 740) << QList<QRect>{small} << QRect(0, 28, 1024, 740);
        // Too large both ways, the frame becomes the whole screen.
        QTest::newRow("larger both ways") << QRect(-50, -50, 1920, 1080) << QList<QRect>{small} << small;
        // With only the 1366-wide screen left, the 800-wide frame at x 1500 moves left to 1366 -
        // 800 = 566. y stays because the frame fits that way.
        QTest::newRow("on a second screen that is gone")
            << QRect(1500, 100, 800, 600) << QList<QRect>{wide} << QRect(566, 100, 800, 600);
        // A frame inside a second screen that still exists is kept as it is.
        QTest::newRow("stays on the second screen")
            << QRect(1500, 100, 800, 600) << QList<QRect>{wide, QRect(1366, 0, 1024, 768)}
            << QRect(1500, 100, 800, 600);
        // On a 740-high screen, a 480-high frame at y 700 moves up to 740 - 480 = 260.
        QTest::newRow("below the panel of a smaller screen")
            << QRect(10, 700, 640, 480) << QList<QRect>{QRect(0, 0, 1024, 740)} << QRect(10, 260, 640, 480);
    }
    void rememberedFrameFitsTheScreens()
    {
        QFETCH(QRect, wanted);
        QFETCH(QList<QRect>, screens);
        QFETCH(QRect, fitted);
        QCOMPARE(nelvo::FitOnScreens(wanted, screens), fitted);
    }
};

// A QCoreApplication is enough, since no widget is created.
QTEST_GUILESS_MAIN(TestGridOrder)
#include "tst_gridorder.moc"
