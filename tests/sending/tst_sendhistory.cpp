/*
 * Checks the send-history query and the taking of numbers from a history row back into a recipient
 * list. initTestCase fills one shared database once with eight rows, and the tests only read it
 * afterwards. The rows fall inside and just outside the date window and mix status, type and
 * account, so each filter case shows which rows the query leaves out. Each import case builds a
 * fresh composer and model, then checks the result kind, the final list and that the content limit
 * is unchanged.
 */
#include "DataModule.h"
#include "LocalCodec.h"
#include "MessageComposer.h"
#include "RecipientListModel.h"
#include "SendHistory.h"
#include "TempProgramFolder.h"

#include <QFile>
#include <QtTest>

namespace {

// Plain C strings, decoded as UTF-8 when the row is inserted.
struct HistoryRow
{
    const char *loginid;
    const char *sendtime;
    const char *text;
    int status;
    const char *type;
};

// Every row gets the same recipient, a count of 1 and folder 2. Only the account, send time, text,
// status, type and the given committime vary.
void insertRow(TdmData &data, const HistoryRow &row, const QString &committime)
{
    data.Query(
        QStringLiteral("insert into smssendlist (loginid, sendlist, sendtext, sendtime, listcount, "
                       "committime, smsfolder, sendstatus, smstype) values (:l, '13900000000', :t, :s, "
                       "1, :c, 2, :st, :ty)"),
        {{QStringLiteral(":l"), QString::fromUtf8(row.loginid)},
         {QStringLiteral(":t"), QString::fromUtf8(row.text)},
         {QStringLiteral(":s"), QString::fromUtf8(row.sendtime)},
         {QStringLiteral(":c"), committime},
         {QStringLiteral(":st"), row.status},
         {QStringLiteral(":ty"), QString::fromUtf8(row.type)}});
}

// Collects column 2 of each result row in the query's order. A row whose column 5 is not the
// expected state text gives "?", so a wrong state shows up in the compared list.
QStringList texts(QSqlQuery query)
{
    QStringList out;
    while (query.next()) {
        // The constant state column reads the same on every row.
        out.append(query.value(5).toString() == QStringLiteral("提交成功") ? query.value(2).toString()
                                                                           : QStringLiteral("?"));
    }
    return out;
}

} // namespace

class TestSendHistory : public QObject
{
    Q_OBJECT

    std::unique_ptr<TempProgramFolder> m_folder;
    std::unique_ptr<TdmData> m_data;

private Q_SLOTS:
    // Built once for all cases, as no case writes to this database.
    void initTestCase()
    {
        m_folder = std::make_unique<TempProgramFolder>();
        m_data = std::make_unique<TdmData>(m_folder->database());
        const HistoryRow rows[] = {
            {"demo", "2026-03-09 23:59:59", "before the start", 1, "发送"},
            {"demo", "2026-03-10 00:00:00", "first moment 开会", 1, "发送"},
            {"demo", "2026-03-12 12:00:00", "discount 50% off", 1, "发送"},
            {"demo", "2026-03-14 23:59:59", "last moment 开会", 1, "发送"},
            {"demo", "2026-03-15 00:00:00", "after the end", 1, "发送"},
            {"demo", "2026-03-12 09:00:00", "failed 开会", 0, "发送"},
            {"demo", "2026-03-12 10:00:00", "received 开会", 1, "接收"},
            {"other", "2026-03-12 11:00:00", "other account 开会", 1, "发送"},
        };
        // Submission times run opposite to the send times, so the order is visibly the submission's.
        int minute = 59;
        // The minute counts down from 59, so later rows get earlier committimes. The expected
        // lists follow committime, newest first; for example, the three rows inside the window get
        // minutes 58, 57 and 56.
        for (const HistoryRow &row : rows)
            insertRow(*m_data, row, QStringLiteral("2026-03-20 10:%1:00").arg(minute--));
    }

    void filters_data()
    {
        QTest::addColumn<QDate>("start");
        QTest::addColumn<QDate>("end");
        QTest::addColumn<QString>("keyword");
        QTest::addColumn<QStringList>("listed");
        const QDate d10(2026, 3, 10);
        const QDate d14(2026, 3, 14);
        // Both boundary days are whole: midnight of the start day and the last second of the end
        // day are included, while the second before and the second after are not. Failed, received
        // and other-account rows inside the window are excluded.
        QTest::newRow("whole days, newest submission first")
            << d10 << d14 << "" << QStringList{"first moment 开会", "discount 50% off", "last moment 开会"};
        QTest::newRow("keyword") << d10 << d14 << "开会"
                                 << QStringList{"first moment 开会", "last moment 开会"};
        // % and _ match as plain characters rather than LIKE wildcards. No stored text has an
        // underscore, so that case lists nothing.
        QTest::newRow("wildcards taken literally") << d10 << d14 << "50%" << QStringList{"discount 50% off"};
        QTest::newRow("underscore taken literally") << d10 << d14 << "_" << QStringList{};
        // A start after the end gives an empty list; the dates are not swapped.
        QTest::newRow("start after end") << d14 << d10 << "" << QStringList{};
        QTest::newRow("one day") << QDate(2026, 3, 15) << QDate(2026, 3, 15) << ""
                                 << QStringList{"after the end"};
    }

    void filters()
    {
        QFETCH(QDate, start);
        QFETCH(QDate, end);
        QFETCH(QString, keyword);
        QFETCH(QStringList, listed);
        QCOMPARE(texts(QuerySendHistory(*m_data, QStringLiteral("demo"), {start, end, keyword})), listed);
    }

    void hostileKeywordIsJustText()
    {
        // Quotes and SQL keywords in the keyword match no text, and the count query below still
        // running shows the table survived.
        const QString keyword = QStringLiteral("' or 1=1; drop table smssendlist; --");
        QCOMPARE(texts(QuerySendHistory(*m_data, QStringLiteral("demo"),
                                        {QDate(2000, 1, 1), QDate(2100, 1, 1), keyword})),
                 QStringList());
        QVERIFY(m_data->Query(QStringLiteral("select count(*) from smssendlist")).next());
    }

    void importTakesNumbersBack_data()
    {
        QTest::addColumn<double>("listCount");
        QTest::addColumn<QByteArray>("fileBytes"); // empty: the row names a number, not a file
        QTest::addColumn<QString>("sendList");
        QTest::addColumn<int>("kind");
        QTest::addColumn<QStringList>("list");
        using K = HistoryImportResult::Kind;
        // With a count of 1, sendList is itself the number. With a larger count, sendList is the
        // path of a number file.
        QTest::newRow("one-number row") << 1.0 << QByteArray() << "15900000009" << int(K::Added)
                                        << QStringList{"13000000000", "15900000009"};
        // The file is unordered and has a blank line, yet the list ends up ascending and only 3
        // numbers are added.
        QTest::newRow("number file") << 3.0 << QByteArray("13800000003\r\n13800000001\r\n\r\n13800000002\r\n")
                                     << "" << int(K::Added)
                                     << QStringList{"13000000000", "13800000001", "13800000002",
                                                    "13800000003"};
        // One masked entry stops the whole file: even the clean number in it is not added.
        QTest::newRow("masked numbers") << 2.0 << QByteArray("138****0001\r\n13800000002\r\n") << ""
                                        << int(K::Masked) << QStringList{"13000000000"};
        QTest::newRow("file gone") << 2.0 << QByteArray() << "/nonexistent/20260101succ.txt"
                                   << int(K::MissingFile) << QStringList{"13000000000"};
    }

    void importTakesNumbersBack()
    {
        QFETCH(double, listCount);
        QFETCH(QByteArray, fileBytes);
        QFETCH(QString, sendList);
        QFETCH(int, kind);
        QFETCH(QStringList, list);

        if (!fileBytes.isEmpty()) {
            // The file is written into the sendlist folder, and QFile's destructor at the end of
            // the block closes it before the import reads it.
            sendList = m_folder->sendlist() + QStringLiteral("20260312120000succ.txt");
            QFile file(sendList);
            QVERIFY(file.open(QIODevice::WriteOnly | QIODevice::Truncate));
            file.write(fileBytes);
        }
        // The limit is read after one mobile number is added, so the import is judged against that
        // limit.
        MessageComposer composer{{60, 70, 70, 56}, 70};
        composer.ResetLimit();
        RecipientListModel model(composer);
        model.AddMobile(QStringLiteral("13000000000"));
        const int limit = composer.ContentLimit();

        const HistoryImportResult result = ImportSendHistoryNumbers(model, listCount, sendList);
        QCOMPARE(int(result.kind), kind);
        QStringList entries;
        for (qsizetype i = 0; i < model.Count(); ++i)
            entries.append(model.Number(i));
        QCOMPARE(entries, list);
        // added leaves out the number that was in the list before the import, hence size minus
        // one.
        QCOMPARE(result.added, list.size() - 1);
        // Taken-back numbers leave the limit to the recalculation before the send.
        QCOMPARE(composer.ContentLimit(), limit);
        // Only the Added kind produces no message; every other kind explains itself to the user.
        QCOMPARE(HistoryImportMessage(result).isEmpty(), kind == int(HistoryImportResult::Kind::Added));
    }
};

QTEST_GUILESS_MAIN(TestSendHistory)
#include "tst_sendhistory.moc"
