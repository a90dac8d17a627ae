/*
 * Tests phone-number segment generation. PlanNumberSegment checks a start segment, an end segment
 * and comma-separated tails, and works out how many numbers they give: every number has 11 digits,
 * the digits between segment and tail are counted through, and every segment from start to end is
 * used. GenerateSegmentNumbers fills a NumberStore from an accepted plan. AddNumberSegment plans,
 * generates with a progress callback that can cancel, and adds the numbers to a
 * RecipientListModel, which lowers the composer's limit. A refused plan carries a check code and a
 * message and adds nothing.
 */
#include "MessageComposer.h"
#include "NumberSegments.h"
#include "NumberStore.h"
#include "RecipientListModel.h"

#include <QtTest>

class TestNumberSegments : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    // The middle width is 11 less the segment and tail lengths. Two 7-digit segments with no tail
    // have 4 middle digits, giving 2 × 10000 = 20000. Tails 8 and 66 give 1000 + 100 = 1100, and
    // empty tail entries are dropped, so ",8,,9," gives 2000. Numbers are strings, so a leading
    // zero stays. An 11-digit segment, or a 10-digit segment with a 1-digit tail, has no middle,
    // so the count is the number of segments, and 1389 to 1390 counts across the carry as two.
    void generation_data()
    {
        QTest::addColumn<QString>("start");
        QTest::addColumn<QString>("end");
        QTest::addColumn<QString>("tails");
        QTest::addColumn<qint64>("count");
        QTest::addColumn<QString>("first");
        QTest::addColumn<QString>("last");

        QTest::newRow("two seven-digit segments") << "1380013"
                                                  << "1380014"
                                                  << "" << qint64(20000) << "13800130000"
                                                  << "13800149999";
        QTest::newRow("tails 8 and 66") << "1380013"
                                        << "1380013"
                                        << "8,66" << qint64(1100) << "13800130008"
                                        << "13800139998";
        QTest::newRow("untidy commas") << "1380013"
                                       << "1380013"
                                       << ",8,,9," << qint64(2000) << "13800130008"
                                       << "13800139999";
        QTest::newRow("leading zeros kept") << "0100000"
                                            << "0100001"
                                            << "" << qint64(20000) << "01000000000"
                                            << "01000019999";
        QTest::newRow("no middle digits") << "13800138000"
                                          << "13800138002"
                                          << "" << qint64(3) << "13800138000"
                                          << "13800138002";
        QTest::newRow("segment and tail fill the number") << "1380013800"
                                                          << "1380013801"
                                                          << "5" << qint64(2) << "13800138005"
                                                          << "13800138015";
        QTest::newRow("carry across the segment") << "1389"
                                                  << "1390"
                                                  << "1234567" << qint64(2) << "13891234567"
                                                  << "13901234567";
    }

    void generation()
    {
        QFETCH(QString, start);
        QFETCH(QString, end);
        QFETCH(QString, tails);
        QFETCH(qint64, count);
        QFETCH(QString, first);
        QFETCH(QString, last);

        const SegmentPlan plan = PlanNumberSegment(start, end, tails);
        // QVERIFY2 prints the plan's own refusal message if the plan is not accepted.
        QVERIFY2(plan.ok(), qPrintable(plan.message()));
        QCOMPARE(plan.count, count);
        NumberStore numbers;
        QVERIFY(GenerateSegmentNumbers(plan, numbers));
        QCOMPARE(numbers.size(), count);
        // Sorting first makes the first and last numbers independent of generation order.
        numbers.sort();
        QCOMPARE(numbers.at(0), first);
        QCOMPARE(numbers.at(numbers.size() - 1), last);
        for (qsizetype i = 0; i < numbers.size(); ++i) {
            const QString number = numbers.at(i);
            // Every number has the full length, 11 in every row, and only digits.
            QCOMPARE(number.size(), NumberLength);
            QVERIFY(std::all_of(number.cbegin(), number.cend(), [](QChar c) { return c.isDigit(); }));
        }
        // Every number once: segments and middles count through without gaps or repeats.
        QCOMPARE(numbers.removeDuplicates(), 0);
    }

    // Each tail gets its own middle width: a one-digit tail three middle digits, a two-digit tail two.
    void tailsKeepTheirOwnMiddleWidth()
    {
        // Unsorted, all 1000 numbers for tail 8 come first, with middles rising from 000 to 999.
        // The 100 numbers for 66 follow, with middles 00 to 99.
        NumberStore numbers;
        QVERIFY(GenerateSegmentNumbers(PlanNumberSegment("1380013", "1380013", "8,66"), numbers));
        int endingIn8 = 0;
        int endingIn66 = 0;
        for (qsizetype i = 0; i < numbers.size(); ++i) {
            const QString number = numbers.at(i);
            if (i < 1000) {
                QCOMPARE(number, QStringLiteral("1380013%1").arg(i, 3, 10, QLatin1Char('0')) + "8");
                ++endingIn8;
            } else {
                QVERIFY(number.endsWith(QLatin1String("66")));
                // The two middle digits sit right after the 7-digit segment.
                QCOMPARE(number.mid(7, 2), QStringLiteral("%1").arg(i - 1000, 2, 10, QLatin1Char('0')));
                ++endingIn66;
            }
        }
        QCOMPARE(endingIn8, 1000);
        QCOMPARE(endingIn66, 100);
    }

    // Tails are split on commas, empty pieces are dropped and the order is kept, so commas alone
    // give no tails.
    void normalisedTails_data()
    {
        QTest::addColumn<QString>("typed");
        QTest::addColumn<QStringList>("tails");
        QTest::newRow("none") << "" << QStringList();
        QTest::newRow("commas only") << ",,,," << QStringList();
        QTest::newRow("untidy") << ",8,,,9," << QStringList{"8", "9"};
        QTest::newRow("tidy") << "12,345" << QStringList{"12", "345"};
    }

    void normalisedTails()
    {
        QFETCH(QString, typed);
        QFETCH(QStringList, tails);
        QCOMPARE(NormaliseTails(typed), tails);
    }

    // A 1-digit segment with no tail leaves 10 middle digits and is refused. 138 to 139 gives 2 ×
    // 10^8 = 200000000 numbers. Tails 1 and 2 each give 10^7, 20000000 together, so the bound
    // applies to the sum over tails, not to each tail.
    void refusals_data()
    {
        QTest::addColumn<QString>("start");
        QTest::addColumn<QString>("end");
        QTest::addColumn<QString>("tails");
        QTest::addColumn<int>("check");
        QTest::addColumn<QString>("message");
        using C = SegmentPlan::Check;
        QTest::newRow("both empty") << ""
                                    << ""
                                    << "" << int(C::Empty) << "请输入开始号段和结束号段！";
        QTest::newRow("end empty") << "138"
                                   << ""
                                   << "" << int(C::Empty) << "请输入开始号段和结束号段！";
        QTest::newRow("end shorter") << "1380013"
                                     << "138001"
                                     << "" << int(C::LengthDiffers) << "结束号段与开始号段的长度应保持一致！";
        QTest::newRow("end smaller") << "1380013"
                                     << "1380012"
                                     << "" << int(C::EndBeforeStart) << "结束号段不能小于开始号段！";
        QTest::newRow("not digits") << "13a"
                                    << "13b"
                                    << "" << int(C::NotDigits) << "号段和尾数只能由数字组成！";
        QTest::newRow("segment longer than a number") << "138001380001"
                                                      << "138001380001"
                                                      << "" << int(C::SegmentTooLong) << "号段不能超过11位！";
        QTest::newRow("tail too long")
            << "1380013"
            << "1380013"
            << "8,12345" << int(C::TailTooLong) << "尾数“12345”太长：号段与尾数合起来不能超过11位！";
        QTest::newRow("ten middle digits")
            << "1"
            << "1"
            << "" << int(C::MiddleTooWide) << "号段太短：号段与尾数合起来至少要有2位！";
        QTest::newRow("beyond the bound")
            << "138"
            << "139"
            << "" << int(C::TooMany)
            << "按这些号段将生成200000000个号码，一次最多只能生成10000000个号码，请缩小号段范围或指定尾数！";
        QTest::newRow("bound summed over tails")
            << "138"
            << "138"
            << "1,2" << int(C::TooMany)
            << "按这些号段将生成20000000个号码，一次最多只能生成10000000个号码，请缩小号段范围或指定尾数！";
    }

    void refusals()
    {
        QFETCH(QString, start);
        QFETCH(QString, end);
        QFETCH(QString, tails);
        QFETCH(int, check);
        QFETCH(QString, message);
        const SegmentPlan plan = PlanNumberSegment(start, end, tails);
        QCOMPARE(int(plan.check), check);
        QCOMPARE(plan.message(), message);

        // The list already holds one number, so a refusal can be seen to leave the list as it was.
        MessageComposer composer{{70, 70, 70, 56}, 70};
        RecipientListModel list(composer);
        list.AddMobile(QStringLiteral("13900000000"));
        SegmentPlan seen;
        // AddNumberSegment hands back the refused plan through seen, with the same message
        // PlanNumberSegment gives.
        QCOMPARE(AddNumberSegment(list, start, end, tails, {}, &seen), SegmentAddResult::Refused);
        QCOMPARE(seen.message(), message);
        QCOMPARE(list.Count(), 1);
    }

    void exactlyTheBoundIsAllowed()
    {
        // 1380 with no tail leaves 7 middle digits, exactly 10^7 numbers. That equals
        // MaxSegmentNumbers and is accepted, so the bound is inclusive.
        const SegmentPlan plan = PlanNumberSegment("1380", "1380", "");
        QVERIFY(plan.ok());
        QCOMPARE(plan.count, MaxSegmentNumbers);
    }

    void addsThroughTheListAndLowersTheLimit()
    {
        // The first table entry, 60, is the limit the 132 numbers earn, while the 139 number
        // already in the list keeps 70.
        MessageComposer composer{{60, 70, 70, 56}, 70};
        composer.ResetLimit();
        RecipientListModel list(composer);
        list.AddMobile(QStringLiteral("13900000000"));
        QList<qint64> seen;
        // The callback records each done count and returns true only while total is 1000000, so a
        // different total would cancel generation.
        const auto progress = [&seen](qint64 done, qint64 total) {
            seen.append(done);
            return total == 1000000;
        };
        // 13200 leaves 6 middle digits, so one million numbers join the single existing one.
        QCOMPARE(AddNumberSegment(list, "13200", "13200", "", progress), SegmentAddResult::Added);
        QCOMPARE(list.Count(), 1000001);
        // The generated numbers come before the existing 139 number in the list.
        QCOMPARE(list.Number(0), QStringLiteral("13200000000"));
        QCOMPARE(list.Number(list.Count() - 1), QStringLiteral("13900000000"));
        // Progress is reported many times, and the last report is the full total.
        QCOMPARE(seen.constLast(), qint64(1000000));
        QVERIFY(seen.size() > 10);
        QCOMPARE(composer.ContentLimit(), 60); // 132 is a Unicom number
    }

    void cancelledGenerationAddsNothing()
    {
        MessageComposer composer{{70, 70, 70, 56}, 70};
        RecipientListModel list(composer);
        int calls = 0;
        // Returning false from the first progress call cancels generation: the callback runs once
        // and nothing is added to the list.
        const auto cancelAtOnce = [&calls](qint64, qint64) {
            ++calls;
            return false;
        };
        QCOMPARE(AddNumberSegment(list, "13800", "13800", "", cancelAtOnce), SegmentAddResult::Cancelled);
        QCOMPARE(calls, 1);
        QCOMPARE(list.Count(), 0);
    }
};

QTEST_GUILESS_MAIN(TestNumberSegments)
#include "tst_numbersegments.moc"
