/*
 * Checks the opt-out feature through its plain functions and the OptOutList, NumberStore and
 * MessageComposer types, without any window. Answer matching runs IsOptOutAnswer over table rows.
 * The stored words and line, and the per-account list, are read back from a throwaway program
 * folder that each test creates, so nothing carries over from one test to the next. Removal of
 * listed recipients goes through TakeOptedOut on sorted NumberStores. The opt-out line is checked
 * both in the text the composer builds and in how that text splits into parts.
 */
#include "Clock.h"
#include "DataModule.h"
#include "MessageComposer.h"
#include "NumberStore.h"
#include "OptOutList.h"
#include "OptOutWords.h"
#include "TempProgramFolder.h"

#include <QtTest>

namespace {

// Builds a store from plain strings and sorts it once after all appends, so it holds the same
// sorted order the expected lists in the tables are written in.
NumberStore storeOf(const QStringList &numbers)
{
    NumberStore store;
    for (const QString &number : numbers)
        store.append(number);
    store.sort();
    return store;
}

// Reads a store back by index in the store's own order, so stores can be compared with plain
// QStringList values.
QStringList listOf(const NumberStore &store)
{
    QStringList numbers;
    for (qsizetype i = 0; i < store.size(); ++i)
        numbers.append(store.at(i));
    return numbers;
}

} // namespace

// The opt-out list without windows: which answers put a sender on it, how it is kept per account, how a
// recipient list loses its listed numbers, and the opt-out line of the compose window.
class TestOptOut : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    // Each row is a whole answer and whether it opts out with the default words. Case and
    // full-width forms fold to the same word, and blanks and punctuation around the answer are
    // dropped, but what is left must equal a word.
    void answers_data()
    {
        QTest::addColumn<QString>("text");
        QTest::addColumn<bool>("optsOut");
        QTest::newRow("T") << QStringLiteral("T") << true;
        QTest::newRow("lower case") << QStringLiteral("td") << true;
        QTest::newRow("full-width") << QStringLiteral("ＴＤ") << true;
        QTest::newRow("full-width lower case") << QStringLiteral("ｔｄ") << true;
        QTest::newRow("blanks and punctuation around") << QStringLiteral("  TD。\r\n") << true;
        QTest::newRow("Chinese word with exclamation") << QStringLiteral("退订！") << true;
        QTest::newRow("full-width blank") << QStringLiteral("\u3000拒收") << true;
        // Only an exact match counts: a longer answer, a negated word or a word inside a question
        // must not opt out.
        QTest::newRow("near miss TDD") << QStringLiteral("TDD") << false;
        QTest::newRow("near miss 不退订") << QStringLiteral("不退订") << false;
        QTest::newRow("word inside a sentence") << QStringLiteral("请问怎么退订") << false;
        // Blanks are dropped only at the ends, so a blank between the letters breaks the word.
        QTest::newRow("letters apart") << QStringLiteral("T D") << false;
        // Once the punctuation is dropped nothing is left, and nothing left matches no word, just
        // as the empty answer matches none.
        QTest::newRow("only punctuation") << QStringLiteral("。。") << false;
        QTest::newRow("empty") << QString() << false;
    }
    void answers()
    {
        QFETCH(QString, text);
        QFETCH(bool, optsOut);
        // Uses the built-in words, so these rows do not depend on any stored setting.
        QCOMPARE(IsOptOutAnswer(text, DefaultOptOutWords()), optsOut);
    }

    // The fresh folder has no stored words yet, so the first read falls back to the defaults.
    void wordsAreASetting()
    {
        TempProgramFolder folder;
        QCOMPARE(StoredOptOutWords(), DefaultOptOutWords());
        // Storing trims each word and drops empty ones, so the three given entries come back as
        // two.
        StoreOptOutWords({QStringLiteral(" STOP "), QString(), QStringLiteral("不要")});
        QCOMPARE(StoredOptOutWords(), (QStringList{QStringLiteral("STOP"), QStringLiteral("不要")}));
        QVERIFY(IsOptOutAnswer(QStringLiteral("stop!"), StoredOptOutWords()));
        // The stored words replace the defaults rather than adding to them, so the default TD no
        // longer opts out, while "stop!" matches STOP through case folding and the dropped
        // trailing punctuation.
        QVERIFY(!IsOptOutAnswer(QStringLiteral("TD"), StoredOptOutWords()));
        // Emptied on purpose stays empty: nothing opts out by answering.
        StoreOptOutWords({});
        QVERIFY(StoredOptOutWords().isEmpty());

        // The opt-out line likewise reads as its default until a line is stored, and then reads
        // back exactly as it was stored.
        QCOMPARE(StoredOptOutLine(), QStringLiteral("回T退订"));
        StoreOptOutLine(QStringLiteral("拒收请回复N"));
        QCOMPARE(StoredOptOutLine(), QStringLiteral("拒收请回复N"));
    }

    // Two lists share one database and are kept apart only by their account name.
    void listPerAccount()
    {
        TempProgramFolder folder;
        TdmData data(folder.database());
        OptOutList demo(data, QStringLiteral("demo"));
        OptOutList other(data, QStringLiteral("other"));
        // The first add stores the number normalised: the Find below returns it as 13900139000
        // with the source TD.
        QVERIFY(demo.Add(QStringLiteral("+86 139-0013-9000"), QStringLiteral("TD")));
        // The same number written plainly is a duplicate once normalised, so Add returns false and
        // the entry keeps its first source.
        QVERIFY(!demo.Add(QStringLiteral("13900139000"), OptOutList::kManual));
        QVERIFY(demo.Add(QStringLiteral("13800138000"), OptOutList::kImported));
        QVERIFY(other.Add(QStringLiteral("13700137000"), OptOutList::kManual));
        // The duplicate added nothing and the other account's number is not counted, so the count
        // is 2.
        QCOMPARE(demo.Count(), 2);
        QVERIFY(demo.Contains(QStringLiteral("13900139000")));
        QVERIFY(!demo.Contains(QStringLiteral("13700137000")));

        // Find matches part of a number: 0139 occurs only inside 13900139000.
        const QList<OptOutEntry> found = demo.Find(QStringLiteral("0139"));
        QCOMPARE(found.size(), 1);
        QCOMPARE(found.first().number, QStringLiteral("13900139000"));
        QCOMPARE(found.first().source, QStringLiteral("TD"));
        // A percent sign matches no entry here, rather than every entry.
        QVERIFY(demo.Find(QStringLiteral("%")).isEmpty());
        // Numbers come back in ascending order, not in the order they were added.
        QCOMPARE(listOf(demo.Numbers()), (QStringList{"13800138000", "13900139000"}));
        // Only numbers listed under this account come back: 13700137000 is listed for the other
        // account and 15000000000 nowhere.
        QCOMPARE(demo.ListedAmong({"13800138000", "13700137000", "15000000000"}),
                 QSet<QString>{"13800138000"});

        // Remove counts only the rows it deleted for this account; the other account's 13700137000
        // stays, as the two counts after it show.
        QCOMPARE(demo.Remove({QStringLiteral("13900139000"), QStringLiteral("13700137000")}), 1);
        QCOMPARE(demo.Count(), 1);
        QCOMPARE(other.Count(), 1);
    }

    // A database made before the list existed gets its table when the list is first used.
    void olderDatabase()
    {
        TempProgramFolder folder;
        {
            // A database of a version before the list: opening it brings the table.
            TdmData older(folder.database());
            // Drops the list table and sets the schema version back to 1, so the next open meets
            // what looks like an older database; the braces end this TdmData before the next one
            // opens the same file.
            older.ExecuteText(QStringLiteral("drop table optout"));
            older.ExecuteText(QStringLiteral("update schemaversion set version = 1"));
        }
        TdmData data(folder.database());
        OptOutList list(data, QStringLiteral("demo"));
        // The recreated table starts empty and takes entries.
        QCOMPARE(list.Count(), 0);
        QVERIFY(list.Add(QStringLiteral("13900139000"), OptOutList::kManual));
        QCOMPARE(list.Count(), 1);
    }

    // Each row gives the recipients, the opt-out list, and the recipients expected to stay and to
    // be taken, all written in sorted order.
    void takeListed_data()
    {
        QTest::addColumn<QStringList>("recipients");
        QTest::addColumn<QStringList>("listed");
        QTest::addColumn<QStringList>("kept");
        QTest::addColumn<QStringList>("taken");
        // Both copies of a listed number are taken, and a listed number that is not among the
        // recipients changes nothing.
        QTest::newRow("numbers") << QStringList{"13900139000", "13800138000", "13800138000", "15000000000"}
                                 << QStringList{"13800138000", "13700137000"}
                                 << QStringList{"13900139000", "15000000000"}
                                 << QStringList{"13800138000", "13800138000"};
        // Entries that are not numbers match only as the same text: "abc" is taken because that
        // exact text is listed.
        QTest::newRow("text entries from the address book")
            << QStringList{"139 0013 9000", "13800138000", "abc"} << QStringList{"abc", "13800138000"}
            << QStringList{"139 0013 9000"} << QStringList{"13800138000", "abc"};
        QTest::newRow("nothing listed")
            << QStringList{"13800138000"} << QStringList{} << QStringList{"13800138000"} << QStringList{};
        // Matching is by whole number, so a recipient that is a prefix of a listed number stays.
        QTest::newRow("prefix is no match") << QStringList{"1380013800"} << QStringList{"13800138000"}
                                            << QStringList{"1380013800"} << QStringList{};
        // The list keeps a number as Normalise leaves it; a recipient written otherwise is still that number.
        QTest::newRow("a listed number written otherwise")
            << QStringList{"+8613800138000", "008613800138000", "138 0013 8000",
                           "138-0013-8000",  "13900139000",     "8613800138000"}
            << QStringList{"13800138000"} << QStringList{"13900139000", "8613800138000"}
            << QStringList{"+8613800138000", "008613800138000", "138 0013 8000", "138-0013-8000"};
    }
    void takeListed()
    {
        QFETCH(QStringList, recipients);
        QFETCH(QStringList, listed);
        QFETCH(QStringList, kept);
        QFETCH(QStringList, taken);
        NumberStore store = storeOf(recipients);
        // TakeOptedOut changes store in place so that it keeps the remaining recipients, and it
        // returns the taken ones. Both come out sorted, which is why "+8613800138000" comes before
        // "008613800138000" in the last row. In that row "+86", "0086", blanks and dashes all
        // reduce to 13800138000, but a bare 86 prefix does not, so 8613800138000 is kept.
        const NumberStore out = TakeOptedOut(store, storeOf(listed));
        QCOMPARE(listOf(store), kept);
        QCOMPARE(listOf(out), taken);
    }

    // Rows give the content, whether the opt-out line is asked for, and the full text expected to
    // be sent.
    void optOutLine_data()
    {
        QTest::addColumn<QString>("content");
        QTest::addColumn<bool>("add");
        QTest::addColumn<QString>("sent");
        QTest::newRow("appended before the signature")
            << QStringLiteral("新品上市") << true << QStringLiteral("新品上市回T退订【店】");
        // Content that already ends with the line, here followed by a blank, gets no second copy
        // and loses the trailing blank.
        QTest::newRow("already there")
            << QStringLiteral("新品上市回T退订 ") << true << QStringLiteral("新品上市回T退订【店】");
        QTest::newRow("not asked for")
            << QStringLiteral("新品上市") << false << QStringLiteral("新品上市【店】");
    }
    void optOutLine()
    {
        QFETCH(QString, content);
        QFETCH(bool, add);
        QFETCH(QString, sent);
        // Part lengths of 70, 70, 70 and 56 with a channel length of 70, the same values the
        // personalised send tests set.
        MessageComposer composer({70, 70, 70, 56}, 70);
        composer.setSignature(QStringLiteral("【店】"));
        composer.setUseSign(true);
        composer.setOptOutLine(QStringLiteral("回T退订"));
        composer.setAddOptOutLine(add);
        composer.setContent(content);
        // The line goes between the content and the signature. The shown length is the sent length
        // less the 3 signature characters: 11 - 3 = 8 in the first two rows, and 7 - 3 = 4 when
        // the line is not asked for.
        QCOMPARE(composer.ContentWithSign(), sent);
        // The line takes room as the signature does.
        QVERIFY(composer.LengthDisplay().startsWith(
            QStringLiteral("当前短信长度：%1个字").arg(sent.size() - QStringLiteral("【店】").size())));
    }
    // No signature is set here, so the line is the only thing added to the content.
    void optOutLineCountsInParts()
    {
        MessageComposer composer({70, 70, 70, 56}, 70);
        composer.setMultiMode(true);
        composer.setOptOutLine(QStringLiteral("回T退订"));
        // 68 characters fit in one 70-character part.
        composer.setContent(QString(68, QLatin1Char('x')));
        QCOMPARE(composer.SplitContent().size(), 1);
        // With the 4-character line the text grows to 72 characters, past the 70 limit, so it
        // splits in two and the line ends the last part.
        composer.setAddOptOutLine(true);
        const QStringList parts = composer.SplitContent();
        QCOMPARE(parts.size(), 2);
        QVERIFY(parts.last().endsWith(QStringLiteral("回T退订")));
    }
};

QTEST_GUILESS_MAIN(TestOptOut)
#include "tst_optout.moc"
