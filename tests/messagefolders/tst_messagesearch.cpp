/*
 * Fills a temporary database with a few message rows, then checks MessageSearch and the history
 * window against them. Before each test slot, init builds a fresh program folder, database
 * connection, global parameters, scripted prompts and a fixed clock, and cleanup drops them again.
 * The data-driven test runs each search to its end and compares the hits as "folder:text" pairs.
 * The big-table test inserts 2 * SliceRows + 5000 rows in one recursive query and follows the
 * paging through fetchMore. The window test drives the search box, folder tree, hit double click
 * and conversation actions with key and mouse events.
 */
#include "Clock.h"
#include "DataModule.h"
#include "FolderMessages.h"
#include "InputMethodTyping.h"
#include "MessageSearch.h"
#include "ScriptedPrompts.h"
#include "TempProgramFolder.h"
#include "TgParams.h"
#include "uit_RecSMSHistory.h"

#include <QDateEdit>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QMenu>
#include <QSqlQuery>
#include <QTableView>
#include <QTreeWidget>
#include <QtTest>

namespace {

// One message to insert into smssendlist: folder is the smsfolder id, and add uses time for both
// sendtime and committime.
struct Row
{
    QString loginid;
    int folder;
    QString smstype;
    QString sendlist;
    QString text;
    QString time;
};

// Every kind of row a search must tell apart: folders built in and the user's, another account, a
// spreadsheet row waiting in folder 4 (no folder of its own), texts with the wildcard characters.
const QList<Row> rows = {
    {"demo", 1, "接收", "13800000001", "明天开会", "2026-12-01 09:00:00"},
    {"demo", 2, "发送", "13900000002", "价格100%优惠", "2026-12-02 09:00:00"},
    {"demo", 3, "发送", "13700000003", "a_b test", "2026-12-03 09:00:00"},
    {"demo", 10, "发送", "13800000001", "Hello World", "2026-12-04 09:00:00"},
    {"other", 1, "接收", "13800000001", "明天开会 other", "2026-12-05 09:00:00"},
    {"demo", 4, "发送", "13800000001", "明天开会 waiting", "2026-12-06 09:00:00"},
    {"demo", 2, "发送", "13600000006", "100 percent axb", "2026-12-07 09:00:00"},
};

} // namespace

// The search of the message log: what it finds across the account's folders, that it reads a big table
// in slices and pages, and the window's results mode.
class TestMessageSearch : public QObject
{
    Q_OBJECT

    std::unique_ptr<TempProgramFolder> m_folder;
    std::unique_ptr<TdmData> m_data;
    ScriptedPrompts *m_prompts = nullptr;

    // Inserts one Row with listcount 1 and read 1, passing each field as a named placeholder
    // value, so the % and _ in the texts are stored as plain characters.
    void add(const Row &row)
    {
        m_data->Query(
            QStringLiteral("insert into smssendlist (loginid, smsfolder, smstype, sendlist, listcount, "
                           "sendtext, sendtime, committime, read) values (:l, :f, :t, :s, 1, :x, :st, "
                           ":st, 1)"),
            {{QStringLiteral(":l"), row.loginid},
             {QStringLiteral(":f"), row.folder},
             {QStringLiteral(":t"), row.smstype},
             {QStringLiteral(":s"), row.sendlist},
             {QStringLiteral(":x"), row.text},
             {QStringLiteral(":st"), row.time}});
    }

    // Renders the hits in model order as "folderId:sendtext", so the Hello World row becomes
    // "10:Hello World" and one QCOMPARE checks both the hits and their order.
    static QStringList found(const MessageSearch &search)
    {
        QStringList out;
        for (int row = 0; row < search.rowCount(); ++row)
            out << QString::number(search.Found(row).folderId) + QLatin1Char(':') +
                       search.Found(row).message.sendtext;
        return out;
    }

private Q_SLOTS:
    // Runs before each slot. The clock is pinned to a moment later than every row's time. Folder
    // 10 and the contact 张三 on 13800000001 exist before the rows are added, so a search by name
    // can reach that number.
    void init()
    {
        m_folder = std::make_unique<TempProgramFolder>();
        m_data = std::make_unique<TdmData>(m_folder->database());
        gParams = TgParams{};
        gParams.LoginID = QStringLiteral("demo");
        gParams.SmsLengths = {70, 70, 70, 56};
        m_prompts = ScriptedPrompts::install();
        nelvo::setClock([] { return QDateTime(QDate(2026, 12, 12), QTime(10, 0)); });
        m_data->Query(QStringLiteral("insert into smsfolder values (10, '客户', 1)"));
        m_data->Query(QStringLiteral("insert into customer (name, mobile, company, customergroupID) values "
                                     "('张三', '13800000001', '', '(1)')"));
        for (const Row &row : rows)
            add(row);
    }
    // Drops the connection before the folder that holds its database file, then passes an empty
    // clock so the next slot does not inherit the fixed one.
    void cleanup()
    {
        m_data.reset();
        m_folder.reset();
        nelvo::setClock({});
    }

    // Hits are listed newest first, so the folder 10 row comes before the older inbox row. The
    // other account's row and the folder 4 row also hold the number and 开会 but must stay out. The
    // "100 percent axb" row would match "%" or "a_b" if those were read as wildcards, so it must
    // never appear.
    void findsAcrossTheAccountsFolders_data()
    {
        QTest::addColumn<QString>("text");
        QTest::addColumn<QStringList>("expected");
        const QString inbox = QStringLiteral("1:明天开会");
        const QString hello = QStringLiteral("10:Hello World");
        QTest::newRow("number") << "1380000" << QStringList{hello, inbox};
        QTest::newRow("contact name") << "张三" << QStringList{hello, inbox};
        QTest::newRow("text") << "开会" << QStringList{inbox};
        QTest::newRow("text, other case") << "hello" << QStringList{hello};
        QTest::newRow("% is a character") << "%" << QStringList{QStringLiteral("2:价格100%优惠")};
        QTest::newRow("_ is a character") << "a_b" << QStringList{QStringLiteral("3:a_b test")};
        QTest::newRow("no hit") << "不存在" << QStringList{};
        // Whitespace alone is expected to find nothing rather than every row.
        QTest::newRow("blank") << "  " << QStringList{};
    }
    // FinishAll reads every remaining slice, so the comparison does not depend on how much a first
    // page held.
    void findsAcrossTheAccountsFolders()
    {
        QFETCH(QString, text);
        QFETCH(QStringList, expected);
        MessageSearch search(*m_data);
        search.Run(QStringLiteral("demo"), text);
        search.FinishAll();
        QCOMPARE(found(search), expected);
        QVERIFY(search.IsComplete());
    }

    // A table of many slices: the first page comes while the rest waits for the view, and reading on
    // finds every hit once, newest first.
    void aBigTableIsSearchedInSlicesAndPages()
    {
        // Two full slices plus a partial third, so reading has to cross slice boundaries.
        const int total = 2 * MessageSearch::SliceRows + 5000;
        // The recursive query numbers the rows 1 to total. Only multiples of 100 get the search
        // text followed by their number, so the hits number total / 100, and the newest hit is the
        // last row inserted.
        m_data->Query(
            QStringLiteral(
                "insert into smssendlist (loginid, smsfolder, smstype, sendlist, listcount, sendtext, "
                "sendtime, committime) with recursive n(i) as (select 1 union all select i + 1 from n "
                "where i < %1) select 'demo', 2, '发送', '13500000000', 1, case when i % 100 = 0 then "
                "'找我 ' || cast(i as varchar) else '别的' end, '2026-12-08 09:00:00', "
                "'2026-12-08 09:00:00' from n")
                .arg(total));
        const int hits = total / 100;
        MessageSearch search(*m_data);
        search.Run(QStringLiteral("demo"), QStringLiteral("找我"));
        // The first page arrives asynchronously. It must hold at least PageHits hits but not all
        // of them, leaving more for fetchMore and a summary containing 向下滚动.
        QTRY_VERIFY(!search.IsSearching());
        QVERIFY(search.rowCount() >= MessageSearch::PageHits);
        QVERIFY(search.rowCount() < hits);
        QVERIFY(search.canFetchMore());
        QVERIFY(search.Summary().contains(QStringLiteral("向下滚动")));
        search.fetchMore();
        QTRY_VERIFY(!search.IsSearching());
        search.FinishAll();
        QCOMPARE(search.rowCount(), hits);
        QVERIFY(search.IsComplete());
        QCOMPARE(search.Summary(), QStringLiteral("找到 %1 条").arg(hits));
        // Ids strictly decrease down the list, which shows the newest-first order and that no hit
        // appears twice.
        for (int row = 1; row < search.rowCount(); ++row)
            QVERIFY(search.Found(row - 1).message.id > search.Found(row).message.id);
        // The top hit carries the highest number, from the final row inserted.
        QCOMPARE(search.Found(0).message.sendtext, QStringLiteral("找我 %1").arg(total));
    }

    // OpenConversation is replaced by a recorder, so each way of opening a conversation only
    // appends its number to the list.
    void theWindowShowsResultsAndReturnsToTheFolder()
    {
        TfrmRecSMSHistory window(*m_data, [] { return nullptr; });
        QStringList conversations;
        window.OpenConversation = [&conversations](const QString &number) { conversations << number; };
        window.resize(1024, 600);
        window.show();
        window.FormShow(); // the inbox, where the last week holds nothing
        QVERIFY(QTest::qWaitForWindowActive(&window));
        QCOMPARE(window.Messages().rowCount(), 0);

        // Ctrl+F on the grid must move focus to the search box. Typing there switches the window
        // to results without any confirming key.
        QTest::keyClick(window.grdHistory, Qt::Key_F, Qt::ControlModifier);
        QVERIFY(window.edtSearch->hasFocus());
        QTest::keyClicks(window.edtSearch, QStringLiteral("hello"));
        QTRY_VERIFY(window.IsShowingSearch());
        QTRY_COMPARE(window.Search().rowCount(), 1);
        // The folder column shows the folder's name from smsfolder, not its id 10.
        QCOMPARE(window.grdSearch->model()->index(0, MessageSearch::ColFolder).data().toString(),
                 QStringLiteral("客户"));
        QTRY_COMPARE(window.lblSearch->text(), QStringLiteral("找到 1 条"));
        QCOMPARE(window.lstMobiles->item(0)->text(), QStringLiteral("13800000001"));

        // The folder tree stays usable: choosing a folder leaves the results.
        window.tvSMS->setCurrentItem(window.tvSMS->topLevelItem(0)->child(1));
        // Leaving the results also empties the box, so a new search needs new text.
        QVERIFY(!window.IsShowingSearch());
        QVERIFY(window.edtSearch->text().isEmpty());

        // A result's double click shows it in its folder, whatever the dates said.
        window.edtSearch->setText(QStringLiteral("hello"));
        QTRY_COMPARE(window.Search().rowCount(), 1);
        window.ShowFoundMessage(0);
        QVERIFY(!window.IsShowingSearch());
        // The hit opens in its own folder 10, with its row selected in the message grid.
        QCOMPARE(window.CurrentFolder()->smsfolderid, 10);
        QCOMPARE(window.Messages().rowCount(), 1);
        QCOMPARE(window.grdHistory->currentIndex().row(), 0);

        // The one number of a message opens 会话: its cell, the number list, the row menu.
        const QModelIndex number = window.Messages().index(0, 6);
        QVERIFY(QMetaObject::invokeMethod(window.grdHistory, "doubleClicked", Q_ARG(QModelIndex, number)));
        const QPoint item = window.lstMobiles->visualItemRect(window.lstMobiles->item(0)).center();
        // A single click selects the list item before the double click opens it.
        QTest::mouseClick(window.lstMobiles->viewport(), Qt::LeftButton, {}, item);
        QTest::mouseDClick(window.lstMobiles->viewport(), Qt::LeftButton, {}, item);
        // Called by hand so the menu's enabled state matches the current row before it is checked
        // and triggered.
        window.UpdateRowMenu();
        QVERIFY(window.mnuConversation->isEnabled());
        window.mnuConversation->trigger();
        // Three entries, one each from the cell, the number list and the menu.
        QCOMPARE(conversations, QStringList(3, QStringLiteral("13800000001")));

        // Emptying the box returns to the folder as it was.
        TypeThroughInputMethod(window.edtSearch, QStringLiteral("kai'hui"), QStringLiteral("开会"));
        QTRY_VERIFY(window.IsShowingSearch());
        window.edtSearch->clear();
        QTRY_VERIFY(!window.IsShowingSearch());
        // Back in folder 10 with its one row, and no prompt was shown at any step.
        QCOMPARE(window.Messages().rowCount(), 1);
        QVERIFY(m_prompts->shown().isEmpty());
    }
};

QTEST_MAIN(TestMessageSearch)
#include "tst_messagesearch.moc"
