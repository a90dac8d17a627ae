/*
 * Tests the placeholder rules with plain values. FillTemplate fills a text from contact values
 * made by ContactPlaceholderValues and from fallbacks kept by StoreFallback, and reports whether
 * any fallback was used. Row templates are prepared once against the column titles, which lists
 * placeholders with no column, and then filled row by row, naming the value a row lacks.
 * TextGrouper, RequestCount and DurationText cover grouping equal texts and estimating requests
 * and time.
 */
#include "MessageTemplate.h"
#include "TempProgramFolder.h"

#include <QtTest>

using Values = QHash<QString, QString>;

// Personalised texts without windows: placeholders filled from a contact or a row, fallbacks, rows that
// lack a value, and equal texts grouped into requests.
class TestMessageTemplate : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    // Zhang is male with a birthday of 1 May, so {称呼} becomes the surname with 先生 and {生日} becomes
    // the month and day. A placeholder the contact lacks takes a stored fallback, here 职务 as 经理,
    // and sets the used flag. With no values at all, {姓名} and {称呼} both become 客户. With no sex the
    // salutation is the plain name. Braces naming no field, and empty braces, stay as typed.
    void fill_data()
    {
        QTest::addColumn<QString>("text");
        QTest::addColumn<Values>("values");
        QTest::addColumn<QString>("filled");
        QTest::addColumn<bool>("fellBack");
        const Values zhang =
            ContactPlaceholderValues(QStringLiteral("张三"), QStringLiteral("男"), QStringLiteral("远航公司"),
                                     QString(), QDate(1990, 5, 1));
        QTest::newRow("every field") << QStringLiteral("{称呼}，{公司}祝您{生日}生日快乐") << zhang
                                     << QStringLiteral("张先生，远航公司祝您5月1日生日快乐") << false;
        QTest::newRow("field missing")
            << QStringLiteral("{姓名}（{职务}）") << zhang << QStringLiteral("张三（经理）") << true;
        QTest::newRow("not in the address book") << QStringLiteral("尊敬的{姓名}，{称呼}您好") << Values{}
                                                 << QStringLiteral("尊敬的客户，客户您好") << true;
        QTest::newRow("sex unknown: the name")
            << QStringLiteral("{称呼}")
            << ContactPlaceholderValues(QStringLiteral("李四"), QString(), {}, {}, {})
            << QStringLiteral("李四") << false;
        QTest::newRow("other braces stay")
            << QStringLiteral("{姓名}：{优惠码} {}") << zhang << QStringLiteral("张三：{优惠码} {}") << false;
    }
    void fill()
    {
        QFETCH(QString, text);
        QFETCH(Values, values);
        QFETCH(QString, filled);
        QFETCH(bool, fellBack);
        // The fallback is stored while the temporary program folder exists, and StoredFallbacks
        // reads it back for FillTemplate.
        TempProgramFolder folder;
        StoreFallback(QStringLiteral("职务"), QStringLiteral("经理"));
        bool used = false;
        QCOMPARE(FillTemplate(text, values, StoredFallbacks(), &used), filled);
        QCOMPARE(used, fellBack);
    }

    // The second column title is written with braces and still matches {姓名}. A name cell holding
    // only a blank counts as lacking, and a row too short for the 积分 column lacks that value. In
    // both cases the text comes back empty.
    void rowTemplate_data()
    {
        QTest::addColumn<QStringList>("cells");
        QTest::addColumn<QString>("filled");
        QTest::addColumn<QString>("lacking");
        QTest::newRow("complete") << QStringList{"13800138000", "王五", "120"}
                                  << QStringLiteral("尊敬的王五，您的积分为120") << QString();
        QTest::newRow("name empty") << QStringList{"13800138000", " ", "120"} << QString()
                                    << QStringLiteral("姓名");
        QTest::newRow("row ends early")
            << QStringList{"13800138000", "王五"} << QString() << QStringLiteral("积分");
    }
    void rowTemplate()
    {
        QFETCH(QStringList, cells);
        QFETCH(QString, filled);
        QFETCH(QString, lacking);
        const RowTemplate prepared = PrepareRowTemplate(
            QStringLiteral("尊敬的{姓名}，您的积分为{积分}"),
            {QStringLiteral("手机号码"), QStringLiteral("{姓名}"), QStringLiteral("积分")});
        QVERIFY(prepared.unknown.isEmpty());
        QString missing;
        QCOMPARE(FillRowTemplate(prepared, cells, &missing), filled);
        QCOMPARE(missing, lacking);
    }
    // {等级} matches no column title, so preparation lists it in unknown.
    void columnNotTitled()
    {
        const RowTemplate prepared = PrepareRowTemplate(QStringLiteral("{姓名}的{等级}"),
                                                        {QStringLiteral("手机号码"), QStringLiteral("姓名")});
        QCOMPARE(prepared.unknown, QStringList{QStringLiteral("等级")});
    }

    // The first group is the text added first. The three numbers sharing 客户好 form one group whose
    // first number is the last one added. With two numbers per request that group needs 2 requests
    // and the other 1, giving 3; with 100 per request each group needs one. A count of 2 is still
    // shown as about 1 minute.
    void equalTextsGoTogether()
    {
        TextGrouper grouper;
        grouper.add(u"13900139000", QStringLiteral("张先生好"));
        grouper.add(u"13800138000", QStringLiteral("客户好"));
        grouper.add(u"13700137000", QStringLiteral("客户好"));
        grouper.add(u"13600136000", QStringLiteral("客户好"));
        const QList<TextGroup> groups = grouper.take();
        QCOMPARE(groups.size(), 2);
        QCOMPARE(groups.at(0).text, QStringLiteral("张先生好"));
        QCOMPARE(groups.at(1).numbers.size(), 3);
        QCOMPARE(groups.at(1).numbers.at(0), QStringLiteral("13600136000"));
        QCOMPARE(RequestCount(groups, 2), 3);
        QCOMPARE(RequestCount(groups, 100), 2);
        QCOMPARE(DurationText(1000, 200), QStringLiteral("约 4 分钟"));
        QCOMPARE(DurationText(2, 200), QStringLiteral("约 1 分钟"));
    }
};

QTEST_GUILESS_MAIN(TestMessageTemplate)
#include "tst_messagetemplate.moc"
