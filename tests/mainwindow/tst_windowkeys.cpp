/*
 * Checks the keyboard of the main window and its work windows by sending real key presses through
 * QTest. ShownMainWindow gives each test a fresh program folder, a running loopback gateway
 * service and a shown 1024×768 main form. Tests count QAction triggers and button clicks with
 * QSignalSpy, and compare the kinds of scripted prompts shown, collected by kinds, with what each
 * key should ask. init installs new scripted prompts per test, so every deletion or export a key
 * starts is declined, and the tests confirm that the data rows are still there. accessKey reads
 * the access-key letter out of menu captions.
 */
#include "DataModule.h"
#include "FakeServiceProcess.h"
#include "OptOutList.h"
#include "ScriptedPrompts.h"
#include "TempProgramFolder.h"
#include "TgParams.h"
#include "uit_AddressManager.h"
#include "uit_OptOutList.h"
#include "uit_RecSMSHistory.h"
#include "uit_SendSMS.h"
#include "uit_SendSMSAll.h"
#include "uit_mainform.h"

#include <QAction>
#include <QApplication>
#include <QDate>
#include <QLineEdit>
#include <QMenu>
#include <QMenuBar>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QSqlQuery>
#include <QTableView>
#include <QTableWidget>
#include <QtTest>

#include <cstring>

namespace {

// Returns the character after the first '&', upper-cased, or a null QChar when there is no '&' or
// it is the last character. For example, "&File" gives 'F' and "Save&" gives null.
QChar accessKey(const QString &caption)
{
    const int at = caption.indexOf(QLatin1Char('&'));
    return at >= 0 && at + 1 < caption.size() ? caption.at(at + 1).toUpper() : QChar();
}

// The kind of each prompt shown so far, in the order they appeared.
QStringList kinds(const ScriptedPrompts &prompts)
{
    QStringList out;
    for (const ScriptedPrompts::Shown &shown : prompts.shown())
        out.append(shown.kind);
    return out;
}

// The main window of a fresh program folder, its gateway the loopback service, shown at 1024×768.
struct ShownMainWindow
{
    // Members are initialised in declaration order, so serviceStarted runs startService after
    // folder and service exist but before form is constructed; the form therefore starts with the
    // library copied, the address exported and the parameters reset.
    TempProgramFolder folder;
    FakeServiceProcess service;
    bool serviceStarted = startService(folder, service);
    TfrmMainForm form;

    ShownMainWindow()
    {
        form.StoreChannelLength();
        form.resize(1024, 768);
        form.show();
    }

    // Reports whether the service started; the address is exported either way.
    static bool startService(const TempProgramFolder &folder, FakeServiceProcess &service)
    {
        QFile::copy(QStringLiteral(NELVO_GATEWAY_LIBRARY), folder.bin() + QStringLiteral("libnelvogate.so"));
        const bool started = service.start();
        service.exportGatewayAddress();
        gParams = TgParams{};
        return started;
    }
};

} // namespace

// The keyboard of the main window and of the work windows, driven by real key presses.
class TestWindowKeys : public QObject
{
    Q_OBJECT
    ScriptedPrompts *m_prompts = nullptr;

private Q_SLOTS:
    // New scripted prompts per test, so answers from one row never reach another.
    void init() { m_prompts = ScriptedPrompts::install(); }

    void mainWindowKeys_data()
    {
        QTest::addColumn<int>("key");
        QTest::addColumn<int>("modifiers");
        QTest::addColumn<QString>("before");
        QTest::addColumn<int>("composes");
        QTest::addColumn<int>("receives");
        // Columns: the key, its modifiers, a change made to the actions first ("disable" or
        // "hide") and the expected trigger counts of compose and receive.
        QTest::newRow("Ctrl+N writes a message")
            << int(Qt::Key_N) << int(Qt::ControlModifier) << "" << 1 << 0;
        QTest::newRow("F5 receives") << int(Qt::Key_F5) << int(Qt::NoModifier) << "" << 0 << 1;
        // A disabled or hidden action must not fire through its shortcut.
        QTest::newRow("Ctrl+N with 写短信 disabled")
            << int(Qt::Key_N) << int(Qt::ControlModifier) << "disable" << 0 << 0;
        QTest::newRow("F5 with receiving hidden")
            << int(Qt::Key_F5) << int(Qt::NoModifier) << "hide" << 0 << 0;
        QTest::newRow("N alone is no command") << int(Qt::Key_N) << int(Qt::NoModifier) << "" << 0 << 0;
    }
    void mainWindowKeys()
    {
        QFETCH(int, key);
        QFETCH(int, modifiers);
        QFETCH(QString, before);
        QFETCH(int, composes);
        QFETCH(int, receives);
        ShownMainWindow shown;
        TfrmMainForm &form = shown.form;
        // Waits for activation so the key press reaches the window's shortcuts.
        QVERIFY(QTest::qWaitForWindowActive(&form));
        if (before == QLatin1String("disable"))
            form.actSendSMS->setEnabled(false);
        if (before == QLatin1String("hide"))
            form.actRecSMS->setVisible(false);
        QSignalSpy composeRuns(form.actSendSMS, &QAction::triggered);
        QSignalSpy receiveRuns(form.actRecSMS, &QAction::triggered);

        QTest::keyClick(&form, Qt::Key(key), Qt::KeyboardModifiers(modifiers));
        QCOMPARE(composeRuns.size(), composes);
        QCOMPARE(receiveRuns.size(), receives);
        // A triggered compose must also show the send window.
        if (composes)
            QVERIFY(form.frmSendSMSAll() && form.frmSendSMSAll()->isVisible());
    }

    // Every top menu needs an access key that no other top menu uses. Entries need one unique only
    // within their own menu, so the same letter may appear in different menus; separators are
    // skipped.
    void everyMenuEntryHasItsOwnAccessKey()
    {
        TempProgramFolder folder;
        gParams = TgParams{};
        TfrmMainForm form;
        QSet<QChar> menus;
        for (QAction *top : form.menuBar()->actions()) {
            const QChar menuKey = accessKey(top->text());
            QVERIFY2(!menuKey.isNull(), qPrintable(top->text()));
            QVERIFY2(!menus.contains(menuKey), qPrintable(top->text()));
            menus.insert(menuKey);
            QSet<QChar> entries;
            for (const QAction *entry : top->menu()->actions()) {
                if (entry->isSeparator())
                    continue;
                const QChar entryKey = accessKey(entry->text());
                QVERIFY2(!entryKey.isNull(), qPrintable(entry->text()));
                QVERIFY2(!entries.contains(entryKey),
                         qPrintable(top->text() + QLatin1Char('/') + entry->text()));
                entries.insert(entryKey);
            }
        }
        // Also pins the number of top menus at seven.
        QCOMPARE(menus.size(), 7);
    }

    void ctrlEnterSendsFromTheMessageBox_data()
    {
        QTest::addColumn<int>("key");
        QTest::addColumn<int>("modifiers");
        QTest::addColumn<int>("sends");
        QTest::addColumn<QString>("text");
        QTest::newRow("Ctrl+Return") << int(Qt::Key_Return) << int(Qt::ControlModifier) << 1 << "你好";
        QTest::newRow("Ctrl+Enter of the keypad")
            << int(Qt::Key_Enter) << int(Qt::ControlModifier | Qt::KeypadModifier) << 1 << "你好";
        // Return without Ctrl must not send but adds a line break after the text.
        QTest::newRow("Return alone breaks the line")
            << int(Qt::Key_Return) << int(Qt::NoModifier) << 0 << "你好\n";
    }
    void ctrlEnterSendsFromTheMessageBox()
    {
        QFETCH(int, key);
        QFETCH(int, modifiers);
        QFETCH(int, sends);
        QFETCH(QString, text);
        ShownMainWindow shown;
        TfrmMainForm &form = shown.form;
        QVERIFY(QTest::qWaitForWindowActive(&form));
        // Opens the compose window the way the user would.
        form.actSendSMS->trigger();
        TfrmSendSMS *compose = form.frmSendSMSAll()->frmSendSMS;
        compose->memContent->setPlainText(QStringLiteral("你好"));
        // The cursor goes to the end so a plain Return appends the break after "你好".
        compose->memContent->moveCursor(QTextCursor::End);
        compose->memContent->setFocus();
        QTRY_VERIFY(compose->memContent->hasFocus());
        // Sending is counted at the button, so Ctrl+Enter must go through the button's click path.
        QSignalSpy pressed(compose->btnSendSMS, &QPushButton::clicked);

        QTest::keyClick(compose->memContent, Qt::Key(key), Qt::KeyboardModifiers(modifiers));
        QCOMPARE(pressed.size(), sends);
        QCOMPARE(compose->memContent->toPlainText(), text);
        // The button's own path: with no numbers in the list it says so, as a click would.
        QCOMPARE(m_prompts->shown().size(), sends);
    }

    void optOutListKeys_data()
    {
        QTest::addColumn<QString>("focus");
        QTest::addColumn<int>("key");
        QTest::addColumn<int>("modifiers");
        QTest::addColumn<QStringList>("asked");
        QTest::addColumn<bool>("searchFocused");
        QTest::addColumn<QString>("searchText");
        QTest::newRow("Delete in the grid asks") << "grid" << int(Qt::Key_Delete) << int(Qt::NoModifier)
                                                 << QStringList{QStringLiteral("question")} << false << "138";
        QTest::newRow("Delete in the search box deletes a character")
            << "search" << int(Qt::Key_Delete) << int(Qt::NoModifier) << QStringList() << true << "38";
        QTest::newRow("Ctrl+E exports") << "grid" << int(Qt::Key_E) << int(Qt::ControlModifier)
                                        << QStringList{QStringLiteral("saveFile")} << false << "138";
        QTest::newRow("Ctrl+F goes to the search box")
            << "grid" << int(Qt::Key_F) << int(Qt::ControlModifier) << QStringList() << true << "138";
    }
    void optOutListKeys()
    {
        QFETCH(QString, focus);
        QFETCH(int, key);
        QFETCH(int, modifiers);
        QFETCH(QStringList, asked);
        QFETCH(bool, searchFocused);
        QFETCH(QString, searchText);
        TempProgramFolder folder;
        TdmData data(folder.database());
        gParams = TgParams{};
        // The list and its window are built for the same login, so the window shows the added
        // number.
        gParams.LoginID = QStringLiteral("demo");
        OptOutList list(data, gParams.LoginID);
        // A single manual entry gives a list of one row for the grid and the final count check.
        QVERIFY(list.Add(QStringLiteral("13800138000"), OptOutList::kManual));
        TfrmOptOutList window(data, gParams.LoginID);
        window.show();
        QVERIFY(QTest::qWaitForWindowActive(&window));
        window.edtSearch->setText(QStringLiteral("138"));
        window.edtSearch->setCursorPosition(0);
        // Row 0 is selected so Delete and Ctrl+E have a row to act on.
        window.grdOptOut->selectRow(0);
        QWidget *target = focus == QLatin1String("grid") ? static_cast<QWidget *>(window.grdOptOut)
                                                         : static_cast<QWidget *>(window.edtSearch);
        target->setFocus();
        QTRY_VERIFY(target->hasFocus());

        QTest::keyClick(target, Qt::Key(key), Qt::KeyboardModifiers(modifiers));
        // Compares the prompt kinds shown, in order, with what the row expects.
        QCOMPARE(kinds(*m_prompts), asked);
        QCOMPARE(window.edtSearch->hasFocus(), searchFocused);
        QCOMPARE(window.edtSearch->text(), searchText);
        // Declined: the number is still listed.
        QCOMPARE(list.Count(), 1);
    }

    // The same keys in the two big grids, the message folders and the address book: what the user is
    // asked, where the focus goes, and that a declined deletion keeps the row.
    void bigGridKeys_data()
    {
        QTest::addColumn<QString>("window");
        QTest::addColumn<int>("key");
        QTest::addColumn<int>("modifiers");
        QTest::addColumn<QStringList>("asked");
        QTest::addColumn<bool>("searchFocused");
        for (const char *window : {"folders", "address book"}) {
            // Only the folders window opens a save dialog on Ctrl+E.
            const bool folders = std::strcmp(window, "folders") == 0;
            QTest::addRow("%s: Delete asks", window) << window << int(Qt::Key_Delete) << int(Qt::NoModifier)
                                                     << QStringList{QStringLiteral("question")} << false;
            // The address book first asks what to export, in the button's menu.
            QTest::addRow("%s: Ctrl+E exports", window)
                << window << int(Qt::Key_E) << int(Qt::ControlModifier)
                << (folders ? QStringList{QStringLiteral("saveFile")} : QStringList()) << false;
            QTest::addRow("%s: Ctrl+F searches", window)
                << window << int(Qt::Key_F) << int(Qt::ControlModifier) << QStringList() << true;
        }
    }
    void bigGridKeys()
    {
        QFETCH(QString, window);
        QFETCH(int, key);
        QFETCH(int, modifiers);
        QFETCH(QStringList, asked);
        QFETCH(bool, searchFocused);
        ShownMainWindow shown;
        TfrmMainForm &form = shown.form;
        TdmData &data = *form.dmData();
        // Today's date with a fixed 09:30:00 time, bound into the inserted message.
        const QString today = QDate::currentDate().toString(QStringLiteral("yyyy-MM-dd 09:30:00"));
        // One received message in folder 1 for the current login; :t and :t2 are bound separately
        // to the same value.
        data.Query(
            QStringLiteral("insert into smssendlist (loginid, smsfolder, smstype, sendlist, listcount, "
                           "sendtext, sendtime, committime) values (:id, 1, '接收', '13800138000', 1, "
                           "'在吗', :t, :t2)"),
            {{QStringLiteral(":id"), gParams.LoginID},
             {QStringLiteral(":t"), today},
             {QStringLiteral(":t2"), today}});
        // One contact, so the address book also shows exactly one row.
        data.Query(QStringLiteral("insert into customer (name, mobile) values ('张三', '13800138000')"));
        // Counts the rows of a table, or returns -1 if the query yields no row.
        const auto rows = [&data](const char *table) {
            QSqlQuery count =
                data.ExecuteText(QStringLiteral("select count(*) from ") + QLatin1String(table));
            return count.next() ? count.value(0).toInt() : -1;
        };
        QVERIFY(QTest::qWaitForWindowActive(&form));

        // The windows as the main window shows them, with the keys it gives them.
        QTableView *grid = nullptr;
        QLineEdit *search = nullptr;
        // Each window is opened through the main form's own action, so it gets the keys the main
        // window gives it.
        if (window == QLatin1String("folders")) {
            form.actHistory->trigger();
            QTRY_VERIFY(form.frmRecSMSHistory() && form.frmRecSMSHistory()->isVisible());
            grid = form.frmRecSMSHistory()->grdHistory;
            search = form.frmRecSMSHistory()->edtSearch;
        } else {
            form.actAddress->trigger();
            QTRY_VERIFY(form.frmAddressManage()->isVisible());
            grid = form.frmAddressManage()->grdAddress;
            search = form.frmAddressManage()->edtSearch;
        }
        // Waits until the model has loaded the single inserted row.
        QTRY_COMPARE(grid->model()->rowCount(), 1);
        // Selected through the model: selectRow() reads the keyboard's modifiers, which the key presses of
        // earlier rows may have left behind in this process.
        grid->selectionModel()->setCurrentIndex(
            grid->model()->index(0, 0), QItemSelectionModel::ClearAndSelect | QItemSelectionModel::Rows);
        // Exactly one selected row, so Delete has one row to ask about.
        QCOMPARE(grid->selectionModel()->selectedRows().size(), 1);
        grid->setFocus();
        QTRY_VERIFY(grid->hasFocus());

        // The key goes to the grid, which has the focus.
        QTest::keyClick(grid, Qt::Key(key), Qt::KeyboardModifiers(modifiers));
        QCOMPARE(kinds(*m_prompts), asked);
        QCOMPARE(search->hasFocus(), searchFocused);
        // In the address book Ctrl+E opens the export menu, so the test waits for it and closes it
        // before the checks below.
        if (window != QLatin1String("folders") && key == Qt::Key_E) {
            QMenu *choices = form.frmAddressManage()->pmExport;
            QTRY_VERIFY(choices->isVisible());
            choices->close();
        }
        // Declined (the scripted answer is No, the file name empty): nothing went.
        QCOMPARE(rows("smssendlist"), 1);
        QCOMPARE(rows("customer"), 1);
    }
};

QTEST_MAIN(TestWindowKeys)
#include "tst_windowkeys.moc"
