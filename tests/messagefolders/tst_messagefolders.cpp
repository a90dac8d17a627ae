/*
 * Drives the message-folder window end to end over a throw-away installation. FoldersFixture fixes
 * the clock and the global parameters, builds the data module and web interface, writes rows
 * straight into smssendlist, and only then opens the window, which reads its folders and messages
 * as it opens. The compose window is made lazily through the factory the window is given. Each
 * test works the window through its slots, tree, grid and menus, then checks the grid model, menu
 * states, compose window, prompts or database. init installs ScriptedPrompts before every test, so
 * each box answers from a queue and the last prompt can be read back.
 */
#include "Clock.h"
#include "DataModule.h"
#include "FolderMessages.h"
#include "IniFile.h"
#include "RecipientListModel.h"
#include "ScriptedPrompts.h"
#include "TempProgramFolder.h"
#include "TgParams.h"
#include "Workbook.h"
#include "uit_RecSMSHistory.h"
#include "uit_SendSMS.h"
#include "uit_SendSMSAll.h"
#include "webService.h"

#include <QCheckBox>
#include <QComboBox>
#include <QDateEdit>
#include <QHeaderView>
#include <QLineEdit>
#include <QListWidget>
#include <QMenu>
#include <QPlainTextEdit>
#include <QSplitter>
#include <QSqlQuery>
#include <QTableView>
#include <QTreeWidget>
#include <QtTest>

namespace {

// The fixed "now" each fixture hands to the clock. It makes the default date range and any new
// time stamps the same on every run; theQueryTakesWholeDaysAndUndatedRows expects the range to
// start seven days before it.
const QDateTime today(QDate(2026, 12, 12), QTime(10, 0, 0));

// Defaults describe one unread received message of account demo in folder 1, dated inside the
// default range. Tests change only the fields they test and pass the rest to FoldersFixture::add.
struct Message
{
    QString loginid = QStringLiteral("demo");
    int folder = 1;
    QString smstype = QStringLiteral("接收");
    QString sendlist = QStringLiteral("13800138000");
    int listcount = 1;
    QString text = QStringLiteral("你好");
    // A QVariant rather than a QString, so a test can bind a null send time and store an undated
    // row.
    QVariant sendtime = QStringLiteral("2026-12-10 08:00:00");
    QString committime = QStringLiteral("2026-12-10 08:00:00");
    // Left empty by default, which the compose window reads as no schedule.
    QString schetime;
    // 0 keeps the row unread, which anUnreadRowIsMarkedReadWhileCurrent starts from.
    int read = 0;
};

} // namespace

// A throw-away installation, the shared objects the main window would own, and the window over them.
struct FoldersFixture
{
    // Declared first, so it is built before the data module that opens its database and destroyed
    // after it.
    TempProgramFolder folder;
    // Created in the constructor only after gParams is filled in.
    std::unique_ptr<TdmData> data;
    std::unique_ptr<TwebInterFace> web;
    // Stays null until the window's factory first asks for a compose window.
    std::unique_ptr<TfrmSendSMSAll> compose;
    // Made by open(), after the test has written its rows.
    std::unique_ptr<TfrmRecSMSHistory> window;

    // gParams is global, so it is reset to defaults here before anything reads it.
    // psmsfoldersequence 10 is the sequence value a new folder starts from: it becomes 11 after
    // one creation and stays 10 after a cancelled one.
    FoldersFixture()
    {
        nelvo::setClock([] { return today; });
        gParams = TgParams{};
        gParams.LoginID = QStringLiteral("demo");
        gParams.psmsfoldersequence = 10;
        gParams.SmsLengths = {70, 70, 70, 56};
        data = std::make_unique<TdmData>(folder.database());
        web = std::make_unique<TwebInterFace>();
    }
    // The windows are closed here, before the fixed clock is removed. The window goes before
    // compose because its factory hands out compose's pointer. The window also writes its
    // remembered folder as it closes.
    ~FoldersFixture()
    {
        window.reset();
        compose.reset();
        nelvo::setClock({});
    }

    // Every field is bound as a parameter, so quotes or a null send time reach the column as they
    // are. It returns the new row's key from lastInsertId.
    qint64 add(const Message &m)
    {
        QSqlQuery q = data->Query(
            QStringLiteral(
                "insert into smssendlist (loginid, smsfolder, smstype, sendlist, listcount, sendtext, "
                "sendtime, committime, schetime, read) values (:l, :f, :t, :s, :c, :x, :st, :ct, :sc, :r)"),
            {{QStringLiteral(":l"), m.loginid},
             {QStringLiteral(":f"), m.folder},
             {QStringLiteral(":t"), m.smstype},
             {QStringLiteral(":s"), m.sendlist},
             {QStringLiteral(":c"), m.listcount},
             {QStringLiteral(":x"), m.text},
             {QStringLiteral(":st"), m.sendtime},
             {QStringLiteral(":ct"), m.committime},
             {QStringLiteral(":sc"), m.schetime},
             {QStringLiteral(":r"), m.read}});
        return q.lastInsertId().toLongLong();
    }
    // The condition is appended to the statement text, so only literals written in the tests go
    // in. It returns -1 if the count query yields no row.
    int count(const QString &where)
    {
        QSqlQuery q = data->Query(QStringLiteral("select count(*) from smssendlist where ") + where);
        return q.next() ? q.value(0).toInt() : -1;
    }

    // The factory makes the compose window on first request and returns the same one afterwards.
    // This lets reply, forward and resend in one test all fill one compose window. The tests read
    // the tree, the current folder and the grid as soon as this returns.
    TfrmRecSMSHistory &open()
    {
        window = std::make_unique<TfrmRecSMSHistory>(*data, [this] {
            if (!compose)
                compose = std::make_unique<TfrmSendSMSAll>(*web, *data, nullptr);
            return compose.get();
        });
        window->resize(1024, 600);
        window->show();
        window->FormShow();
        return *window;
    }
    // Destroying the window first makes it store its state. The new window then reads the folders
    // back from the database, which proves what was stored.
    void reopen()
    {
        window.reset();
        open();
    }
    // Makes a folder current the way a click does.
    void choose(int position)
    {
        // Position 0 is the root and position n is the root's child n-1. Tests use 1 to 3 for the
        // built-in folders and 4 onwards for folders they insert. setCurrentItem raises the same
        // current-item change a click does.
        QTreeWidgetItem *root = window->tvSMS->topLevelItem(0);
        window->tvSMS->setCurrentItem(position == 0 ? root : root->child(position - 1));
    }
    // Covers only the rows the model has fetched so far, in grid order, so a large folder can
    // yield fewer rows than it holds.
    QStringList texts()
    {
        QStringList result;
        for (int row = 0; row < window->Messages().rowCount(); ++row)
            result << window->Messages().Row(row).sendtext;
        return result;
    }
    // Rows are selected whole through the selection model. The first row given then becomes
    // current with NoUpdate, so the selection is kept. For example, {2, 1} makes row 2 current
    // with row 1 also selected. An empty list only clears the selection.
    void selectRows(const QList<int> &rows)
    {
        QTableView *grid = window->grdHistory;
        grid->clearSelection();
        for (int row : rows)
            grid->selectionModel()->select(grid->model()->index(row, 0),
                                           QItemSelectionModel::Select | QItemSelectionModel::Rows);
        if (!rows.isEmpty())
            grid->selectionModel()->setCurrentIndex(grid->model()->index(rows.first(), 0),
                                                    QItemSelectionModel::NoUpdate);
    }
};

// m_prompts is replaced by init before every test function; the tests queue answers on it and read
// its last prompt.
class TestMessageFolders : public QObject
{
    Q_OBJECT
    ScriptedPrompts *m_prompts = nullptr;

private Q_SLOTS:
    // Runs before each test function, so no queued answer carries over from one test to the next.
    void init() { m_prompts = ScriptedPrompts::install(); }

    // A stored 0 (the root) and a value past the last folder both fall back to folder 1, as a
    // missing key does. A stored 2 restores folder 2.
    void theRememberedFolderIsRestored_data()
    {
        QTest::addColumn<int>("stored"); // -1: no key
        QTest::addColumn<int>("folderId");
        QTest::newRow("missing") << -1 << 1;
        QTest::newRow("second") << 2 << 2;
        QTest::newRow("root") << 0 << 1;
        QTest::newRow("beyond the last") << 99 << 1;
    }

    // The tree's current item must carry the current folder's name, so the tree and the window
    // agree on which folder is current.
    void theRememberedFolderIsRestored()
    {
        QFETCH(int, stored);
        QFETCH(int, folderId);
        FoldersFixture f;
        if (stored >= 0)
            IniWriteInt(f.folder.configFile(), QStringLiteral("SMS"), QStringLiteral("CurrentFolder"),
                        stored);
        f.open();
        QCOMPARE(f.window->CurrentFolder()->smsfolderid, folderId);
        QCOMPARE(f.window->tvSMS->currentItem()->text(0), f.window->CurrentFolder()->smsfoldername);
        // Leaving with the root current stores 0.
        f.choose(0);
        QVERIFY(!f.window->CurrentFolder());
        f.window.reset();
        QCOMPARE(
            IniReadInt(f.folder.configFile(), QStringLiteral("SMS"), QStringLiteral("CurrentFolder"), -1), 0);
    }

    // The range takes whole days: the first second of the start day and the last second of the end
    // day are in, one second either side is out. A row with a null send time is shown whatever its
    // commit time. Another account's message and folder 2's message stay out.
    void theQueryTakesWholeDaysAndUndatedRows()
    {
        FoldersFixture f;
        auto at = [&f](const QString &text, const QVariant &sendtime, const QString &committime) {
            Message m;
            m.text = text;
            m.sendtime = sendtime;
            m.committime = committime;
            f.add(m);
        };
        at(QStringLiteral("first day"), QStringLiteral("2026-12-05 00:00:00"),
           QStringLiteral("2026-12-05 00:00:00"));
        at(QStringLiteral("last second"), QStringLiteral("2026-12-12 23:59:59"),
           QStringLiteral("2026-12-12 23:59:59"));
        at(QStringLiteral("undated"), QVariant(QMetaType(QMetaType::QString)),
           QStringLiteral("2026-01-01 00:00:00"));
        at(QStringLiteral("day before"), QStringLiteral("2026-12-04 23:59:59"),
           QStringLiteral("2026-12-04 23:59:59"));
        at(QStringLiteral("day after"), QStringLiteral("2026-12-13 00:00:00"),
           QStringLiteral("2026-12-13 00:00:00"));
        Message other;
        other.loginid = QStringLiteral("someone");
        f.add(other);
        Message sent;
        sent.folder = 2;
        f.add(sent);

        // The start date edit shows the fixed day minus seven.
        f.open();
        QCOMPARE(f.window->datStartTime->date(), QDate(2026, 12, 5));
        // Newest commit time first. The undated row has the oldest commit time, so it comes last.
        QCOMPARE(f.texts(), (QStringList{QStringLiteral("last second"), QStringLiteral("first day"),
                                         QStringLiteral("undated")}));
        // Clicking the root keeps the rows; the next folder shows its own.
        f.choose(0);
        QCOMPARE(f.texts().size(), 3);
        f.choose(2);
        QCOMPARE(f.texts(), QStringList{QStringLiteral("你好")});
    }

    // % and _ stay LIKE wildcards: "100%分" finds "100 分", and "a_b" finds both "axb" and "a_b".
    // The quote and the injection text are bound: one finds its own row, the other finds nothing.
    // The folder table is untouched afterwards.
    void theTextFilterIsBoundAndKeepsItsWildcards_data()
    {
        QTest::addColumn<QString>("filter");
        QTest::addColumn<QStringList>("found");
        QTest::newRow("percent") << QStringLiteral("100%分") << QStringList{QStringLiteral("100 分")};
        QTest::newRow("underscore") << QStringLiteral("a_b")
                                    << QStringList{QStringLiteral("axb"), QStringLiteral("a_b")};
        QTest::newRow("quote") << QStringLiteral("O'Brien") << QStringList{QStringLiteral("O'Brien说")};
        QTest::newRow("injection") << QStringLiteral("x'); drop table smsfolder;--") << QStringList{};
    }

    void theTextFilterIsBoundAndKeepsItsWildcards()
    {
        QFETCH(QString, filter);
        QFETCH(QStringList, found);
        FoldersFixture f;
        // Each row gets its own minute, so the newest-first order of found is fixed: axb (minute
        // 1) comes before a_b (minute 0).
        int minute = 0;
        for (const QString &text : {QStringLiteral("a_b"), QStringLiteral("axb"), QStringLiteral("100 分"),
                                    QStringLiteral("O'Brien说")}) {
            Message m;
            m.text = text;
            m.committime = QStringLiteral("2026-12-10 08:%1:00").arg(minute++, 2, 10, QLatin1Char('0'));
            f.add(m);
        }
        f.open();
        f.window->edtContent->setText(filter);
        f.window->btnQueryClick();
        QCOMPARE(f.texts(), found);
        // The three built-in folders are still there, so the typed text ran no statement of its
        // own.
        QCOMPARE(folders::ReadFolders(*f.data).size(), 3);
    }

    // One message and two contacts with its number: the join lists the message once per contact.
    // The names are sorted before comparing because the test does not fix which row comes first.
    void aNumberOfTwoContactsIsListedWithEachName()
    {
        FoldersFixture f;
        f.add({});
        for (const QString &name : {QStringLiteral("张三"), QStringLiteral("李四")})
            f.data->Query(QStringLiteral("insert into customer (name, mobile) values (:n, '13800138000')"),
                          {{QStringLiteral(":n"), name}});
        f.open();
        QCOMPARE(f.window->Messages().rowCount(), 2);
        QStringList names{f.window->Messages().Row(0).name, f.window->Messages().Row(1).name};
        names.sort();
        QCOMPARE(names, (QStringList{QStringLiteral("张三"), QStringLiteral("李四")}));
    }

    // The grid lists newest first, so row 0 is the sent message, committed a day later. A received
    // row enables reply but not resend, and a sent row the reverse. Two rows leave only move and
    // delete, and no row leaves nothing enabled.
    void theRowMenuFollowsTheRows_data()
    {
        QTest::addColumn<QList<int>>("selected");
        QTest::addColumn<QString>("enabled"); // of return, resend, transfer, move, delete: 1 or 0
        // Rows: 0 received, 1 sent (newest first).
        QTest::newRow("received") << QList<int>{1} << QStringLiteral("10111");
        QTest::newRow("sent") << QList<int>{0} << QStringLiteral("01111");
        QTest::newRow("two rows") << QList<int>{0, 1} << QStringLiteral("00011");
        QTest::newRow("none") << QList<int>{} << QStringLiteral("00000");
    }

    // Folder 10 is inserted by hand, so the sequence is moved past it. choose(4) then shows that
    // first user folder.
    void theRowMenuFollowsTheRows()
    {
        QFETCH(QList<int>, selected);
        QFETCH(QString, enabled);
        FoldersFixture f;
        const qint64 userFolder = 10;
        f.data->Query(QStringLiteral("insert into smsfolder values (10, '客户', 1)"));
        gParams.psmsfoldersequence = 11;
        Message received;
        received.folder = userFolder;
        f.add(received);
        Message sent = received;
        sent.smstype = QStringLiteral("发送");
        sent.committime = QStringLiteral("2026-12-11 08:00:00");
        f.add(sent);
        f.open();
        f.choose(4);
        QCOMPARE(f.window->Messages().rowCount(), 2);
        // With no selection the current index is cleared too, so the menu sees no row at all.
        if (selected.isEmpty())
            f.window->grdHistory->setCurrentIndex(QModelIndex());
        else
            f.selectRows(selected);
        // Called directly, so the states are computed exactly for the selection just made.
        f.window->UpdateRowMenu();
        const QList<QAction *> commands{f.window->mnuReturn, f.window->mnuReSend, f.window->mnuTransfer,
                                        f.window->mnuMoveFolder->menuAction(), f.window->mnuDeleteSMS};
        QString actual;
        for (QAction *command : commands)
            actual += command->isEnabled() ? u'1' : u'0';
        QCOMPARE(actual, enabled);
        // A move-to item is enabled only when rows are selected, and never for the folder they
        // already sit in.
        for (QAction *move : f.window->mnuMoveFolder->actions())
            QCOMPARE(move->isEnabled(), !selected.isEmpty() && move->data().toInt() != userFolder);
    }

    // Both stored schedule forms, fourteen digits and dashed, give the same schedule in the
    // compose window. An empty one leaves the schedule off.
    void replyResendAndForwardFillTheComposeWindow_data()
    {
        QTest::addColumn<QString>("schetime");
        QTest::addColumn<QDateTime>("schedule");
        QTest::newRow("batch sending")
            << QStringLiteral("20261220083500") << QDateTime(QDate(2026, 12, 20), QTime(8, 35));
        QTest::newRow("spreadsheet batch")
            << QStringLiteral("2026-12-21 09:40:00") << QDateTime(QDate(2026, 12, 21), QTime(9, 40));
        QTest::newRow("not scheduled") << QString() << QDateTime();
    }

    // The sent message keeps a path in sendlist with listcount 3. The number list and resend read
    // the numbers from that file. The file's lines end in CR LF.
    void replyResendAndForwardFillTheComposeWindow()
    {
        QFETCH(QString, schetime);
        QFETCH(QDateTime, schedule);
        FoldersFixture f;
        const QString numberFile = f.folder.sendlist() + QStringLiteral("list.txt");
        QFile file(numberFile);
        QVERIFY(file.open(QIODevice::WriteOnly));
        file.write("13900139001\r\n13900139002\r\n13900139003\r\n");
        file.close();
        Message sent;
        sent.folder = 2;
        sent.smstype = QStringLiteral("发送");
        sent.sendlist = numberFile;
        sent.listcount = 3;
        sent.text = QStringLiteral("周末促销");
        sent.schetime = schetime;
        f.add(sent);
        Message received;
        received.sendlist = QStringLiteral("13700137000");
        received.text = QStringLiteral("请问地址在哪");
        f.add(received);

        f.open();
        // Folder 1 is current at first, so the number list shows the received message's single
        // number.
        QCOMPARE(f.window->lstMobiles->count(), 1);
        // Reply fills the compose window with the sender only and leaves the text empty, on page
        // 0.
        f.window->mnuReturnClick();
        TfrmSendSMS *send = f.compose->frmSendSMS;
        QCOMPARE(f.compose->pgSMSType->currentIndex(), 0);
        QCOMPARE(send->List().Count(), 1);
        QCOMPARE(send->List().Number(0), QStringLiteral("13700137000"));
        QVERIFY(send->memContent->toPlainText().isEmpty());

        // Forward fills in the received text, and the list still holds one number.
        f.window->mnuTransferClick();
        QCOMPARE(send->memContent->toPlainText(), QStringLiteral("请问地址在哪"));
        QCOMPARE(send->List().Count(), 1);

        // The sent folder's message lists three numbers, all read from the file.
        f.choose(2);
        QCOMPARE(f.window->lstMobiles->count(), 3);
        // The signature is switched on first, so the test can see resend switch it off.
        send->chkSign->click();
        QVERIFY(send->Composer().UseSign());
        f.window->mnuReSendClick();
        QCOMPARE(send->List().Count(), 3);
        QCOMPARE(send->List().Number(2), QStringLiteral("13900139003"));
        QCOMPARE(send->memContent->toPlainText(), QStringLiteral("周末促销"));
        QVERIFY(!send->chkSign->isChecked());
        // The stored text carries its signature already: sending it again must not add another.
        QVERIFY(!send->Composer().UseSign());
        QCOMPARE(send->chkScheTime->isChecked(), schedule.isValid());
        QCOMPARE(send->pnlScheDule->isEnabled(), schedule.isValid());
        if (schedule.isValid()) {
            QCOMPARE(send->datScheDate->date(), schedule.date());
            QCOMPARE(send->cbbHour->currentText().toInt(), schedule.time().hour());
            QCOMPARE(send->cbbMin->currentText().toInt(), schedule.time().minute());
        }
    }

    // Newest first, the grid shows 第3条 to 第0条 (第4条 is out of range). Moving rows 0 to 2 leaves
    // 第0条. Folder 1 then holds three rows: 第0条, the hidden 第4条 and the other account's. Declining
    // the delete keeps three, and accepting leaves two. Emptying the folder asks about one
    // message, the hidden one, and takes only this account's.
    void moveDeleteAndEmptyTouchOnlyWhatTheyShould()
    {
        FoldersFixture f;
        for (int i = 0; i < 5; ++i) {
            Message m;
            m.text = QStringLiteral("第%1条").arg(i);
            // A single digit suffices: i runs 0 to 4, giving each row its own minute.
            m.committime = QStringLiteral("2026-12-10 08:0%1:00").arg(i);
            // Older than the date range: the grid does not show it, but emptying takes it.
            if (i == 4)
                m.sendtime = QStringLiteral("2025-01-01 00:00:00");
            f.add(m);
        }
        Message other;
        other.loginid = QStringLiteral("someone");
        f.add(other);
        f.open();
        QCOMPARE(f.texts().size(), 4);

        f.selectRows({0, 1, 2});
        f.window->MoveToFolder(3);
        QCOMPARE(f.texts(), QStringList{QStringLiteral("第0条")});
        QCOMPARE(f.count(QStringLiteral("smsfolder=3")), 3);

        m_prompts->queueNo();
        f.selectRows({0});
        f.window->mnuDeleteSMSClick();
        QCOMPARE(f.count(QStringLiteral("smsfolder=1")), 3);
        m_prompts->queueYes();
        f.window->mnuDeleteSMSClick();
        QCOMPARE(f.texts(), QStringList{});
        QCOMPARE(f.count(QStringLiteral("smsfolder=1")), 2);

        // The grid is empty, yet the folder still holds an old message of this account.
        m_prompts->clear();
        m_prompts->queueYes();
        f.window->mnuClearFolderClick();
        QVERIFY(m_prompts->last()->text.contains(QStringLiteral("1条")));
        QCOMPARE(f.count(QStringLiteral("smsfolder=1 and loginid='demo'")), 0);
        QCOMPARE(f.count(QStringLiteral("smsfolder=1 and loginid='someone'")), 1);
    }

    // Each row gives the name typed and the name expected back. 200 characters are cut to the
    // first 50.
    void folderNamesRoundTripVerbatim_data()
    {
        QTest::addColumn<QString>("typed");
        QTest::addColumn<QString>("name");
        QTest::newRow("quote") << QStringLiteral("O'Brien") << QStringLiteral("O'Brien");
        const QString injection = QStringLiteral("x'); drop table smsfolder;--");
        QTest::newRow("injection") << injection << injection;
        // Names take at most 50 characters, in the new-folder box and in the tree's own editor alike.
        QTest::newRow("long Chinese") << QString(200, QChar(0x77ed)) << QString(50, QChar(0x77ed));
    }

    // A new folder takes the next sequence value, 11, and appears last in the move-to menu. After
    // reopen() it is read back from the database as the root's fourth child.
    void folderNamesRoundTripVerbatim()
    {
        QFETCH(QString, typed);
        QFETCH(QString, name);
        FoldersFixture f;
        f.open();
        m_prompts->queueText(typed);
        f.window->mnuNewFolderClick();
        QCOMPARE(gParams.psmsfoldersequence, 11);
        QCOMPARE(f.window->mnuMoveFolder->actions().constLast()->text(), name);
        f.reopen();
        QTreeWidgetItem *node = f.window->tvSMS->topLevelItem(0)->child(3);
        QCOMPARE(node->text(0), name);

        // Renaming in place stores the new name and retitles the move-to item at once. The name arrives
        // as an input method commits it.
        f.choose(4);
        // editItem opens the tree's line editor in its viewport. selectAll makes the committed
        // string replace the old name rather than add to it.
        f.window->tvSMS->editItem(node);
        auto *editor = f.window->tvSMS->viewport()->findChild<QLineEdit *>();
        QVERIFY(editor);
        editor->selectAll();
        QInputMethodEvent commit;
        commit.setCommitString(QStringLiteral("新") + typed);
        QApplication::sendEvent(editor, &commit);
        // Return ends the edit. QTRY_COMPARE then waits until the tree, the menu and the table all
        // show the renamed text, cut to 50 characters.
        QTest::keyClick(editor, Qt::Key_Return);
        const QString renamed = (QStringLiteral("新") + typed).left(50);
        QTRY_COMPARE(node->text(0), renamed);
        QCOMPARE(f.window->mnuMoveFolder->actions().constLast()->text(), renamed);
        QCOMPARE(folders::ReadFolders(*f.data).constLast().smsfoldername, renamed);
    }

    // Each row is a window width to lay the grid out in.
    void theGridShowsTimesAndNumbersWhole_data()
    {
        QTest::addColumn<int>("width");
        // What the main window leaves beside its navigation bar on the two common screens.
        QTest::newRow("1024x768") << 1024 - 189;
        QTest::newRow("1366x768") << 1366 - 189;
    }

    // No one has to guess a cut time or number: each word of those cells fits its column (in bold, as an
    // unread row is drawn) and all its lines fit the row; the text column keeps room to read, because the
    // tree and the number list give way in their splitter.
    void theGridShowsTimesAndNumbersWhole()
    {
        QFETCH(int, width);
        FoldersFixture f;
        Message m;
        m.committime = QStringLiteral("2026-12-12 15:43:05");
        m.schetime = QStringLiteral("2026-12-12 18:30:00");
        m.sendlist = QStringLiteral("013900139000");
        m.text = QStringLiteral("会议改到下午三点，请准时参加。");
        f.add(m);
        f.open();
        f.window->resize(width, 600);
        QTableView *grid = f.window->grdHistory;
        QTRY_COMPARE(f.window->Messages().rowCount(), 1);
        // The tree sits in a splitter, and the number list's grandparent is that same splitter, so
        // both can give way to the grid.
        QVERIFY(qobject_cast<QSplitter *>(f.window->tvSMS->parentWidget()));
        QCOMPARE(f.window->lstMobiles->parentWidget()->parentWidget(), f.window->tvSMS->parentWidget());
        // Bold metrics are used because an unread row is drawn in bold, and this message is
        // unread.
        QFont bold = grid->font();
        bold.setBold(true);
        const QFontMetrics metrics(bold);
        for (const int column :
             {FolderMessages::ColType, FolderMessages::ColTime, FolderMessages::ColSchedule,
              FolderMessages::ColCount, FolderMessages::ColNumbers}) {
            const QString text = grid->model()->index(0, column).data().toString();
            // The check leaves 4 px on each side of a cell.
            const int room = grid->columnWidth(column) - 2 * 4;
            // A time may wrap onto two lines at its space, but neither half may be cut.
            for (const QString &word : text.split(QLatin1Char(' ')))
                QVERIFY2(metrics.horizontalAdvance(word) <= room,
                         qPrintable(QStringLiteral("\"%1\" in %2 px").arg(word).arg(room)));
            // A box 1 << 20 px tall never limits the height, so the wrapped height of the whole
            // text is measured.
            const QRect needed = metrics.boundingRect(QRect(0, 0, room, 1 << 20), Qt::TextWordWrap, text);
            // The check leaves 2 px above and below within the row height.
            QVERIFY2(needed.height() <= grid->rowHeight(0) - 2 * 2,
                     qPrintable(QStringLiteral("\"%1\" needs %2 px").arg(text).arg(needed.height())));
        }
        QVERIFY2(grid->columnWidth(FolderMessages::ColText) >= 120,
                 qPrintable(QString::number(grid->columnWidth(FolderMessages::ColText))));
        // All the columns together fit the viewport, so no horizontal scrolling is needed.
        QVERIFY(grid->horizontalHeader()->length() <= grid->viewport()->width());
        // The tree gives way, but its folder names stay whole.
        const QAbstractItemView *tree = f.window->tvSMS;
        // The widest folder name must still fit after the splitter has narrowed the tree.
        QVERIFY2(tree->sizeHintForColumn(0) <= tree->viewport()->width(),
                 qPrintable(QStringLiteral("names need %1 px, the tree has %2")
                                .arg(tree->sizeHintForColumn(0))
                                .arg(tree->viewport()->width())));
    }

    // Cancelling adds no folder row and no tree node, and leaves the sequence at 10.
    void cancellingTheNewFolderBoxCreatesNothing()
    {
        FoldersFixture f;
        f.open();
        m_prompts->queueCancel();
        f.window->mnuNewFolderClick();
        QCOMPARE(folders::ReadFolders(*f.data).size(), 3);
        QCOMPARE(f.window->tvSMS->topLevelItem(0)->childCount(), 3);
        QCOMPARE(gParams.psmsfoldersequence, 10);
    }

    // Folder 11 holds only another account's message, so its grid is empty. Deleting it is still
    // refused, and five folders remain. A built-in folder (position 3) is refused with its own
    // message.
    void aFolderGoesOnlyWhenItHoldsNoMessageAtAll()
    {
        FoldersFixture f;
        f.data->Query(QStringLiteral("insert into smsfolder values (10, '客户', 1), (11, '同事', 1)"));
        Message elsewhere;
        elsewhere.loginid = QStringLiteral("someone");
        elsewhere.folder = 11;
        f.add(elsewhere);
        f.open();

        // Holds another account's message: the grid is empty, the folder stays.
        f.choose(5);
        QCOMPARE(f.window->Messages().rowCount(), 0);
        f.window->mnuDeleteFolderClick();
        QCOMPARE(m_prompts->last()->text, QStringLiteral("该短信夹下还有短信，不能删除短信夹！"));
        QCOMPARE(folders::ReadFolders(*f.data).size(), 5);

        f.choose(3);
        f.window->mnuDeleteFolderClick();
        QCOMPARE(m_prompts->last()->text, QStringLiteral("该短信夹不是自定义短信夹，不能删除！"));

        // The first user folder goes; the third built-in one above it becomes current.
        f.choose(4);
        m_prompts->queueYes();
        f.window->mnuDeleteFolderClick();
        QCOMPARE(folders::ReadFolders(*f.data).size(), 4);
        QCOMPARE(f.window->CurrentFolder()->smsfolderid, 3);
        for (QAction *move : f.window->mnuMoveFolder->actions())
            QVERIFY(move->data().toInt() != 10);
    }

    // Flags are for new, delete, rename and clear. The root enables only new, and a null node acts
    // as the root. The first built-in folder enables new and clear, and the inserted folder 10
    // enables all four.
    void theFolderMenuFollowsTheNodeUnderThePointer()
    {
        FoldersFixture f;
        f.data->Query(QStringLiteral("insert into smsfolder values (10, '客户', 1)"));
        f.open();
        QTreeWidgetItem *root = f.window->tvSMS->topLevelItem(0);
        const QList<std::pair<QTreeWidgetItem *, QString>> cases{{root, QStringLiteral("1000")},
                                                                 {root->child(0), QStringLiteral("1001")},
                                                                 {root->child(3), QStringLiteral("1111")},
                                                                 {nullptr, QStringLiteral("1000")}};
        for (const auto &[node, enabled] : cases) {
            f.window->UpdateFolderMenu(node);
            QString actual;
            for (QAction *command : {f.window->mnuNewFolder, f.window->mnuDeleteFolder,
                                     f.window->mnuFolderRename, f.window->mnuClearFolder})
                actual += command->isEnabled() ? u'1' : u'0';
            QCOMPARE(actual, enabled);
        }
    }

    // The timer fires every 5000 ms. Calling its slot directly marks the current row read in both
    // the model and the table.
    void anUnreadRowIsMarkedReadWhileCurrent()
    {
        FoldersFixture f;
        f.add({});
        f.open();
        QVERIFY(f.window->Messages().index(0, 0).data(FolderMessages::UnreadRole).toBool());
        QVERIFY(f.window->Timer1->isActive());
        QCOMPARE(f.window->Timer1->interval(), 5000);
        f.window->Timer1Timer();
        QVERIFY(!f.window->Messages().index(0, 0).data(FolderMessages::UnreadRole).toBool());
        QCOMPARE(f.count(QStringLiteral("read=1")), 1);
    }

    // Sheet rows and columns count from 1. Row 1 holds titles, and row 2 the newer, single-number
    // message with its leading zero kept as text. Row 3 is empty, rows 4 to 6 give each number of
    // the file with the message's text, and row 7 is empty again.
    void theExportListsEachNumberWithAnEmptyRowAfterEachMessage()
    {
        FoldersFixture f;
        const QString numberFile = f.folder.sendlist() + QStringLiteral("three.txt");
        QFile file(numberFile);
        QVERIFY(file.open(QIODevice::WriteOnly));
        file.write("13900139001\n13900139002\n13900139003\n");
        file.close();
        Message one;
        one.sendlist = QStringLiteral("013800138000");
        one.text = QStringLiteral("一个号码");
        one.committime = QStringLiteral("2026-12-11 08:00:00");
        f.add(one);
        Message three = one;
        three.sendlist = numberFile;
        three.listcount = 3;
        three.text = QStringLiteral("三个号码");
        three.committime = QStringLiteral("2026-12-10 08:00:00");
        f.add(three);
        f.open();

        const QString path = f.folder.root() + QStringLiteral("/out.xls");
        m_prompts->queueText(path);
        f.window->btnexcelClick();
        QCOMPARE(m_prompts->last()->text, QStringLiteral("成功导出数据!"));
        nelvo::Workbook book = nelvo::Workbook::open(path);
        const nelvo::Worksheet &sheet = book.sheet(1);
        QCOMPARE(sheet.text(1, 1), QStringLiteral("短信类型"));
        QCOMPARE(sheet.text(1, 5), QStringLiteral("内容"));
        QCOMPARE(sheet.text(2, 4), QStringLiteral("013800138000"));
        QCOMPARE(sheet.text(2, 2), QStringLiteral("2026-12-11 08:00:00"));
        QCOMPARE(sheet.text(2, 5), QStringLiteral("一个号码"));
        for (int column = 1; column <= 5; ++column) {
            QVERIFY(sheet.text(3, column).isEmpty());
            QVERIFY(sheet.text(7, column).isEmpty());
        }
        QCOMPARE(sheet.text(4, 4), QStringLiteral("13900139001"));
        QCOMPARE(sheet.text(6, 4), QStringLiteral("13900139003"));
        QCOMPARE(sheet.text(6, 5), QStringLiteral("三个号码"));

        // A file chosen again (the save dialog has asked) is replaced by the new export.
        {
            QFile old(path);
            QVERIFY(old.open(QIODevice::WriteOnly | QIODevice::Truncate));
            old.write("old contents");
        }
        m_prompts->queueText(path);
        f.window->btnexcelClick();
        QCOMPARE(m_prompts->last()->text, QStringLiteral("成功导出数据!"));
        QCOMPARE(nelvo::Workbook::open(path).sheet(1).text(6, 5), QStringLiteral("三个号码"));
    }

    // The prompt hook records an editor opened on a file, and that file holds the one number of
    // the current message.
    void doubleClickOnOneNumberOpensAFileHoldingIt()
    {
        FoldersFixture f;
        f.add({});
        f.open();
        f.window->grdHistoryDblClick();
        QCOMPARE(m_prompts->last()->kind, QStringLiteral("editor"));
        QFile opened(m_prompts->last()->text);
        QVERIFY(opened.open(QIODevice::ReadOnly));
        QCOMPARE(opened.readAll().trimmed(), QByteArray("13800138000"));
    }

    // A click on a title sorts by that column, the next reverses; the messages selected stay selected
    // wherever the order puts them, and the number list keeps showing the current one.
    void aClickOnATitleSortsAndKeepsTheSelection()
    {
        // Each message has its own minute, so newest first reads d e b a c. Each number ends in
        // its letter, so the number list shows which message is current.
        FoldersFixture f;
        int minute = 0;
        for (const QString &text : {QStringLiteral("c"), QStringLiteral("a"), QStringLiteral("b"),
                                    QStringLiteral("e"), QStringLiteral("d")}) {
            Message m;
            m.text = text;
            m.sendlist = QStringLiteral("1390000000") + text;
            m.committime = QStringLiteral("2026-12-10 08:%1:00").arg(minute++, 2, 10, QLatin1Char('0'));
            f.add(m);
        }
        f.open();
        QCOMPARE(f.texts().join(QString()), QStringLiteral("debac"));
        // Row 2 is b and becomes current; row 1 is e and is selected beside it.
        f.selectRows({2, 1}); // b current, e beside it
        QHeaderView *titles = f.window->grdHistory->horizontalHeader();
        auto click = [titles](int column) {
            QTest::mouseClick(
                titles->viewport(), Qt::LeftButton, {},
                QPoint(titles->sectionViewportPosition(column) + titles->sectionSize(column) / 2,
                       titles->height() / 2));
        };
        auto selectedTexts = [&f] {
            QStringList texts;
            for (const QModelIndex &row : f.window->grdHistory->selectionModel()->selectedRows())
                texts << f.window->Messages().Row(row.row()).sendtext;
            texts.sort();
            return texts.join(QString());
        };
        // b's row after each click: row 1 in abcde, row 3 in edcba, row 2 in debac.
        const struct
        {
            int column;
            QString order;
            int currentRow;
        } steps[] = {{FolderMessages::ColText, QStringLiteral("abcde"), 1},
                     {FolderMessages::ColText, QStringLiteral("edcba"), 3},
                     // The time starts from the newest, as the folder opened.
                     {FolderMessages::ColTime, QStringLiteral("debac"), 2}};
        for (const auto &step : steps) {
            click(step.column);
            QCOMPARE(f.texts().join(QString()), step.order);
            QCOMPARE(f.window->grdHistory->currentIndex().row(), step.currentRow);
            QCOMPARE(selectedTexts(), QStringLiteral("be"));
            QCOMPARE(f.window->lstMobiles->item(0)->text(), QStringLiteral("1390000000b"));
        }
        // The order holds for the next query.
        click(FolderMessages::ColText);
        f.window->btnQueryClick();
        QCOMPARE(f.texts().join(QString()), QStringLiteral("abcde"));
    }

    // A selected message the new order puts far down a large folder is not looked for: the first row
    // becomes current, and the sort shows its first screen without reading the whole folder.
    void aSortLeavesAMessageBeyondTheRowsReadForTheFirstRow()
    {
        // The 600 rows go in one transaction. Row i's commit time is hour i/60, minute i%60, so
        // m599 is newest and m598 sits in row 1.
        FoldersFixture f;
        f.data->conData().transaction();
        for (int i = 0; i < 600; ++i) {
            Message m;
            m.text = QStringLiteral("m%1").arg(i, 3, 10, QLatin1Char('0'));
            m.committime = QStringLiteral("2026-12-10 %1:%2:00")
                               .arg(i / 60, 2, 10, QLatin1Char('0'))
                               .arg(i % 60, 2, 10, QLatin1Char('0'));
            f.add(m);
        }
        f.data->conData().commit();
        f.open();
        f.selectRows({1});
        QCOMPARE(f.window->Messages().Row(1).sendtext, QStringLiteral("m598"));
        // Text ascending puts m598 far past the rows read. So row 0, m000, becomes current, one
        // row stays selected, and the model is still not complete.
        f.window->SortGrid(FolderMessages::ColText, Qt::AscendingOrder);
        QCOMPARE(f.window->grdHistory->horizontalHeader()->sortIndicatorSection(),
                 int(FolderMessages::ColText));
        QVERIFY(!f.window->Messages().IsComplete());
        QCOMPARE(f.window->grdHistory->currentIndex().row(), 0);
        QCOMPARE(f.window->grdHistory->selectionModel()->selectedRows().size(), 1);
        QCOMPARE(f.window->lstMobiles->item(0)->text(), QStringLiteral("13800138000"));
        QCOMPARE(f.window->Messages().Row(0).sendtext, QStringLiteral("m000"));
        // Once everything is fetched, the last row is m599, which proves the sort covered the
        // whole folder.
        f.window->Messages().FetchAll();
        QCOMPARE(f.window->Messages().Row(599).sendtext, QStringLiteral("m599"));
    }

    // 1500 rows with repeating seconds. Ctrl+A must fetch the rest of the folder and select every
    // row, with row 0 still current.
    void ctrlASelectsEveryRowOfALargeFolder()
    {
        FoldersFixture f;
        f.data->conData().transaction();
        for (int i = 0; i < 1500; ++i) {
            Message m;
            m.committime = QStringLiteral("2026-12-10 08:00:%1").arg(i % 60, 2, 10, QLatin1Char('0'));
            f.add(m);
        }
        f.data->conData().commit();
        f.open();
        // The first screen comes at once, the rest while the event loop runs.
        QVERIFY(f.window->Messages().rowCount() < 1500);
        f.window->grdHistory->setFocus();
        QTest::keyClick(f.window->grdHistory, Qt::Key_A, Qt::ControlModifier);
        QCOMPARE(f.window->Messages().rowCount(), 1500);
        QCOMPARE(f.window->grdHistory->selectionModel()->selectedRows().size(), 1500);
        QCOMPARE(f.window->grdHistory->currentIndex().row(), 0);
    }
};

// QTEST_MAIN rather than the GUI-less form, because the tests create and show widgets.
QTEST_MAIN(TestMessageFolders)
#include "tst_messagefolders.moc"
