/*
 * Exercises RecipientListModel: how its entries sort and keep duplicates, and how bulk adds end
 * where adding one by one ends, including the content limit they set on the composer. It also
 * checks how entries map onto view cells and are deleted through a selection, and how number text
 * files are imported. The import runs both as the plain ImportNumberTextFile and as
 * ImportTextFileCommand. The command's prompts, busy indicator and rejected-number file are
 * checked through scripted prompts and a throwaway program folder.
 */
#include "BusyIndicator.h"
#include "LocalCodec.h"
#include "LogMgr.h"
#include "MessageComposer.h"
#include "RecipientListModel.h"
#include "ScriptedPrompts.h"
#include "TempProgramFolder.h"
#include "TextFileImport.h"
#include "TextImportCommand.h"

#include <QBuffer>
#include <QRandomGenerator>
#include <QSignalSpy>
#include <QtTest>

namespace {

// Reads the entries through Number(i) in list order, which is their sorted order.
QStringList entries(const RecipientListModel &list)
{
    QStringList out;
    for (qsizetype i = 0; i < list.Count(); ++i)
        out.append(list.Number(i));
    return out;
}

// If the open fails, QVERIFY marks the test failed but returns only from this helper.
void writeFile(const QString &path, const QByteArray &bytes)
{
    QFile file(path);
    QVERIFY(file.open(QIODevice::WriteOnly));
    file.write(bytes);
}

// A file that cannot be opened reads as empty bytes, so a missing file compares equal to an empty
// QByteArray.
QByteArray readFile(const QString &path)
{
    QFile file(path);
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
}

} // namespace

class TestRecipientList : public QObject
{
    Q_OBJECT

    MessageComposer composer{{70, 80, 70, 56}, 80};

private Q_SLOTS:
    void sortedWithDuplicatesUntilFiltered()
    {
        RecipientListModel list(composer);
        // Watches countChanged so the last count it sent can be checked.
        QSignalSpy counts(&list, &RecipientListModel::countChanged);
        list.AddMobile(QStringLiteral("13900000002"));
        list.AddMobile(QStringLiteral("13900000001"));
        // The duplicate is kept and the list stays sorted as entries arrive.
        list.AddMobile(QStringLiteral("13900000002"));
        QCOMPARE(entries(list), (QStringList{"13900000001", "13900000002", "13900000002"}));
        // FilterDuplicates returns how many entries it removed, here the second 13900000002, and
        // the last countChanged carries the new count, 2.
        QCOMPARE(list.FilterDuplicates(), 1);
        QCOMPARE(entries(list), (QStringList{"13900000001", "13900000002"}));
        QCOMPARE(counts.constLast().constFirst().value<qsizetype>(), 2);
    }

    // Unchecked text (from the address book) sorts with the numbers in plain text order, short before
    // long, and the bulk path ends where adding one by one ends, limit included.
    void bulkEqualsOneByOne()
    {
        // The pool mixes an empty entry, short and overlong digit strings, a leading blank,
        // letters and Chinese text in with real numbers, so unchecked text has to sort among the
        // numbers.
        QStringList pool{"",
                         "0",
                         "1",
                         "10",
                         "13",
                         "13312345678",
                         "13800138000",
                         "13800138000",
                         "138001380001",
                         "01012345678",
                         "18912345678",
                         "abc",
                         "13a",
                         "张三",
                         "12345678901234567",
                         "1234567890123456",
                         " 13800138000",
                         "9"};
        // Fixed seeds make the random numbers and the shuffle the same on every run; bounded(2000)
        // keeps the 500 numbers between 13000000000 and 13000001999, so many of them repeat.
        QRandomGenerator random(7);
        for (int i = 0; i < 500; ++i)
            pool.append(QString::number(13000000000LL + random.bounded(2000)));
        QStringList shuffled = pool;
        std::shuffle(shuffled.begin(), shuffled.end(), std::mt19937(3));

        MessageComposer oneByOneLimits({70, 80, 70, 56}, 80);
        RecipientListModel oneByOne(oneByOneLimits);
        for (const QString &number : shuffled)
            oneByOne.AddMobile(number);

        MessageComposer bulkLimits({70, 80, 70, 56}, 80);
        RecipientListModel bulk(bulkLimits);
        NumberStore first, second;
        for (int i = 0; i < shuffled.size(); ++i)
            (i % 2 ? first : second).append(shuffled[i]);
        bulk.AddBulk(std::move(first));
        bulk.AddBulk(std::move(second));

        // Plain std::sort on QString gives the expected order, character by character, so a prefix
        // such as "13" comes before "13312345678".
        QStringList expected = pool;
        std::sort(expected.begin(), expected.end());
        QCOMPARE(entries(oneByOne), expected);
        QCOMPARE(entries(bulk), expected);
        // Both lists started at a limit of 80, and both paths must end at the same lowered limit
        // of 56.
        QCOMPARE(bulkLimits.ContentLimit(), 56);
        QCOMPARE(oneByOneLimits.ContentLimit(), 56);

        bulk.FilterDuplicates();
        // expected is already sorted, so std::unique keeps one copy of each entry, matching
        // FilterDuplicates.
        expected.erase(std::unique(expected.begin(), expected.end()), expected.end());
        QCOMPARE(entries(bulk), expected);
        QBuffer saved;
        saved.open(QIODevice::WriteOnly);
        // Each entry is written in the local code page followed by CRLF; the empty entry sorts
        // first and becomes an empty first line.
        QVERIFY(bulk.Numbers().writeLocalLines(saved));
        QCOMPARE(nelvo::decodeLocal(saved.data()),
                 expected.join(QStringLiteral("\r\n")) + QStringLiteral("\r\n"));
    }

    void historyNumbersKeepTheLimit()
    {
        MessageComposer limits({70, 80, 70, 56}, 80);
        RecipientListModel list(limits);
        NumberStore numbers;
        numbers.append(u"01012345678");
        // With Limit::Keep the entry is still added, but the composer's content limit stays at its
        // starting 80.
        list.AddBulk(std::move(numbers), RecipientListModel::Limit::Keep);
        QCOMPARE(limits.ContentLimit(), 80);
        QCOMPARE(list.Count(), 1);
    }

    void viewCellsAndDeletion()
    {
        RecipientListModel list(composer);
        for (int i = 0; i < 12; ++i)
            list.AddMobile(QString::number(13800000000LL + i));
        // Twelve entries at five to a row fill three rows, and the last row holds only two.
        QCOMPARE(list.rowCount(), 3);
        QCOMPARE(list.columnCount(), 5);
        // Cells run row by row: row 1, column 2 is entry 1 × 5 + 2 = 7.
        QCOMPARE(list.data(list.index(1, 2)).toString(), QStringLiteral("13800000007"));
        QCOMPARE(list.EntryOf(list.index(2, 1)), 11);
        // Cell (2,2) would be entry 12, past the last entry, so it has no flags and no data.
        QCOMPARE(list.flags(list.index(2, 2)), Qt::NoItemFlags);
        QVERIFY(!list.data(list.index(2, 2)).isValid());

        QItemSelection selection(list.index(0, 1), list.index(1, 1)); // entries 1 and 6
        selection.select(list.index(2, 0), list.index(2, 4));         // 10, 11 and two empty cells
        // Empty cells in the selection are skipped; entries 1, 6, 10 and 11 go, and the eight
        // listed below remain.
        QVERIFY(list.DeleteEntries(selection));
        QCOMPARE(entries(list), (QStringList{"13800000000", "13800000002", "13800000003", "13800000004",
                                             "13800000005", "13800000007", "13800000008", "13800000009"}));
    }

    void textImport_data()
    {
        QTest::addColumn<QByteArray>("file");
        QTest::addColumn<QStringList>("added");
        QTest::addColumn<QStringList>("rejected");
        // Each row gives the file bytes, the entries expected in the list in sorted order, and the
        // tokens rejected as not numbers.
        QTest::newRow("commas without blanks")
            << QByteArray("13800138000,abc,13900139000\r\n") << QStringList{"13800138000", "13900139000"}
            << QStringList{"abc"};
        // The blank after each comma is trimmed before the token is checked.
        QTest::newRow("commas with blanks")
            << QByteArray("13800138000, abc, 13900139000\r\n") << QStringList{"13800138000", "13900139000"}
            << QStringList{"abc"};
        // The empty token after a trailing comma is neither added nor rejected, and a last line
        // without a line break still counts.
        QTest::newRow("trailing comma adds nothing")
            << QByteArray("13800138000,\n13900139000") << QStringList{"13800138000", "13900139000"}
            << QStringList{};
        // An empty cell is no wrong number.
        QTest::newRow("leading comma adds nothing")
            << QByteArray(",13800138000\r\n") << QStringList{"13800138000"} << QStringList{};
        // A lone CR ends a line, blank lines are skipped and blanks around a token are trimmed;
        // the list comes out sorted, so 075512345678 comes before 13800138000.
        QTest::newRow("CR line breaks, blank lines skipped")
            << QByteArray("13800138000\r\r 075512345678 \r") << QStringList{"075512345678", "13800138000"}
            << QStringList{};
        // The bytes are in the local code page, so the Chinese token has to be decoded before it
        // can be rejected by name.
        QTest::newRow("local code page") << nelvo::encodeLocal(QStringLiteral("张三,13800138000\r\n"))
                                         << QStringList{"13800138000"} << QStringList{QStringLiteral("张三")};
    }
    void textImport()
    {
        QFETCH(QByteArray, file);
        QFETCH(QStringList, added);
        QFETCH(QStringList, rejected);
        QTemporaryDir dir;
        writeFile(dir.filePath("numbers.txt"), file);
        RecipientListModel list(composer);
        // No log is given; added counts the numbers that went into the list, and readError stays
        // empty for a readable file.
        const TextImportResult result = ImportNumberTextFile(list, dir.filePath("numbers.txt"), nullptr);
        QCOMPARE(entries(list), added);
        QCOMPARE(result.added, added.size());
        QCOMPARE(result.rejected, rejected);
        QVERIFY(result.readError.isEmpty());
    }

    void textImportCommandSavesRejectedTokens()
    {
        TempProgramFolder folder;
        // The working directory is moved to the folder root so the test can show that the rejected
        // file is not written relative to it; it is set back after the command.
        const QString previous = QDir::currentPath();
        QDir::setCurrent(folder.root());
        ScriptedPrompts *prompts = ScriptedPrompts::install();
        writeFile(folder.root() + "/numbers.txt",
                  nelvo::encodeLocal(QStringLiteral("13800138000,错,\r\n,x\r\n")));
        // The queued yes answers the warning, so the editor prompt follows it.
        prompts->queueYes();

        RecipientListModel list(composer);
        // The wait cursor shows while the file is read and is gone before the notice asks.
        QList<bool> busy;
        // Each switch of the busy indicator checks that no prompt has appeared yet; the indicator
        // is cleared straight after the command.
        nelvo::setBusyIndicator([&busy, prompts](bool on) {
            QCOMPARE(prompts->shown().size(), 0);
            busy << on;
        });
        ImportTextFileCommand(list, folder.root() + "/numbers.txt", nullptr);
        nelvo::setBusyIndicator({});
        QDir::setCurrent(previous);
        // The indicator was turned on once and off once, in that order.
        QCOMPARE(busy, (QList<bool>{true, false}));

        QCOMPARE(entries(list), QStringList{"13800138000"});
        // Beside the send-list files, wherever the working directory is; the empty token is no number.
        QCOMPARE(readFile(folder.sendlist() + "InputError.txt"),
                 nelvo::encodeLocal(QStringLiteral("错\r\nx\r\n")));
        QVERIFY(!QFile::exists(folder.root() + "/InputError.txt"));
        // Two prompts: the OK/Cancel warning that the wrong numbers were saved, then the editor
        // opened on the saved file.
        QCOMPARE(prompts->shown().size(), 2);
        QCOMPARE(prompts->shown()[0].caption, QStringLiteral("提示"));
        QCOMPARE(prompts->shown()[0].kind, QStringLiteral("okCancel"));
        QCOMPARE(prompts->shown()[0].icon, nelvo::Prompts::Icon::Warning);
        QVERIFY(prompts->shown()[0].text.startsWith(
            QStringLiteral("文件中手机号码已经成功导入，但部分错误号码无法导入\r\n这些号码被保存到")));
        QCOMPARE(prompts->shown()[1].kind, QStringLiteral("editor"));
        QCOMPARE(prompts->shown()[1].text, folder.sendlist() + "InputError.txt");
    }

    void unreadableFileIsLogged()
    {
        TempProgramFolder folder;
        TLogMgr log(10);
        RecipientListModel list(composer);
        // Reading a file that does not exist sets readError and writes exactly one log file in the
        // Log directory under the bin folder.
        const TextImportResult result = ImportNumberTextFile(list, folder.root() + "/missing.txt", &log);
        QVERIFY(!result.readError.isEmpty());
        const QStringList logs = QDir(folder.bin() + "Log").entryList(QDir::Files);
        QCOMPARE(logs.size(), 1);
        const QString line = QString::fromLocal8Bit(readFile(folder.bin() + "Log/" + logs.first()));
        // QVERIFY2 prints the line it read if the check fails.
        QVERIFY2(line.contains(QStringLiteral("[8] InputTextFile:Error--")), qPrintable(line));
    }
};

QTEST_GUILESS_MAIN(TestRecipientList)
#include "tst_recipientlist.moc"
