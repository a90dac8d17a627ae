/*
 * Checks the length rules of MessageComposer: how its content limit follows the recipients in a
 * RecipientListModel, whether text fits one message, how long text is split into parts, what the
 * length display says and how much arriving text is admitted. Every composer comes from
 * composerWithChannel, so the carrier table is {70, channel, 70, 56}, and most tests use a channel
 * of 70. The list model is built over the composer and changes its limit as numbers are added,
 * deleted or cleared. Texts come from repeated, so each case's length is known exactly.
 */
#include "MessageComposer.h"
#include "RecipientListModel.h"
#include "ScriptedPrompts.h"

#include <QtTest>

namespace {

// The carrier table of a run whose account channel is `channel` characters.
MessageComposer composerWithChannel(int channel)
{
    // The list tests show how the table is used: 130, 153, 188 and 138 numbers keep the channel,
    // 133 and 189 numbers get 70, and a number starting with 0 gets 56. An empty list leaves the
    // limit at the last argument.
    return MessageComposer({70, channel, 70, 56}, channel);
}

// Builds length characters cycling from a to z, each one UTF-16 unit, with no blanks or line
// breaks, so trimming and line-break counting never change the length; repeated(28) is the
// alphabet followed by "ab".
QString repeated(int length)
{
    QString text;
    for (int i = 0; i < length; ++i)
        text += QChar(u'a' + i % 26);
    return text;
}

} // namespace

class TestLengthRules : public QObject
{
    Q_OBJECT
private Q_SLOTS:
    // Each row gives the channel, the numbers added in order and the limit expected after them.
    // The limit is the lowest any number earns, so one 189 number among 138 numbers drops 80 to
    // 70, and one fixed-line number drops it to 56.
    void listLimit_data()
    {
        QTest::addColumn<int>("channel");
        QTest::addColumn<QStringList>("numbers");
        QTest::addColumn<int>("limit");
        QTest::newRow("empty list keeps the channel") << 80 << QStringList{} << 80;
        QTest::newRow("Mobile only") << 70 << QStringList{"13412345678", "13912345678"} << 70;
        QTest::newRow("130, 153, 188 are Mobile")
            << 80 << QStringList{"13012345678", "15312345678", "18812345678"} << 80;
        QTest::newRow("189 is Telecom") << 80 << QStringList{"13812345678", "18912345678"} << 70;
        QTest::newRow("133 is Unicom") << 80 << QStringList{"13312345678"} << 70;
        QTest::newRow("fixed line is PHS") << 80 << QStringList{"01012345678", "13312345678"} << 56;
    }
    void listLimit()
    {
        QFETCH(int, channel);
        QFETCH(QStringList, numbers);
        QFETCH(int, limit);
        MessageComposer composer = composerWithChannel(channel);
        RecipientListModel list(composer);
        for (const QString &number : numbers)
            list.AddMobile(number);
        // Adding through the list already applies each number's limit, so no recalculation is
        // needed to see it; with no numbers the channel stays.
        QCOMPARE(composer.ContentLimit(), numbers.isEmpty() ? channel : limit);
        composer.LowerLimit(10); // whatever happened before, the recalculation starts afresh
        // ReCalc derives the limit from the whole list, so the 10 forced by LowerLimit must give
        // way to the same value the additions produced.
        composer.ReCalc(list);
        QCOMPARE(composer.ContentLimit(), limit);
    }

    // The limit only falls as numbers arrive: 80, then 70 for the 133 number, then 56 for the
    // fixed line, and a 138 number added afterwards cannot raise it. Deleting an entry also leaves
    // it at 56; only Clear returns it to the channel of 80.
    void addingNeverRaisesAndClearingResets()
    {
        MessageComposer composer = composerWithChannel(80);
        RecipientListModel list(composer);
        QCOMPARE(composer.ContentLimit(), 80);
        list.AddMobile(QStringLiteral("13312345678"));
        QCOMPARE(composer.ContentLimit(), 70);
        list.AddMobile(QStringLiteral("01012345678"));
        QCOMPARE(composer.ContentLimit(), 56);
        list.AddMobile(QStringLiteral("13812345678"));
        QCOMPARE(composer.ContentLimit(), 56);
        // A selection from IndexOf(0) to itself removes a single row.
        list.DeleteEntries(QItemSelection(list.IndexOf(0), list.IndexOf(0)));
        QCOMPARE(composer.ContentLimit(), 56);
        list.Clear();
        QCOMPARE(composer.ContentLimit(), 80);
    }

    // Counted against a limit of 70: blanks at both ends are trimmed first, an in-use signature
    // adds its length, and a line break counts as two. So 34 + 2 + 34 = 70 fits while 35 + 2 + 34
    // = 71 does not, and 68 plus the two-character signature is exactly 70.
    void singleMessageCheck_data()
    {
        QTest::addColumn<QString>("content");
        QTest::addColumn<QString>("signature");
        QTest::addColumn<bool>("fits");
        QTest::newRow("70 characters") << repeated(70) << QString() << true;
        QTest::newRow("71 characters") << repeated(71) << QString() << false;
        QTest::newRow("blanks around do not count") << "  " + repeated(70) + "\t " << QString() << true;
        QTest::newRow("signature counts") << repeated(68) << QStringLiteral("签名") << true;
        QTest::newRow("signature pushes over") << repeated(69) << QStringLiteral("签名") << false;
        QTest::newRow("a line break counts two") << repeated(34) + "\n" + repeated(34) << QString() << true;
        QTest::newRow("a line break counts two, over")
            << repeated(35) + "\n" + repeated(34) << QString() << false;
    }
    void singleMessageCheck()
    {
        QFETCH(QString, content);
        QFETCH(QString, signature);
        QFETCH(bool, fits);
        MessageComposer composer = composerWithChannel(70);
        composer.setSignature(signature);
        // The signature is switched on only when a row gives one, so rows without one count
        // nothing for it.
        composer.setUseSign(!signature.isEmpty());
        composer.setContent(content);
        QCOMPARE(composer.FitsSingleMessage(), fits);
    }

    // With pages on, five characters of each part are held back for the marker, leaving 65 of 70.
    // So 150 becomes 65, 65, 20, and 600 becomes nine parts of 65 (585) plus 15 in a tenth.
    // Without pages, 1000 fills 14 parts of 70 (980) and the last 20 go to a fifteenth. Content
    // that fits one part gets no marker and no reserve, and a two-character signature in each part
    // leaves 70 − 5 − 2 = 63.
    void splitting_data()
    {
        QTest::addColumn<int>("length");
        QTest::addColumn<bool>("pages");
        QTest::addColumn<QString>("signature");
        QTest::addColumn<QList<int>>("pieceLengths"); // content characters in each part
        QTest::newRow("150, pages: reserve 5") << 150 << true << QString() << QList<int>{65, 65, 20};
        QTest::newRow("141, no pages") << 141 << false << QString() << QList<int>{70, 70, 1};
        QList<int> sixHundred(9, 65);
        sixHundred.append(15);
        QTest::newRow("600, pages: 9 becomes 10") << 600 << true << QString() << sixHundred;
        QList<int> thousand(14, 70);
        thousand.append(20);
        QTest::newRow("1000, no pages: 15 parts") << 1000 << false << QString() << thousand;
        QTest::newRow("one part, pages: no marker") << 70 << true << QString() << QList<int>{70};
        QTest::newRow("signature in every part")
            << 100 << true << QStringLiteral("签名") << QList<int>{63, 37};
    }
    void splitting()
    {
        QFETCH(int, length);
        QFETCH(bool, pages);
        QFETCH(QString, signature);
        QFETCH(QList<int>, pieceLengths);
        MessageComposer composer = composerWithChannel(70);
        composer.setSignature(signature);
        composer.setUseSign(!signature.isEmpty());
        composer.setMultiMode(true);
        composer.setPageNumbers(pages);
        const QString content = repeated(length);
        composer.setContent(content);

        const QStringList parts = composer.SplitContent();
        QCOMPARE(parts.size(), pieceLengths.size());
        // SendParts is read after SplitContent and must hold the same list.
        QCOMPARE(composer.SendParts(), parts);
        qsizetype at = 0;
        // Each expected part is rebuilt from the running offset: the next slice of the content,
        // then the signature, then "(i/n)" only when pages are on and there is more than one part.
        for (int i = 0; i < parts.size(); ++i) {
            QString expected = content.mid(at, pieceLengths[i]) + signature;
            if (pages && parts.size() > 1)
                expected += QStringLiteral("(%1/%2)").arg(i + 1).arg(parts.size());
            QCOMPARE(parts[i], expected);
            at += pieceLengths[i];
        }
        // The display reports the full content length and the number of parts.
        QCOMPARE(composer.LengthDisplay(),
                 QStringLiteral("当前短信长度：%1个字，将分拆为%2条发送！").arg(length).arg(parts.size()));
    }

    // The room per part is 70 less the signature and, with pages, the five-character reserve: 70 −
    // 70 = 0, 70 − 75 is negative, and 70 − 66 = 4 is less than the reserve, so no part can carry
    // content.
    void signatureLeavingNoRoom_data()
    {
        QTest::addColumn<int>("signatureLength");
        QTest::addColumn<bool>("pages");
        QTest::newRow("signature as long as the limit") << 70 << false;
        QTest::newRow("signature longer than the limit") << 75 << false;
        QTest::newRow("room smaller than the marker reserve") << 66 << true;
    }
    void signatureLeavingNoRoom()
    {
        QFETCH(int, signatureLength);
        QFETCH(bool, pages);
        MessageComposer composer = composerWithChannel(70);
        composer.setSignature(repeated(signatureLength));
        composer.setUseSign(true);
        composer.setMultiMode(true);
        composer.setPageNumbers(pages);
        composer.setContent(repeated(10));
        // CountParts reports NoRoomForContent instead of a count. SplitContent gives no parts, and
        // the display says the signature fills every message, although the content is only 10
        // characters.
        QCOMPARE(composer.CountParts(composer.Content()), MessageComposer::NoRoomForContent);
        QVERIFY(composer.SplitContent().isEmpty());
        QCOMPARE(composer.LengthDisplay(),
                 QStringLiteral("当前短信长度：10个字，签名已占满每条短信的长度，无法拆分发送！"));
    }

    void singleModeDisplayAndTyping()
    {
        // Until multi mode is set, Admit cuts arriving text to the room left: 68 content
        // characters leave 70 − 68 = 2, so "xyz" becomes "xy".
        MessageComposer composer = composerWithChannel(70);
        composer.setSignature(QStringLiteral("签名"));
        composer.setContent(repeated(68));
        // A signature that is not in use takes no room.
        QCOMPARE(composer.LengthDisplay(),
                 QStringLiteral("当前短信长度：68个字；您还可以输入：2个字。包括签名在内，总长度为:70个字"));
        QCOMPARE(composer.Admit(QStringLiteral("xyz")), QStringLiteral("xy"));
        // With the two-character signature in use, 68 + 2 fills the limit, so no room is left
        // while the total shown stays 70.
        composer.setUseSign(true);
        QCOMPARE(composer.LengthDisplay(),
                 QStringLiteral("当前短信长度：68个字；您还可以输入：0个字。包括签名在内，总长度为:70个字"));
        // With no room left nothing is admitted. Replacing a two-character selection frees 2, so
        // only two of the three incoming characters fit.
        QCOMPARE(composer.Admit(QStringLiteral("x")), QString());
        // Text that replaces a selection frees the selection's room first.
        QCOMPARE(composer.Admit(QStringLiteral("中文字"), repeated(2)), QStringLiteral("中文"));
        // In multi mode Admit lets the whole text in, even with no room left.
        composer.setMultiMode(true);
        QCOMPARE(composer.Admit(QStringLiteral("xyz")), QStringLiteral("xyz"));
    }

    // A line break takes two of the room, so it is not let in where one character is left.
    void arrivingTextIsCutToTheRoomLeft_data()
    {
        // Against a limit of 70 with no signature, 66 leaves 4, so eight incoming characters are
        // cut to four. At 69, one character of room cannot take a two-unit line break, and nothing
        // after it is admitted either. At 67, "a" and the line break use all 3, so "b" is dropped.
        // An emoji is two UTF-16 units and is refused whole rather than split when one unit is
        // left.
        QTest::addColumn<int>("length");
        QTest::addColumn<QString>("incoming");
        QTest::addColumn<QString>("admitted");
        QTest::newRow("fits whole") << 60 << "短信内容"
                                    << "短信内容";
        QTest::newRow("cut at the limit") << 66 << "今天下午三点开会"
                                          << "今天下午";
        QTest::newRow("full") << 70 << "好"
                              << "";
        QTest::newRow("line break needs two") << 69 << "\nab"
                                              << "";
        QTest::newRow("line break fits") << 67 << "a\nb"
                                         << "a\n";
        QTest::newRow("surrogate pair kept whole") << 69 << "\U0001F600"
                                                   << "";
    }
    void arrivingTextIsCutToTheRoomLeft()
    {
        QFETCH(int, length);
        QFETCH(QString, incoming);
        QFETCH(QString, admitted);
        MessageComposer composer = composerWithChannel(70);
        composer.setContent(repeated(length));
        QCOMPARE(composer.Admit(incoming), admitted);
    }

    void choosingSingleModeWithALongText()
    {
        // The scripted prompts are installed first, so any prompt raised during the checks is
        // recorded and can be read through shown().
        ScriptedPrompts *prompts = ScriptedPrompts::install();
        MessageComposer composer = composerWithChannel(70);
        composer.setContent(repeated(69));
        // Asking for single mode with 69 of 70 characters keeps single mode and gives no warning.
        const MessageComposer::ModeChoice fits = composer.ChooseMode(false);
        QCOMPARE(fits.multi, false);
        QVERIFY(fits.warning.isEmpty());
        // Filling the message exactly is refused here although the send check accepts it.
        composer.setContent(repeated(70));
        // At exactly 70 characters single mode is refused: the choice comes back as multi and
        // carries the warning text.
        const MessageComposer::ModeChoice refused = composer.ChooseMode(false);
        QCOMPARE(refused.multi, true);
        QCOMPARE(refused.warning,
                 QStringLiteral("当前输入的短信内容长度已经超出一条短信，请您修改短信内容后再选择！"));
        // The window shows the warning; the rules show nothing.
        QVERIFY(prompts->shown().isEmpty());
        // FitsSingleMessage still accepts the same 70 characters.
        QVERIFY(composer.FitsSingleMessage());
    }
};

// Runs the tests under a QCoreApplication, so no window system is needed.
QTEST_GUILESS_MAIN(TestLengthRules)
#include "tst_lengthrules.moc"
