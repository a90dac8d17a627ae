/*
 * Drives the address-book window end to end over a temporary database: it clicks buttons, triggers
 * menu actions and fills dialogs, then checks the group tree, the grid's model, the move and copy
 * menus, and the tables themselves. Before every test function init seeds five groups and eight
 * contacts, whose memberships are runs of parenthesised group ids such as "(3)(5)", resets the
 * global parameters, installs scripted prompts and opens the window; cleanup destroys them in
 * reverse. Prompts are answered from queues filled before each command. Modal dialogs are driven
 * by zero-delay timers that reschedule themselves until the dialog shows, because the opening
 * click returns only once it closes.
 */
#include "ContactListModel.h"
#include "DataModule.h"
#include "InputMethodTyping.h"
#include "RealDialogs.h"
#include "ScriptedPrompts.h"
#include "TempProgramFolder.h"
#include "TgParams.h"
#include "Workbook.h"
#include "uit_AddressManager.h"
#include "uit_Import.h"
#include "uit_NewCustomer.h"

#include <QCheckBox>
#include <QComboBox>
#include <QDateEdit>
#include <QLabel>
#include <QLineEdit>
#include <QMenu>
#include <QMessageBox>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QSqlQuery>
#include <QTableView>
#include <QTimer>
#include <QTreeWidget>
#include <QtTest>

namespace {

// Holds a quote, a closing parenthesis, a semicolon and an SQL comment marker; used as a contact
// name, a group name, an import cell and a query value, it checks that each reaches the database
// as plain text and comes back unchanged.
const QString hostile = QStringLiteral("x'); drop table customer;--");
// Two hundred copies of one CJK character: longer than the group-name box's 50-character limit
// that addGroup checks, and a long name for the grid, the queries and the dialogs.
const QString longChinese = QString(200, QChar(0x4E2D));

// One seeded contact row; membership is the raw customergroupID text, and an empty birthday means
// the column is stored as null rather than as empty text.
struct Contact
{
    QString name;
    QString mobile;
    QString membership;
    // Kept in the date-and-time form that the birthday column reads back as, so the round-trip
    // tests can compare it as text.
    QString birthday;
};

// Groups 3, 5, 7, 13 and 35, so that a marker test can confuse (3) with (13) or (35).
const QList<Contact> contacts = {
    {QStringLiteral("张三"), QStringLiteral("13800000001"), QStringLiteral("(3)(5)"), {}},
    {QStringLiteral("李四"), QStringLiteral("13800000002"), QStringLiteral("(13)"), {}},
    {QStringLiteral("王五"), QStringLiteral("13800000003"), QStringLiteral("(35)"), {}},
    {QStringLiteral("O'Brien"), QStringLiteral("13900000004"), QStringLiteral("(3)"),
     QStringLiteral("1990-05-01 00:00:00")},
    {hostile, QStringLiteral("15000000005"), QStringLiteral("(3)"), QStringLiteral("1985-12-31 00:00:00")},
    {QStringLiteral("100%"), QStringLiteral("18000000006"), QStringLiteral("(3)"), {}},
    {QStringLiteral("a_b"), QStringLiteral("18000000007"), QStringLiteral("(3)"), {}},
    {longChinese, QStringLiteral("13900000008"), QStringLiteral("(3)"), {}},
};

// Takes the list by value so the caller's list keeps its order; used wherever the set of rows
// matters and their order does not.
QStringList sorted(QStringList list)
{
    list.sort();
    return list;
}

} // namespace

// Test fixture: every private slot other than init and cleanup is a test function, and each runs
// with a fresh folder, database and window built by init and torn down by cleanup, so no state
// passes between tests or between the data rows of one test.
class AddressBookWindow : public QObject
{
    Q_OBJECT

    std::unique_ptr<TempProgramFolder> m_folder;
    // Destroyed before m_folder in cleanup, since its database lives in that folder.
    std::unique_ptr<TdmData> m_data;
    // Destroyed first in cleanup, as the window was built over *m_data.
    std::unique_ptr<TfrmAddressManage> m_window;
    // Set in init; tests queue answers on it before a command and afterwards read back each prompt
    // the window showed.
    ScriptedPrompts *m_prompts = nullptr;

    // Valid only between init and cleanup, while m_window is set.
    TfrmAddressManage &book() { return *m_window; }

    // Binds all four values instead of building SQL text, so names with quotes go in as they are;
    // an empty birthday is bound as a null QVariant, which the birthday tests later tell apart
    // from a date with isNull.
    void addContact(const Contact &c)
    {
        m_data->Query(QStringLiteral("insert into customer (name, mobile, customergroupID, birthday) "
                                     "values (:n, :m, :g, :b)"),
                      {{QStringLiteral(":n"), c.name},
                       {QStringLiteral(":m"), c.mobile},
                       {QStringLiteral(":g"), c.membership},
                       {QStringLiteral(":b"), c.birthday.isEmpty() ? QVariant() : QVariant(c.birthday)}});
    }

    // Looks only at the direct children of the single top-level root and matches the id kept in
    // Qt::UserRole, not the text, since two groups can share a name (see renameGroupById); returns
    // null when no child has the id, which the deletion tests rely on.
    QTreeWidgetItem *groupNode(int id)
    {
        QTreeWidgetItem *root = book().treAddressGroup->topLevelItem(0);
        for (int i = 0; i < root->childCount(); ++i)
            if (root->child(i)->data(0, Qt::UserRole).toInt() == id)
                return root->child(i);
        return nullptr;
    }

    void selectGroup(int id)
    {
        QTreeWidgetItem *node = groupNode(id);
        // A missing node fails the test here and returns before the null item is used.
        QVERIFY(node);
        // Changing the current item is all a user's click on the tree does; the window reloads the
        // grid from it, so callers read the result right after.
        book().treAddressGroup->setCurrentItem(node);
    }

    // Returns the names in the grid's row order, which membersFollowTheirMarkers compares against
    // the seed order without sorting.
    QStringList shownNames()
    {
        ContactListModel &model = book().Contacts();
        // The model loads rows a page at a time (ctrlASelectsEveryRow sees rowCount equal PageSize
        // before any fetch), so without this a long list would be cut short.
        model.FetchAll();
        QStringList names;
        for (int r = 0; r < model.rowCount(); ++r)
            names << model.RowAt(r).fields.name;
        return names;
    }

    // Selects the grid rows of these names (Ctrl+click as a user would).
    void selectRows(const QStringList &names)
    {
        QItemSelectionModel *selection = book().grdAddress->selectionModel();
        // Cleared first so rows picked by an earlier call do not stay selected next to the new
        // ones.
        selection->clearSelection();
        ContactListModel &model = book().Contacts();
        // Scans the rows the model has loaded; names not found in the grid are passed over without
        // failing.
        for (int r = 0; r < model.rowCount(); ++r) {
            // Select|Rows adds the whole row and moves the current index, as each Ctrl+click
            // would; column 1 only names the row.
            if (names.contains(model.RowAt(r).fields.name))
                selection->setCurrentIndex(model.index(r, 1),
                                           QItemSelectionModel::Select | QItemSelectionModel::Rows);
        }
    }

    QString membershipOf(const QString &name)
    {
        QSqlQuery q = m_data->Query(QStringLiteral("select customergroupID from customer where name = :n "
                                                   "order by 编号 desc"),
                                    {{QStringLiteral(":n"), name}});
        return q.next() ? q.value(0).toString() : QStringLiteral("<none>");
    }

    // Sorted by name and read from the table rather than the tree, so it shows what a command
    // really left in the database, also after a refused or failed step.
    QStringList groupNames()
    {
        QStringList names;
        QSqlQuery q = m_data->Query(QStringLiteral("select customergroupname from customergroup order by 1"));
        while (q.next())
            names << q.value(0).toString();
        return names;
    }

    // Each action becomes "id=label" from its data and text, in menu order, so one comparison
    // checks ids, labels and their order together.
    QStringList menuItems(QMenu *menu)
    {
        QStringList items;
        for (QAction *a : menu->actions())
            items << QStringLiteral("%1=%2").arg(a->data().toInt()).arg(a->text());
        return items;
    }

    // A new window over the seeded data each time; it is sized and shown so focus, key clicks and
    // mouse clicks at visualRect points on the grid work.
    void openBook()
    {
        m_window = std::make_unique<TfrmAddressManage>(*m_data);
        m_window->resize(1000, 700);
        m_window->show();
    }

private Q_SLOTS:
    // QtTest calls this before every test function and before each data row of a data-driven one.
    void init()
    {
        m_folder = std::make_unique<TempProgramFolder>();
        m_data = std::make_unique<TdmData>(m_folder->database());
        // Both tables are emptied first so that only the seed below is present.
        m_data->ExecuteText(QStringLiteral("delete from customer"));
        m_data->ExecuteText(QStringLiteral("delete from customergroup"));
        // Ids 3, 5, 7, 13 and 35 are inserted explicitly, so the marker tests know them and a new
        // group takes 36.
        const QList<QPair<int, QString>> groups = {{3, QStringLiteral("朋友")},
                                                   {5, QStringLiteral("同事")},
                                                   {7, QStringLiteral("客户")},
                                                   {13, QStringLiteral("十三")},
                                                   {35, QStringLiteral("三五")}};
        for (const auto &g : groups)
            m_data->Query(QStringLiteral("insert into customergroup values (:i, :n)"),
                          {{QStringLiteral(":i"), g.first}, {QStringLiteral(":n"), g.second}});
        // Inserted in list order, which is the order an unsorted group listing is expected to
        // follow.
        for (const Contact &c : contacts)
            addContact(c);
        // The counter is set to 100, well ahead of the table's highest id 35, so the tests can
        // tell that new groups take 36 from the table and leave the counter alone.
        gParams = TgParams{};
        gParams.cgroupsequence = 100;
        // Installed before the window opens so it is already in place for any prompt the window
        // shows.
        m_prompts = ScriptedPrompts::install();
        openBook();
    }

    // Reverse order of init: the window uses the data module, whose database lives in the folder.
    void cleanup()
    {
        m_window.reset();
        m_data.reset();
        m_folder.reset();
    }

    void groupTreeAndMenus()
    {
        QTreeWidgetItem *root = book().treAddressGroup->topLevelItem(0);
        // The root carries the "联系人组" label and one child per seeded group.
        QCOMPARE(root->text(0), QStringLiteral("联系人组"));
        QCOMPARE(root->childCount(), 5);
        // The last group is selected and shown.
        QCOMPARE(book().treAddressGroup->currentItem(), root->child(4));
        // Group 35 is current after opening, the last node in id order.
        QCOMPARE(book().SelectedGroupId(), 35);
        QVERIFY(book().pnlMain->isEnabled());
        // Only the membership "(35)" matches group 35; "(3)" and "(3)(5)" do not, though their
        // digits occur in it.
        QCOMPARE(shownNames(), QStringList{QStringLiteral("王五")});
        // Menu order is numeric by id, 13 after 7, not text order.
        const QStringList items = {QStringLiteral("3=朋友"), QStringLiteral("5=同事"),
                                   QStringLiteral("7=客户"), QStringLiteral("13=十三"),
                                   QStringLiteral("35=三五")};
        QCOMPARE(menuItems(book().mnuMove), items);
        QCOMPARE(menuItems(book().mnuCopy), items);

        // The root lists every contact; only a group takes new contacts or can be deleted.
        book().treAddressGroup->setCurrentItem(root);
        QVERIFY(book().pnlMain->isEnabled());
        QVERIFY(!book().btnDeletegroup->isEnabled());
        QVERIFY(!book().btnNew->isEnabled());
        QVERIFY(book().Contacts().IsOpen());
        QStringList everyone;
        for (const Contact &c : contacts)
            everyone << c.name;
        // All eight contacts, in seed order.
        QCOMPARE(shownNames(), everyone);
        // A click on the disabled button and a trigger of N2 must both leave the group table at
        // its five rows.
        book().btnNew->click();
        book().N2->trigger();
        QCOMPARE(groupNames().size(), 5);
    }

    // The search box finds contacts of every group by name, mobile or company; the words are plain text.
    void searchAcrossGroups_data()
    {
        QTest::addColumn<QString>("text");
        QTest::addColumn<QStringList>("names");
        QTest::newRow("name") << QStringLiteral("张") << QStringList{QStringLiteral("张三")};
        // Matching ignores case: "o'b" finds "O'Brien", and the typed quote is matched as a
        // character.
        QTest::newRow("name, other case") << QStringLiteral("o'b") << QStringList{QStringLiteral("O'Brien")};
        // Both seeded mobiles that contain 1390000, ending 04 and 08, match.
        QTest::newRow("mobile") << QStringLiteral("1390000")
                                << QStringList{QStringLiteral("O'Brien"), longChinese};
        // Only the company set in the test body matches.
        QTest::newRow("company") << QStringLiteral("华为") << QStringList{QStringLiteral("李四")};
        // As a wildcard "0%" would match every contact whose mobile holds a 0; only the name
        // "100%" may come back.
        QTest::newRow("% is a character") << QStringLiteral("0%") << QStringList{QStringLiteral("100%")};
        // As a wildcard "_" would match every name; only "a_b" may come back.
        QTest::newRow("_ is a character") << QStringLiteral("_") << QStringList{QStringLiteral("a_b")};
        QTest::newRow("no hit") << QStringLiteral("不存在") << QStringList{};
    }
    void searchAcrossGroups()
    {
        QFETCH(QString, text);
        QFETCH(QStringList, names);
        // Companies are empty in the seed; one is set here for the company row, and another gets a
        // percent sign that none of the searches may hit.
        m_data->Query(QStringLiteral("update customer set company = '华为技术' where name = '李四'"));
        m_data->Query(QStringLiteral("update customer set company = 'a%b' where name = '王五'"));
        selectGroup(7); // an empty group: the search does not keep to it
        // Typed: the list follows once the typing pauses.
        book().edtSearch->setText(text);
        // Checked at once to show the change is deferred; QTRY_COMPARE then polls, up to its
        // default timeout, until the model's filter holds the text.
        QCOMPARE(book().Contacts().Filter().search, QString());
        QTRY_COMPARE(book().Contacts().Filter().search, text);
        QCOMPARE(shownNames(), names);
        // Results from several groups show the groups column, which is hidden again when a single
        // group is listed.
        QVERIFY(!book().grdAddress->isColumnHidden(ContactListModel::ColGroups));
        // None of these texts is treated as an error, so no prompt appears.
        QVERIFY(m_prompts->shown().isEmpty());
    }

    void searchBoxInTheWindow()
    {
        // Ctrl+F is sent as a real key event, so the window must be active first.
        QVERIFY(QTest::qWaitForWindowActive(m_window.get()));
        QTest::keyClick(book().grdAddress, Qt::Key_F, Qt::ControlModifier);
        // The shortcut moves focus from the grid to the search box.
        QVERIFY(book().edtSearch->hasFocus());
        // The pinyin goes through the input method and the characters are committed, as a Chinese
        // user types; only the committed text may reach the filter.
        TypeThroughInputMethod(book().edtSearch, QStringLiteral("zhang'san"), QStringLiteral("张三"));
        // Polled because the filter follows only after the typing pauses.
        QTRY_COMPARE(shownNames(), QStringList{QStringLiteral("张三")});
        // Found across groups, a contact names its groups.
        QCOMPARE(book().Contacts().index(0, ContactListModel::ColGroups).data().toString(),
                 QStringLiteral("朋友、同事"));
        // A double click opens it to edit, named by its own groups.
        TfrmNewcustomer *dialog = book().frmNewcustomer;
        // Filled by the timer callback while the modal dialog is open and read after the double
        // click returns.
        QString title, group;
        // The double click below does not return until the dialog closes, so this runs from the
        // dialog's own event loop: it reschedules itself with a zero timer until the dialog is
        // visible, then reads it and presses quit; look and the captured locals stay alive because
        // that loop ends before this function goes on.
        std::function<void()> look = [&] {
            if (!dialog->isVisible()) {
                QTimer::singleShot(0, look);
                return;
            }
            title = dialog->windowTitle();
            group = dialog->lblGroupName->text();
            dialog->btnQuit->click();
        };
        QTimer::singleShot(0, look);
        const QModelIndex cell = book().Contacts().index(0, ContactListModel::ColName);
        const QPoint at = book().grdAddress->visualRect(cell).center();
        // A single click first makes the row current; the double click on the same point then
        // opens it.
        QTest::mouseClick(book().grdAddress->viewport(), Qt::LeftButton, {}, at);
        QTest::mouseDClick(book().grdAddress->viewport(), Qt::LeftButton, {}, at);
        QCOMPARE(title, QStringLiteral("修改联系人"));
        // The label names both groups of the contact, joined in membership order.
        QCOMPARE(group, QStringLiteral("朋友、同事"));
        // A move needs the group the contact is listed under.
        book().grdAddress->setCurrentIndex(cell);
        // Rebuilds the menus' enabled state for the current row before the checks.
        book().pmAddressPopup();
        QVERIFY(!book().mnuMove->isEnabled());
        // Copy stays available, since it only adds a marker.
        QVERIFY(book().mnuCopy->isEnabled());

        // Choosing a node leaves the search.
        selectGroup(13);
        // Picking a group empties the box; the groups column is hidden again.
        QVERIFY(book().edtSearch->text().isEmpty());
        QVERIFY(book().grdAddress->isColumnHidden(ContactListModel::ColGroups));
        // Group 13 shows only its one member, not those with "(3)".
        QCOMPARE(shownNames(), QStringList{QStringLiteral("李四")});
    }

    // A click on a title sorts in the database: blanks last either way, case-blind Latin letters, Chinese by
    // character, digits as text (leading zeros kept); pages join without a row lost or twice.
    void sortByTitle_data()
    {
        QTest::addColumn<int>("column");
        QTest::addColumn<bool>("descending");
        QTest::addColumn<QStringList>("first");
        QTest::addColumn<QStringList>("last");
        // Beta and beta compare equal by case, yet keep the same order in both directions, and the
        // two blanks, empty text and null, come last both ways.
        QTest::newRow("company up") << int(ContactListModel::ColCompany) << false
                                    << QStringList{"alpha", "Beta", "beta", "same"}
                                    << QStringList{"中", "", ""};
        QTest::newRow("company down")
            << int(ContactListModel::ColCompany) << true << QStringList{"中", "same"}
            << QStringList{"Beta", "beta", "alpha", "", ""};
        // Compared as text: "010" and "0139" keep their leading zeros and come before
        // "13800000001", the first filler number; the null-company row's 18000000007 and the
        // empty-company row's 19000000000 end the list.
        QTest::newRow("mobile up") << int(ContactListModel::ColMobile) << false
                                   << QStringList{"010", "0139", "0139", "0139", "13800000001"}
                                   << QStringList{"18000000007", "19000000000"};
    }
    void sortByTitle()
    {
        QFETCH(int, column);
        QFETCH(bool, descending);
        QFETCH(QStringList, first);
        QFETCH(QStringList, last);
        // The seed is removed so only this test's rows are in group 7.
        m_data->Query(QStringLiteral("delete from customer"));
        // Fifty more than a page, so the run of equal "same" companies crosses the point where the
        // model fetches its next page.
        const int filler = ContactListModel::PageSize + 50;
        // One transaction around the inserts, committed before the window reads the group.
        m_data->conData().transaction();
        for (const char *company : {"Beta", "中", "alpha", "beta"})
            m_data->Query(
                QStringLiteral("insert into customer (name, mobile, company, customergroupID) values "
                               "('x', :m, :c, '(7)')"),
                {{QStringLiteral(":m"), QStringLiteral("0139")},
                 {QStringLiteral(":c"), QString::fromUtf8(company)}});
        // The alpha row gets a shorter number with a leading zero; the three others keep "0139".
        m_data->Query(QStringLiteral("update customer set mobile = '010' where company = 'alpha'"));
        // Many equal values across the page boundary, and blanks as empty text and as null.
        for (int i = 0; i < filler; ++i)
            m_data->Query(
                QStringLiteral("insert into customer (name, mobile, company, customergroupID) values "
                               "('y', :m, 'same', '(7)')"),
                {{QStringLiteral(":m"), QStringLiteral("138%1").arg(i + 1, 8, 10, QLatin1Char('0'))}});
        // A blank company stored as empty text; the next row stores it as null, and both must sort
        // last.
        m_data->Query(QStringLiteral("insert into customer (name, mobile, company, customergroupID) values "
                                     "('z', '19000000000', '', '(7)')"));
        m_data->Query(QStringLiteral("insert into customer (name, mobile, company, customergroupID) values "
                                     "('z', '18000000007', null, '(7)')"));
        m_data->conData().commit();
        selectGroup(7);
        // A sort on the view, as a click on the column title gives.
        book().grdAddress->sortByColumn(column, descending ? Qt::DescendingOrder : Qt::AscendingOrder);
        ContactListModel &model = book().Contacts();
        // All pages are loaded so the whole sorted order can be checked.
        model.FetchAll();
        // Four lettered rows, the filler and the two blanks: filler + 6.
        QCOMPARE(model.rowCount(), filler + 6);
        QStringList values;
        QSet<qint64> keys;
        for (int row = 0; row < model.rowCount(); ++row) {
            values << model.index(row, column).data().toString();
            // Keys are the rows' database keys; a key seen twice would mean a row appeared on two
            // pages.
            keys.insert(model.RowAt(row).key);
        }
        // Distinct keys equal to the row count show no row came twice; with the count right, none
        // was lost either.
        QCOMPARE(keys.size(), model.rowCount());
        // Only the head and the tail are compared; the middle is filler.
        QCOMPARE(values.mid(0, first.size()), first);
        QCOMPARE(values.mid(values.size() - last.size()), last);
    }

    void membersFollowTheirMarkers_data()
    {
        QTest::addColumn<int>("group");
        QTest::addColumn<QStringList>("names");
        // Six of the eight contacts carry "(3)", one of them as the first of two markers; "(13)"
        // and "(35)" must not count.
        QTest::newRow("3 is not 13 or 35")
            << 3 << QStringList{QStringLiteral("张三"), QStringLiteral("O'Brien"), hostile,
                                QStringLiteral("100%"), QStringLiteral("a_b"),     longChinese};
        // Found from the second position of "(3)(5)".
        QTest::newRow("second marker") << 5 << QStringList{QStringLiteral("张三")};
        QTest::newRow("13") << 13 << QStringList{QStringLiteral("李四")};
        // Group 7 has no members in the seed.
        QTest::newRow("empty") << 7 << QStringList{};
    }

    void membersFollowTheirMarkers()
    {
        QFETCH(int, group);
        QFETCH(QStringList, names);
        selectGroup(group);
        // Compared unsorted: the names must come in seed order.
        QCOMPARE(shownNames(), names);
    }

    void queryCondition_data()
    {
        QTest::addColumn<int>("field");
        QTest::addColumn<int>("op");
        QTest::addColumn<QString>("value");
        QTest::addColumn<QStringList>("names");
        // Indexes into the query-field and operator combo boxes, in the order of their items.
        const int mobile = 0, name = 1, birthday = 2;
        const int eq = 0, ge = 1, le = 2, contains = 3;
        QTest::newRow("mobile =") << mobile << eq << QStringLiteral("13800000001")
                                  << QStringList{QStringLiteral("张三")};
        // Compared as text: only the two mobiles starting 18 are at least "18"; 15000000005 is
        // below it.
        QTest::newRow("mobile >=") << mobile << ge << QStringLiteral("18")
                                   << QStringList{QStringLiteral("100%"), QStringLiteral("a_b")};
        // Also text: "13800000001" sorts before "139", while "13900000004" sorts after it, being
        // longer with the same start.
        QTest::newRow("mobile <=") << mobile << le << QStringLiteral("139")
                                   << QStringList{QStringLiteral("张三")};
        // A substring anywhere in the number, not just at the start.
        QTest::newRow("mobile contains 139") << mobile << contains << QStringLiteral("139")
                                             << QStringList{QStringLiteral("O'Brien"), longChinese};
        QTest::newRow("name = O'Brien")
            << name << eq << QStringLiteral("O'Brien") << QStringList{QStringLiteral("O'Brien")};
        // Matched only when the whole hostile text is compared as one value.
        QTest::newRow("name = injection") << name << eq << hostile << QStringList{hostile};
        QTest::newRow("name = 200 Chinese") << name << eq << longChinese << QStringList{longChinese};
        // The set includes "O'Brien", so this comparison ignores case; "100%" falls below "a".
        QTest::newRow("name >= a") << name << ge << QStringLiteral("a")
                                   << QStringList{QStringLiteral("a_b"), QStringLiteral("O'Brien"), hostile,
                                                  longChinese, QStringLiteral("张三")};
        // Digits sort before letters, so only "100%" is at most "2".
        QTest::newRow("name <= 2") << name << le << QStringLiteral("2")
                                   << QStringList{QStringLiteral("100%")};
        QTest::newRow("name contains %")
            << name << contains << QStringLiteral("%") << QStringList{QStringLiteral("100%")};
        QTest::newRow("name contains _")
            << name << contains << QStringLiteral("_") << QStringList{QStringLiteral("a_b")};
        QTest::newRow("name contains quote")
            << name << contains << QStringLiteral("'") << QStringList{QStringLiteral("O'Brien"), hostile};
        // A backslash matches nothing here, so it is not taken as an escape for another character.
        QTest::newRow("name contains backslash") << name << contains << QStringLiteral("\\") << QStringList{};
        QTest::newRow("birthday =") << birthday << eq << QStringLiteral("1990-05-01")
                                    << QStringList{QStringLiteral("O'Brien")};
        // A date in another written form still finds the same day.
        QTest::newRow("birthday = other form")
            << birthday << eq << QStringLiteral("1990/5/1") << QStringList{QStringLiteral("O'Brien")};
        // Contacts without a birthday drop out of every birthday comparison.
        QTest::newRow("birthday >=") << birthday << ge << QStringLiteral("1986-01-01")
                                     << QStringList{QStringLiteral("O'Brien")};
        // Stored with a 00:00:00 time, the day itself still counts as not later than the bound.
        QTest::newRow("birthday <= same day")
            << birthday << le << QStringLiteral("1985-12-31") << QStringList{hostile};
        // The contains test works on the stored text with its hyphens.
        QTest::newRow("birthday contains")
            << birthday << contains << QStringLiteral("-05-") << QStringList{QStringLiteral("O'Brien")};
        // Only spaces count as no condition: all six members of group 3 are listed.
        QTest::newRow("blank value shows all")
            << birthday << eq << QStringLiteral("  ")
            << QStringList{QStringLiteral("张三"), QStringLiteral("O'Brien"), hostile,
                           QStringLiteral("100%"), QStringLiteral("a_b"),     longChinese};
    }

    void queryCondition()
    {
        QFETCH(int, field);
        QFETCH(int, op);
        QFETCH(QString, value);
        QFETCH(QStringList, names);
        // Conditions apply within the selected group, which is why every expected list holds only
        // members of group 3.
        selectGroup(3);
        book().cbbQueryField->setCurrentIndex(field);
        book().cbbQueryType->setCurrentIndex(op);
        book().edtQuery->setText(value);
        book().btnGroupQuery->click();
        // Sorted on both sides: the condition decides the set, not the order.
        QCOMPARE(sorted(shownNames()), sorted(names));
        QVERIFY(m_prompts->shown().isEmpty());
        // Five group rows afterward show the hostile query value left the other table as it was.
        QCOMPARE(groupNames().size(), 5);
    }

    void birthdayThatIsNoDateIsRefused()
    {
        selectGroup(3);
        // Field 2 is birthday; the operator combo keeps its current item.
        book().cbbQueryField->setCurrentIndex(2);
        book().edtQuery->setText(QStringLiteral("明天"));
        book().btnGroupQuery->click();
        QCOMPARE(m_prompts->shown().size(), 1);
        // The one message quotes the text that was refused.
        QVERIFY(m_prompts->shown().first().text.contains(QStringLiteral("明天")));
        // The grid still lists all six members of group 3.
        QCOMPARE(shownNames().size(), 6);
    }

    void addGroup_data()
    {
        QTest::addColumn<QString>("typed");
        QTest::addColumn<QString>("name");
        for (const QString &n :
             {QStringLiteral("O'Brien"), hostile, QStringLiteral("%"), QStringLiteral("_")})
            QTest::newRow(qPrintable(n.left(12))) << n << n;
        // The box takes 50 characters: a group name stays short enough for the move and copy menus.
        QTest::newRow("200 Chinese") << longChinese << longChinese.left(50);
    }

    // Any name is stored as typed (up to the box's limit), takes the id after the table's highest (35), and
    // gets its node and menu items. The counter (100, ahead of the table) is left as it is.
    void addGroup()
    {
        QFETCH(QString, typed);
        QFETCH(QString, name);
        // The queued text answers the name prompt the command opens.
        m_prompts->queueText(typed);
        // Called directly rather than through a click.
        book().btnAddGroupClick();
        QSqlQuery q = m_data->Query(
            QStringLiteral("select customergroupname from customergroup where customergroupid = 36"));
        QVERIFY(q.next());
        QCOMPARE(q.value(0).toString(), name);
        // Still 100: the counter was neither used nor raised.
        QCOMPARE(gParams.cgroupsequence, 100);
        QVERIFY(groupNode(36));
        QCOMPARE(groupNode(36)->text(0), name);
        // Appended at the end of the copy menu, after 35.
        QCOMPARE(menuItems(book().mnuCopy).last(), QStringLiteral("36=") + name);
        // The new group is not selected.
        QCOMPARE(book().SelectedGroupId(), 35);
    }

    // A database error inside a button's command is shown with the general error text where the command
    // ends; the click returns, the window keeps what it showed, and the same command works once the
    // database does again.
    void aFailingCommandShowsItsErrorAndTheWindowGoesOn()
    {
        // Renaming the table makes the insert fail inside the command while the window stays open.
        m_data->ExecuteText(QStringLiteral("alter table customergroup rename to gone"));
        m_prompts->queueText(QStringLiteral("新组"));
        // A real mouse click, so the failure passes through the button's own handler.
        QTest::mouseClick(book().btnAddGroup, Qt::LeftButton);
        // last() is checked before its fields are read.
        QVERIFY(m_prompts->last());
        QCOMPARE(m_prompts->last()->kind, QStringLiteral("message"));
        QCOMPARE(m_prompts->last()->icon, nelvo::Prompts::Icon::Error);
        // The database's own error names the missing table, and the message passes it on; the text
        // is printed if the check fails.
        QVERIFY2(m_prompts->last()->text.contains(QStringLiteral("customergroup")),
                 qPrintable(m_prompts->last()->text));
        QVERIFY(book().isVisible());
        QCOMPARE(book().treAddressGroup->topLevelItem(0)->childCount(), 5);
        QCOMPARE(book().SelectedGroupId(), 35);
        QCOMPARE(shownNames(), QStringList{QStringLiteral("王五")});

        // The table is restored under its own name; with the prompt record cleared, a single
        // prompt, the name input, means no error followed this time.
        m_data->ExecuteText(QStringLiteral("alter table gone rename to customergroup"));
        m_prompts->clear();
        m_prompts->queueText(QStringLiteral("新组"));
        QTest::mouseClick(book().btnAddGroup, Qt::LeftButton);
        QCOMPARE(m_prompts->shown().size(), 1);
        QCOMPARE(groupNode(36)->text(0), QStringLiteral("新组"));
    }

    void addGroupDuplicateAndCancel()
    {
        // Two answers are queued for one command; afterwards two prompts are recorded, the second
        // being the duplicate-name message, and the table holds a group with the root's own label.
        m_prompts->queueText(QStringLiteral("联系人组"));
        m_prompts->queueText(QStringLiteral("联系人组"));
        book().N1->trigger();
        QCOMPARE(m_prompts->shown().size(), 2);
        QCOMPARE(m_prompts->shown().at(1).text, QStringLiteral("组名称重复，请重新输入组名称"));
        QVERIFY(groupNames().contains(QStringLiteral("联系人组")));

        m_prompts->clear();
        // A cancelled prompt and then a name of spaces add nothing: six groups remain, the five
        // seeded plus the one added above.
        m_prompts->queueCancel();
        book().btnAddGroupClick();
        m_prompts->queueText(QStringLiteral("   "));
        book().btnAddGroupClick();
        QCOMPARE(groupNames().size(), 6);
    }

    // Two groups of one name: renaming the selected one leaves the other alone.
    void renameGroupById()
    {
        // Group 7 is given group 5's name, then the tree is rebuilt from the table so both nodes
        // show it.
        m_data->ExecuteText(
            QStringLiteral("update customergroup set customergroupname = '同事' where customergroupid = 7"));
        book().BuildGroupTree();
        selectGroup(5);
        m_prompts->queueText(QStringLiteral("O'Brien 的同事"));
        // Triggered with group 5 current, the rename reaches only id 5, as the rows read next
        // show.
        book().mniRename->trigger();
        QSqlQuery q =
            m_data->Query(QStringLiteral("select customergroupid, customergroupname from customergroup "
                                         "where customergroupid in (5, 7) order by 1"));
        QVERIFY(q.next());
        QCOMPARE(q.value(1).toString(), QStringLiteral("O'Brien 的同事"));
        QVERIFY(q.next());
        QCOMPARE(q.value(1).toString(), QStringLiteral("同事"));
        // The tree node and the move menu show the new name for id 5 and the old one for id 7.
        QCOMPARE(groupNode(5)->text(0), QStringLiteral("O'Brien 的同事"));
        QVERIFY(menuItems(book().mnuMove).contains(QStringLiteral("5=O'Brien 的同事")));
        QVERIFY(menuItems(book().mnuMove).contains(QStringLiteral("7=同事")));
    }

    // Members hidden by the filter still keep their group.
    void deleteGroup()
    {
        selectGroup(3);
        // A name condition nobody matches empties the grid while group 3 still has six members in
        // the table.
        book().cbbQueryField->setCurrentIndex(1);
        book().edtQuery->setText(QStringLiteral("nobody"));
        book().btnGroupQuery->click();
        QCOMPARE(book().Contacts().rowCount(), 0);
        // Refused with one message naming the group, and its node stays.
        book().btnDeletegroup->click();
        QCOMPARE(m_prompts->shown().size(), 1);
        QCOMPARE(m_prompts->shown().first().text, QStringLiteral("“朋友”组下有联系人，不能删除该组！"));
        QVERIFY(groupNode(3));

        // Group 7 has no members, so it goes from the table, the tree and both menus.
        selectGroup(7);
        book().btnDeletegroup->click();
        QVERIFY(!groupNode(7));
        QVERIFY(!groupNames().contains(QStringLiteral("客户")));
        QVERIFY(!menuItems(book().mnuMove).contains(QStringLiteral("7=客户")));
        QVERIFY(!menuItems(book().mnuCopy).contains(QStringLiteral("7=客户")));
        // Some node is current after the deletion, and the panel is enabled exactly when that node
        // is a group.
        QVERIFY(book().treAddressGroup->currentItem());
        QCOMPARE(book().pnlMain->isEnabled(), book().SelectedGroupId().has_value());
    }

    void contactDialogAdds()
    {
        // Group 7 is empty, so after the additions the grid lists only the new contacts.
        selectGroup(7);
        TfrmNewcustomer *dialog = book().frmNewcustomer;
        // Counts runs of the callback: one run means the dialog opened once and was filled once.
        int round = 0;
        // The dialog is modal: it is filled and pressed once it shows.
        std::function<void()> fill = [&] {
            if (!dialog->isVisible()) {
                QTimer::singleShot(0, fill);
                return;
            }
            // The add buttons are shown and the edit button hidden.
            QVERIFY(dialog->btnAdd->isVisible() && !dialog->btnPost->isVisible());
            QCOMPARE(dialog->windowTitle(), QStringLiteral("添加新联系人"));
            QCOMPARE(dialog->lblGroupName->text(), QStringLiteral("客户"));
            // Typed key by key: letters and the hyphen are dropped, leaving eleven digits.
            QTest::keyClicks(dialog->edtMobile, QStringLiteral("1380a0b13-8000"));
            QCOMPARE(dialog->edtMobile->text(), QStringLiteral("13800138000"));
            // Ten digits are refused when adding, with a message, and the typed name stays.
            dialog->edtMobile->setText(QStringLiteral("1380013800"));
            dialog->edtName->setText(QStringLiteral("赵六"));
            dialog->cbbSex->setCurrentIndex(1);
            // No birthday until one is ticked.
            QVERIFY(!dialog->chkBirthday->isChecked() && !dialog->datbirthday->isEnabled());
            QTest::mouseClick(dialog->chkBirthday, Qt::LeftButton);
            QVERIFY(dialog->datbirthday->isEnabled());
            // The box is enabled by the tick, so the date can now be set.
            dialog->datbirthday->setDate(QDate(1970, 1, 2));
            dialog->btnAdd->click();
            QCOMPARE(m_prompts->shown().size(), 1);
            QCOMPARE(m_prompts->shown().first().text, QStringLiteral("手机号输入错误!"));
            QCOMPARE(dialog->edtName->text(), QStringLiteral("赵六"));
            dialog->edtMobile->setText(QStringLiteral("13800138000"));
            // A valid number adds the contact and clears the name, while the sex choice, index 1
            // shown as "女", and the ticked birthday stay for the next entry, as the stored row
            // shows.
            dialog->btnAdd->click();
            QCOMPARE(dialog->edtName->text(), QString());
            QCOMPARE(dialog->cbbSex->currentText(), QStringLiteral("女"));
            dialog->edtName->setText(hostile);
            // Twelve digits with a leading zero are accepted and stored as typed.
            dialog->edtMobile->setText(QStringLiteral("013912345678"));
            dialog->btmAddandClose->click();
            ++round;
        };
        QTimer::singleShot(0, fill);
        book().btnNew->click();
        // One run, and the dialog has closed, since this button adds and closes.
        QCOMPARE(round, 1);
        QVERIFY(!dialog->isVisible());
        QCOMPARE(sorted(shownNames()), sorted({QStringLiteral("赵六"), hostile}));
        // Added to the group that was current, 7.
        QCOMPARE(membershipOf(QStringLiteral("赵六")), QStringLiteral("(7)"));
        QSqlQuery q =
            m_data->Query(QStringLiteral("select sex, birthday, mobile from customer where name = :n "
                                         "order by 编号 desc"),
                          {{QStringLiteral(":n"), hostile}});
        QVERIFY(q.next());
        QCOMPARE(q.value(0).toString(), QStringLiteral("女"));
        QCOMPARE(q.value(1).toString(), QStringLiteral("1970-01-02 00:00:00"));
        QCOMPARE(q.value(2).toString(), QStringLiteral("013912345678"));
    }

    void contactDialogEdits()
    {
        // Group 5's only member is the one seeded with "(3)(5)".
        selectGroup(5);
        // Row 0 is made current so modify opens it.
        book().grdAddress->setCurrentIndex(book().Contacts().index(0, 1));
        TfrmNewcustomer *dialog = book().frmNewcustomer;
        std::function<void()> edit = [&] {
            if (!dialog->isVisible()) {
                QTimer::singleShot(0, edit);
                return;
            }
            QVERIFY(!dialog->btnAdd->isVisible() && dialog->btnPost->isVisible());
            // It says it edits, and names the group shown, not the one the last contact was added to.
            QCOMPARE(dialog->windowTitle(), QStringLiteral("修改联系人"));
            QCOMPARE(dialog->lblGroupName->text(), QStringLiteral("同事"));
            QCOMPARE(dialog->edtName->text(), QStringLiteral("张三"));
            // The seed gives no sex, so no item is chosen.
            QCOMPARE(dialog->cbbSex->currentIndex(), -1);
            dialog->edtName->setText(QStringLiteral("张三丰"));
            dialog->edtcompany->setText(QStringLiteral("武当"));
            dialog->btnPost->click();
        };
        QTimer::singleShot(0, edit);
        book().btnModify->click();
        // The edited name replaces the old one in the grid.
        QCOMPARE(shownNames(), QStringList{QStringLiteral("张三丰")});
        // Editing keeps the membership as it was, both markers.
        QCOMPARE(membershipOf(QStringLiteral("张三丰")), QStringLiteral("(3)(5)"));
    }

    // A contact added without ticking 生日 has none, also right after the dialog showed someone's birthday;
    // one ticked gets the date shown.
    void aBirthdayIsStoredOnlyWhenTicked_data()
    {
        QTest::addColumn<bool>("tick");
        QTest::addColumn<QVariant>("stored");
        QTest::newRow("left empty") << false << QVariant();
        QTest::newRow("ticked") << true << QVariant(QStringLiteral("2001-09-10 00:00:00"));
    }
    void aBirthdayIsStoredOnlyWhenTicked()
    {
        QFETCH(bool, tick);
        QFETCH(QVariant, stored);
        TfrmNewcustomer *dialog = book().frmNewcustomer;
        selectGroup(3);
        // The contact with a birthday is opened and left with btnQuit, so the dialog last showed a
        // ticked birthday.
        book().grdAddress->setCurrentIndex(
            book().Contacts().index(int(shownNames().indexOf(QStringLiteral("O'Brien"))), 1));
        std::function<void()> quit = [&] {
            if (!dialog->isVisible()) {
                QTimer::singleShot(0, quit);
                return;
            }
            // Confirms the dialog really showed a birthday before the new-contact check.
            QVERIFY(dialog->chkBirthday->isChecked());
            dialog->btnQuit->click();
        };
        QTimer::singleShot(0, quit);
        book().btnModify->click();

        selectGroup(7);
        std::function<void()> fill = [&] {
            if (!dialog->isVisible()) {
                QTimer::singleShot(0, fill);
                return;
            }
            // Despite the previous contact, a new entry starts unticked with the date box
            // disabled; the date is set either way, so only the tick decides what is stored.
            QVERIFY(!dialog->chkBirthday->isChecked() && !dialog->datbirthday->isEnabled());
            dialog->edtName->setText(QStringLiteral("孙七"));
            dialog->edtMobile->setText(QStringLiteral("13700000007"));
            dialog->datbirthday->setDate(QDate(2001, 9, 10));
            if (tick)
                QTest::mouseClick(dialog->chkBirthday, Qt::LeftButton);
            dialog->btmAddandClose->click();
        };
        QTimer::singleShot(0, fill);
        book().btnNew->click();
        QSqlQuery q = m_data->Query(QStringLiteral("select birthday from customer where name = '孙七'"));
        QVERIFY(q.next());
        // Null and text are compared apart, since a null and an empty string both give an empty
        // toString().
        QCOMPARE(q.value(0).isNull(), stored.isNull());
        QCOMPARE(q.value(0).toString(), stored.toString());
    }

    // Editing shows the contact's own birthday, or none, whatever the dialog showed for the contact before,
    // and an emptied birthday is stored as none.
    void editingShowsTheContactsOwnBirthday_data()
    {
        QTest::addColumn<QString>("before"); // edited first and left with 退出; empty: nobody
        QTest::addColumn<QString>("contact");
        QTest::addColumn<bool>("untick");
        QTest::addColumn<QString>("shown"); // empty: no birthday ticked
        QTest::addColumn<QVariant>("stored");
        QTest::newRow("none after someone's birthday") << "O'Brien"
                                                       << "张三" << false << "" << QVariant();
        QTest::newRow("own birthday after another's") << hostile << "O'Brien" << false << "1990-05-01"
                                                      << QVariant(QStringLiteral("1990-05-01 00:00:00"));
        QTest::newRow("birthday emptied") << ""
                                          << "O'Brien" << true << "1990-05-01" << QVariant();
    }
    void editingShowsTheContactsOwnBirthday()
    {
        QFETCH(QString, before);
        QFETCH(QString, contact);
        QFETCH(bool, untick);
        QFETCH(QString, shown);
        QFETCH(QVariant, stored);
        selectGroup(3);
        TfrmNewcustomer *dialog = book().frmNewcustomer;
        // Selects the named contact's row and presses modify; inDialog runs once the modal dialog
        // is up, and step with the captured references lives until click() returns, after the
        // dialog has closed.
        auto edit = [&](const QString &name, const std::function<void()> &inDialog) {
            const QStringList names = shownNames();
            book().grdAddress->setCurrentIndex(book().Contacts().index(int(names.indexOf(name)), 1));
            std::function<void()> step = [&] {
                if (!dialog->isVisible()) {
                    QTimer::singleShot(0, step);
                    return;
                }
                inDialog();
            };
            QTimer::singleShot(0, step);
            book().btnModify->click();
        };
        // An empty before column opens the contact fresh, without an earlier edit.
        if (!before.isEmpty())
            edit(before, [&] { dialog->btnQuit->click(); });
        QString seen;
        edit(contact, [&] {
            // The date in ISO form when ticked, empty otherwise, to compare with the shown column.
            seen = dialog->chkBirthday->isChecked() ? dialog->datbirthday->date().toString(Qt::ISODate)
                                                    : QString();
            // The date box is enabled exactly when the tick is set.
            QCOMPARE(dialog->datbirthday->isEnabled(), dialog->chkBirthday->isChecked());
            if (untick)
                QTest::mouseClick(dialog->chkBirthday, Qt::LeftButton);
            dialog->btnPost->click();
        });
        QCOMPARE(seen, shown);
        // Unticking and posting stores null; a birthday left ticked is written back with its time
        // part.
        QSqlQuery q = m_data->Query(QStringLiteral("select birthday from customer where name = :n"),
                                    {{QStringLiteral(":n"), contact}});
        QVERIFY(q.next());
        QCOMPARE(q.value(0).isNull(), stored.isNull());
        QCOMPARE(q.value(0).toString(), stored.toString());
    }

    void copyAndMove_data()
    {
        QTest::addColumn<QString>("start");
        QTest::addColumn<int>("shown");
        QTest::addColumn<bool>("move");
        QTest::addColumn<int>("target");
        QTest::addColumn<QString>("expected");
        // With group 3 shown, a move replaces the "(3)" marker in place and keeps the others in
        // their positions.
        QTest::newRow("move first marker") << "(3)(5)" << 3 << true << 7 << "(7)(5)";
        // With group 5 shown, the second marker is the one replaced.
        QTest::newRow("move second marker") << "(3)(5)" << 5 << true << 7 << "(3)(7)";
        // Only the first "(3)" is replaced; "(13)" is left though it ends in "3)", and the second
        // "(3)" stays.
        QTest::newRow("move keeps look-alikes") << "(13)(3)(3)" << 3 << true << 7 << "(13)(7)(3)";
        QTest::newRow("copy appends") << "(3)" << 3 << false << 5 << "(3)(5)";
        // A copy appends even a marker the contact already has.
        QTest::newRow("copy appends again") << "(3)(5)" << 3 << false << 5 << "(3)(5)(5)";
    }

    void copyAndMove()
    {
        QFETCH(QString, start);
        QFETCH(int, shown);
        QFETCH(bool, move);
        QFETCH(int, target);
        QFETCH(QString, expected);
        // Both selected contacts start with the same membership; the "O'Brien" contact, not
        // selected, keeps "(3)".
        m_data->Query(
            QStringLiteral("update customer set customergroupID = :g where name in ('张三', 'a_b')"),
            {{QStringLiteral(":g"), start}});
        selectGroup(shown);
        selectRows({QStringLiteral("张三"), QStringLiteral("a_b")});
        // The popup state is rebuilt for the selection before the menu's actions are read.
        book().pmAddressPopup();
        QMenu *menu = move ? book().mnuMove : book().mnuCopy;
        for (QAction *item : menu->actions()) {
            // Every item but the shown group's is enabled; only the target is triggered.
            QCOMPARE(item->isEnabled(), item->data().toInt() != shown);
            if (item->data().toInt() == target)
                item->trigger();
        }
        QCOMPARE(membershipOf(QStringLiteral("张三")), expected);
        QCOMPARE(membershipOf(QStringLiteral("a_b")), expected);
        QCOMPARE(membershipOf(QStringLiteral("O'Brien")), QStringLiteral("(3)"));
        // Moved contacts leave the grid unless they are still members.
        QCOMPARE(shownNames().contains(QStringLiteral("张三")),
                 expected.contains(QStringLiteral("(%1)").arg(shown)));
    }

    void modifyNeedsOneRow()
    {
        selectGroup(3);
        selectRows({QStringLiteral("张三"), QStringLiteral("a_b"), QStringLiteral("100%")});
        book().pmAddressPopup();
        // Three selected rows leave modify disabled; with one row it is enabled again.
        QVERIFY(!book().mnuModify->isEnabled());
        selectRows({QStringLiteral("a_b")});
        book().pmAddressPopup();
        QVERIFY(book().mnuModify->isEnabled());
    }

    void deleteContacts()
    {
        selectGroup(3);
        selectRows({QStringLiteral("张三"), hostile});
        // The queued No declines the confirmation, so all six members remain.
        m_prompts->queueNo();
        book().btnDelete->click();
        QCOMPARE(shownNames().size(), 6);
        m_prompts->queueYes();
        // With Yes queued, the confirmation text is checked and the two selected contacts go.
        book().N7->trigger();
        QCOMPARE(m_prompts->shown().last().text, QStringLiteral("真的要删除选中的联系人吗？"));
        QCOMPARE(shownNames().size(), 4);
        // Gone from every group.
        selectGroup(5);
        // Group 5 empties because its only member, "(3)(5)", was among those deleted.
        QCOMPARE(shownNames(), QStringList());
    }

    void sendToGroupAndChosen()
    {
        // Ten contacts in groups 30 to 39, markers that begin with 3 yet differ from "(3)"; their
        // mobiles run 13700000030 to 13700000039.
        for (int i = 30; i <= 39; ++i)
            addContact({QStringLiteral("g%1").arg(i),
                        QStringLiteral("137000000%1").arg(i),
                        QStringLiteral("(%1)").arg(i),
                        {}});
        QStringList sent;
        // Replaces the sending step with a capture; cleared on each call, so sent holds the most
        // recent batch.
        book().SendNumbers = [&](NumberStore numbers) {
            sent.clear();
            for (qsizetype i = 0; i < numbers.size(); ++i)
                sent << numbers.at(i);
        };
        selectGroup(3);
        book().N4->trigger();
        // Group 3's six numbers, with none of the 30–39 contacts.
        QCOMPARE(sorted(sent), sorted({QStringLiteral("13800000001"), QStringLiteral("13900000004"),
                                       QStringLiteral("15000000005"), QStringLiteral("18000000006"),
                                       QStringLiteral("18000000007"), QStringLiteral("13900000008")}));
        book().treAddressGroup->setCurrentItem(book().treAddressGroup->topLevelItem(0));
        book().N4->trigger();
        // With the root current, every contact: eight seeded plus ten added.
        QCOMPARE(sent.size(), contacts.size() + 10);

        selectGroup(3);
        selectRows({QStringLiteral("O'Brien"), QStringLiteral("a_b")});
        book().N5->trigger();
        // With rows chosen, only their two numbers.
        QCOMPARE(sorted(sent), sorted({QStringLiteral("13900000004"), QStringLiteral("18000000007")}));
    }

    // Ctrl+A reaches rows beyond the first page.
    void ctrlASelectsEveryRow()
    {
        // Two full pages plus seven, so the selection must reach rows the model had not yet
        // fetched.
        const int count = ContactListModel::PageSize * 2 + 7;
        m_data->conData().transaction();
        for (int i = 0; i < count; ++i)
            addContact({QStringLiteral("c%1").arg(i),
                        QStringLiteral("1380000%1").arg(i, 4, 10, QLatin1Char('0')),
                        QStringLiteral("(7)"),
                        {}});
        m_data->conData().commit();
        selectGroup(7);
        // Only the first page is loaded before Ctrl+A.
        QCOMPARE(book().Contacts().rowCount(), ContactListModel::PageSize);
        book().grdAddress->setFocus();
        QTest::keyClick(book().grdAddress, Qt::Key_A, Qt::ControlModifier);
        // Every row is selected, so the shortcut loads the rest, and the current row stays at the
        // top.
        QCOMPARE(book().grdAddress->selectionModel()->selectedRows().size(), count);
        QCOMPARE(book().grdAddress->currentIndex().row(), 0);
    }

    void picker_data()
    {
        QTest::addColumn<QString>("button");
        QTest::addColumn<bool>("accepted");
        QTest::addColumn<QStringList>("numbers");
        // Listed in sorted order, because the result is sorted before the comparison.
        QTest::newRow("whole group") << "btnOkAll" << true
                                     << QStringList{
                                            QStringLiteral("13800000001"), QStringLiteral("13900000004"),
                                            QStringLiteral("13900000008"), QStringLiteral("15000000005"),
                                            QStringLiteral("18000000006"), QStringLiteral("18000000007")};
        QTest::newRow("chosen rows") << "btnOk" << true
                                     << QStringList{QStringLiteral("13900000004"),
                                                    QStringLiteral("18000000007")};
        // Pressing BitBtn3 makes Pick return false with nothing in the store.
        QTest::newRow("cancel") << "BitBtn3" << false << QStringList{};
    }

    void picker()
    {
        QFETCH(QString, button);
        QFETCH(bool, accepted);
        QFETCH(QStringList, numbers);
        // A parent for the picker; afterwards the window must be parentless again.
        QWidget owner;
        std::function<void()> choose = [&] {
            // Pick shows the window modally with its own panel, so the callback waits for that
            // panel instead of a dialog.
            if (!book().pnlShowModal->isVisible()) {
                QTimer::singleShot(0, choose);
                return;
            }
            // In picking mode the two normal button panels are hidden.
            QVERIFY(!book().pnlButton1->isVisible() && !book().pnlButton2->isVisible());
            selectGroup(3);
            selectRows({QStringLiteral("O'Brien"), QStringLiteral("a_b")});
            // The button is found by the object name the data row gives.
            book().findChild<QPushButton *>(button)->click();
        };
        QTimer::singleShot(0, choose);
        NumberStore chosen;
        // Pick returns once a button ends the modal run.
        QCOMPARE(book().Pick(&owner, chosen), accepted);
        QStringList got;
        for (qsizetype i = 0; i < chosen.size(); ++i)
            got << chosen.at(i);
        QCOMPARE(sorted(got), numbers);
        // The window is back in its normal state: no parent, picker panel hidden, normal panels
        // shown.
        QVERIFY(!book().parentWidget());
        QVERIFY(!book().pnlShowModal->isVisibleTo(&book()));
        QVERIFY(book().pnlButton1->isVisibleTo(&book()) && book().pnlButton2->isVisibleTo(&book()));
    }

    void import_data()
    {
        QTest::addColumn<QString>("fileName");
        QTest::newRow("xls") << QStringLiteral("contacts.xls");
        QTest::newRow("xlsx") << QStringLiteral("contacts.xlsx");
        QTest::newRow("csv") << QStringLiteral("contacts.csv");
    }

    // Title row, a bad number, a new group named twice, an existing group, a number cell, empty cells.
    void import()
    {
        QFETCH(QString, fileName);
        // Built in code and saved in each row's format, so one test covers xls, xlsx and csv
        // reading.
        nelvo::Workbook workbook;
        nelvo::Worksheet &sheet = workbook.sheet(1);
        const QStringList titles = {"姓名", "组名", "性别", "生日", "手机号", "职位", "地址", "邮编", "公司"};
        for (int c = 0; c < titles.size(); ++c)
            sheet.setText(1, c + 1, titles[c]);
        auto row = [&](int r, const QStringList &cells) {
            for (int c = 0; c < cells.size(); ++c)
                sheet.setText(r, c + 1, cells[c]);
        };
        row(2, {"甲", "新组", "男", "1980-02-03", "13811112222", "经理", "北京", "100000", "O'Brien 公司"});
        row(3, {"乙", "新组", "女", "不是日期", "013912345678"});
        row(4, {"丙", "同事", "", "", "1381111222"}); // ten digits
        row(5, {"", "同事", "", "", "abc"});          // no name: skipped silently
        row(6, {"丁", "同事", "", "", ""});
        // Overwrites row 6's mobile with a numeric cell; it must be stored as 15012345678, without
        // a decimal part.
        sheet.setNumber(6, 5, 15012345678.0);
        // No group given: the row joins the selected group, 13.
        row(7, {hostile, "", "", "", "18000000009"});
        // A group named with the hostile text is created, taking 37 after "新组" took 36.
        row(8, {"戊", hostile, "", "", "18000000010"});
        const QString path = m_folder->root() + QLatin1Char('/') + fileName;
        workbook.saveAs(path);

        // Group 13 is current so rows without a group have somewhere to go.
        selectGroup(13);
        m_prompts->queueText(path);
        book().btnEmport->click();

        QCOMPARE(m_prompts->shown().size(), 1); // the open dialog only
        TfrmAddressImport *window = book().frmAddressImport;
        QVERIFY(window && window->isVisible());
        // Progress counts all seven data rows, including those refused or skipped.
        QCOMPARE(window->lblImport->text(), QStringLiteral("导入进度：7/7"));
        const QStringList log = window->memError->toPlainText().split(QLatin1Char('\n'));
        // Only the line for sheet row 4 is checked word for word; row numbers in the log count the
        // title row.
        QCOMPARE(log.size(), 3);
        QCOMPARE(log[1],
                 QStringLiteral("第4行数据由于数据不符合标准无法导入！（手机号“1381111222”不是手机号码）"));

        QCOMPARE(membershipOf(QStringLiteral("甲")), QStringLiteral("(36)"));
        // Named twice in the file, "新组" is created once and both rows join 36.
        QCOMPARE(membershipOf(QStringLiteral("乙")), QStringLiteral("(36)"));
        QCOMPARE(membershipOf(QStringLiteral("丙")), QStringLiteral("<none>"));
        QCOMPARE(membershipOf(QStringLiteral("丁")), QStringLiteral("(5)"));
        QCOMPARE(membershipOf(hostile), QStringLiteral("(13)"));
        QCOMPARE(membershipOf(QStringLiteral("戊")), QStringLiteral("(37)"));
        // New groups 36 and 37 came from the table; the counter stays at 100.
        QCOMPARE(gParams.cgroupsequence, 100);
        // Ordered by 编号, the rows come back in sheet order: rows 2, 3 and 6.
        QSqlQuery q = m_data->Query(
            QStringLiteral("select name, mobile, birthday, sex, fposition, address, postcode, "
                           "company from customer where name in ('甲', '乙', '丁') order by 编号"));
        QVERIFY(q.next());
        QCOMPARE(q.value(2).toString(), QStringLiteral("1980-02-03 00:00:00"));
        QCOMPARE(q.value(7).toString(), QStringLiteral("O'Brien 公司"));
        QCOMPARE(q.value(6).toString(), QStringLiteral("100000"));
        QVERIFY(q.next());
        QCOMPARE(q.value(1).toString(), QStringLiteral("013912345678"));
        // A birthday that is no date leaves the column null while the row still goes in.
        QVERIFY(q.value(2).isNull());
        QVERIFY(q.next());
        QCOMPARE(q.value(1).toString(), QStringLiteral("15012345678"));

        // The tree is rebuilt with each group once; the last group is selected.
        QCOMPARE(groupNames().count(QStringLiteral("新组")), 1);
        // Five seeded groups plus "新组" and the hostile-named one.
        QCOMPARE(menuItems(book().mnuCopy).size(), 7);
        QCOMPARE(menuItems(book().mnuMove).last(), QStringLiteral("37=") + hostile);
        QCOMPARE(book().SelectedGroupId(), 37);
        // Group 37's only member is the row-8 contact.
        QCOMPARE(shownNames(), QStringList{QStringLiteral("戊")});
    }

    // A title row in another order places the fields; with the root selected, a row without a group would
    // belong to none and is refused; each refusal says which field was wrong.
    void importByTitlesWithTheRootSelected()
    {
        nelvo::Workbook workbook;
        nelvo::Worksheet &sheet = workbook.sheet(1);
        // Titles "手机号码" and "分组" differ from the layout above and the columns come in another
        // order; the fields are placed by their titles.
        const QList<QStringList> rows = {
            {"手机号码", "公司", "姓名", "分组"}, {"13800000101", "甲公司", "甲甲", "新组甲"},
            {"13800000102", "", "乙乙", ""},      {"123", "", "丙丙", "新组甲"},
            {"", "", "丁丁", "新组甲"},           {"13800000105", "", "戊戊", QString(51, QChar(0x7ec4))}};
        for (int r = 0; r < rows.size(); ++r)
            for (int c = 0; c < rows[r].size(); ++c)
                sheet.setText(r + 1, c + 1, rows[r][c]);
        const QString path = m_folder->root() + QStringLiteral("/titles.xlsx");
        workbook.saveAs(path);

        // With the root current, a blank group has no fallback.
        book().treAddressGroup->setCurrentItem(book().treAddressGroup->topLevelItem(0));
        m_prompts->queueText(path);
        book().btnEmport->click();

        const QStringList log = book().frmAddressImport->memError->toPlainText().split(QLatin1Char('\n'));
        // The reasons quote the file's own title, and the 51-character group name breaks the
        // 50-character limit.
        QCOMPARE(log.mid(1, 4),
                 (QStringList{
                     QStringLiteral("第3行数据由于数据不符合标准无法导入！（分组为空，又没有选中通讯录组）"),
                     QStringLiteral("第4行数据由于数据不符合标准无法导入！（手机号码“123”不是手机号码）"),
                     QStringLiteral("第5行数据由于数据不符合标准无法导入！（手机号码为空）"),
                     QStringLiteral("第6行数据由于数据不符合标准无法导入！（分组超过50个字）")}));
        // The one valid row creates "新组甲" as 36.
        QCOMPARE(membershipOf(QStringLiteral("甲甲")), QStringLiteral("(36)"));
        QCOMPARE(groupNode(36)->text(0), QStringLiteral("新组甲"));
        QSqlQuery q =
            m_data->Query(QStringLiteral("select mobile, company from customer where name = '甲甲'"));
        QVERIFY(q.next());
        QCOMPARE(q.value(0).toString(), QStringLiteral("13800000101"));
        QCOMPARE(q.value(1).toString(), QStringLiteral("甲公司"));
        for (const QString &name :
             {QStringLiteral("乙乙"), QStringLiteral("丙丙"), QStringLiteral("丁丁"), QStringLiteral("戊戊")})
            QCOMPARE(membershipOf(name), QStringLiteral("<none>"));
    }

    // Rows the database refuses (here a number it already holds, under a unique index) stay out and are
    // logged in their place among the others; the rows around them, also past many hundred rows, go in.
    void importKeepsTheRowsAroundOnesTheDatabaseRefuses()
    {
        // Created on the test's own connection; with it, a mobile already stored makes the insert
        // fail in the database rather than in the importer's checks.
        QSqlQuery index(m_data->conData());
        QVERIFY(index.exec(QStringLiteral("create unique index customer_mobile_once on customer(mobile)")));
        nelvo::Workbook workbook;
        nelvo::Worksheet &sheet = workbook.sheet(1);
        sheet.setText(1, 1, QStringLiteral("姓名"));
        sheet.setText(1, 2, QStringLiteral("手机号"));
        // Twelve hundred data rows on sheet rows 2 to 1201, mobiles 137 plus the row number in
        // eight zero-padded digits, all distinct.
        constexpr int rows = 1200;
        for (int r = 2; r <= rows + 1; ++r) {
            sheet.setText(r, 1, QStringLiteral("导入%1").arg(r));
            sheet.setText(r, 2, QStringLiteral("137%1").arg(r, 8, 10, QLatin1Char('0')));
        }
        sheet.setText(3, 2, contacts[0].mobile); // already in the book
        sheet.setText(4, 2, QStringLiteral("123"));
        // Repeats row 776's number, so the index refuses sheet row 777 once row 776 is in.
        sheet.setText(777, 2, QStringLiteral("137%1").arg(776, 8, 10, QLatin1Char('0'))); // row 776's
        const QString path = m_folder->root() + QStringLiteral("/refused.xlsx");
        workbook.saveAs(path);

        selectGroup(13);
        m_prompts->queueText(path);
        book().btnEmport->click();

        TfrmAddressImport *window = book().frmAddressImport;
        // Progress reaches 1200 of 1200 despite the refusals.
        QCOMPARE(window->lblImport->text(), QStringLiteral("导入进度：%1/%1").arg(rows));
        const QStringList log = window->memError->toPlainText().split(QLatin1Char('\n'));
        // Database refusals carry no reason in brackets while the number check's refusal does; all
        // three appear in sheet-row order.
        QCOMPARE(
            log.mid(1, 3),
            (QStringList{QStringLiteral("第3行数据由于数据不符合标准无法导入！"),
                         QStringLiteral("第4行数据由于数据不符合标准无法导入！（手机号“123”不是手机号码）"),
                         QStringLiteral("第777行数据由于数据不符合标准无法导入！")}));
        QCOMPARE(log.size(), 5);
        QSqlQuery q = m_data->Query(QStringLiteral("select count(*) from customer"));
        QVERIFY(q.next());
        // Eight seeded contacts plus 1200 rows less the three refused.
        QCOMPARE(q.value(0).toInt(), contacts.size() + rows - 3);
        QCOMPARE(membershipOf(QStringLiteral("导入2")), QStringLiteral("(13)"));
        QCOMPARE(membershipOf(QStringLiteral("导入776")), QStringLiteral("(13)"));
        QCOMPARE(membershipOf(QStringLiteral("导入778")), QStringLiteral("(13)"));
        QCOMPARE(membershipOf(QStringLiteral("导入%1").arg(rows + 1)), QStringLiteral("(13)"));
        // Only the refused row is missing; its neighbours 776 and 778, and the last row, 1201, are
        // in.
        QCOMPARE(membershipOf(QStringLiteral("导入777")), QStringLiteral("<none>"));
    }

    // Nothing of a file that cannot be read is kept, and the user stays in the group they were in.
    void aFailedImportKeepsTheSelectedGroup()
    {
        const QString path = m_folder->root() + QStringLiteral("/broken.xlsx");
        QFile file(path);
        QVERIFY(file.open(QIODevice::WriteOnly));
        // Bytes that no workbook reader accepts, under an .xlsx name.
        file.write("not a workbook");
        file.close();
        selectGroup(13);
        m_prompts->queueText(path);
        book().btnEmport->click();
        // An error is shown, and the group chosen before stays current with its node selected.
        QCOMPARE(m_prompts->last()->icon, nelvo::Prompts::Icon::Error);
        QCOMPARE(book().SelectedGroupId(), 13);
        QCOMPARE(book().treAddressGroup->currentItem(), groupNode(13));
    }

    // A sheet as LibreOffice writes it: numbers and dates from their cells' values.
    void importOds()
    {
        selectGroup(13);
        // The fixture path is taken from the NELVO_SOURCE_DIR environment variable, so the test
        // needs it set.
        m_prompts->queueText(qEnvironmentVariable("NELVO_SOURCE_DIR") +
                             QStringLiteral("/tests/recordsui/fixtures/contacts.ods"));
        book().btnEmportClick();
        // Only the open prompt: the refused row goes to the import log, not to a message.
        QCOMPARE(m_prompts->shown().size(), 1);
        QCOMPARE(membershipOf(QStringLiteral("甲")), QStringLiteral("(36)"));
        QCOMPARE(membershipOf(QStringLiteral("乙")), QStringLiteral("(13)"));
        QCOMPARE(membershipOf(QStringLiteral("丙")), QStringLiteral("<none>"));
        QSqlQuery q = m_data->Query(
            QStringLiteral("select mobile, birthday from customer where name in ('甲', '乙') order by 编号"));
        QVERIFY(q.next());
        // The leading zero survives, and the date reads back with its time part.
        QCOMPARE(q.value(0).toString(), QStringLiteral("013912345678"));
        QCOMPARE(q.value(1).toString(), QStringLiteral("1980-02-03 00:00:00"));
        QVERIFY(q.next());
        QCOMPARE(q.value(0).toString(), QStringLiteral("13900139000"));
        QVERIFY(book().frmAddressImport->memError->toPlainText().contains(
            QStringLiteral("第4行数据由于数据不符合标准无法导入！")));
    }

    // "导出所有通讯录" writes the markers under "组编号"; importing that file restores them.
    void exportAllAndImportBack()
    {
        const QString path = m_folder->root() + QStringLiteral("/all.xlsx");
        // The queued path answers the save prompt; the last prompt is the success message.
        m_prompts->queueText(path);
        book().miExportAll->trigger();
        QCOMPARE(m_prompts->last()->text, QStringLiteral("已经成功导出！"));
        // Contacts are deleted but groups kept, so the ids in the file still name the same groups.
        m_data->ExecuteText(QStringLiteral("delete from customer"));
        m_prompts->queueText(path);
        book().btnEmportClick();
        // Every membership comes back exactly, including "(3)(5)" and the look-alikes "(13)" and
        // "(35)".
        for (const Contact &c : contacts)
            QCOMPARE(membershipOf(c.name), c.membership);
        QSqlQuery q = m_data->Query(QStringLiteral("select birthday from customer where name = 'O''Brien'"));
        QVERIFY(q.next());
        QCOMPARE(q.value(0).toString(), QStringLiteral("1990-05-01 00:00:00"));
    }

    // The same commands through the real input box, save dialog and message boxes: a group added, the book
    // exported over an older file once the user agrees, and a database error shown where the command ends.
    void commandsWithRealDialogs()
    {
        // Real dialogs are answered from a queue here, and their captions, texts and icons are
        // recorded for the checks below.
        RealDialogs dialogs;
        dialogs.queueText(QStringLiteral("新组"));
        QTest::mouseClick(book().btnAddGroup, Qt::LeftButton);
        QCOMPARE(groupNode(36)->text(0), QStringLiteral("新组"));

        // An existing file at the target path, so the save dialog has to ask before overwriting
        // it.
        const QString path = m_folder->root() + QStringLiteral("/all.xls");
        {
            QFile old(path);
            QVERIFY(old.open(QIODevice::WriteOnly));
            old.write("old contents");
        }
        dialogs.queueText(path);
        // Qt's file dialog asks about the existing file, once; the program does not ask again.
        dialogs.queueYes();
        book().miExportAll->trigger();
        // Two captioned boxes: the group's input box and the export's save dialog.
        QCOMPARE(dialogs.captions(), (QStringList{QStringLiteral("添加组"), QStringLiteral("导出通讯录")}));
        QCOMPARE(dialogs.texts().size(), 2);
        // The overwrite question names the file; the last text is the success message.
        QVERIFY2(dialogs.texts().constFirst().contains(QStringLiteral("all.xls")),
                 qPrintable(dialogs.texts().constFirst()));
        QCOMPARE(dialogs.texts().constLast(), QStringLiteral("已经成功导出！"));
        // The old bytes were replaced: the file opens as a workbook with the "姓名" title in cell
        // (1, 1).
        QCOMPARE(nelvo::Workbook::open(path).sheet(1).text(1, 1), QStringLiteral("姓名"));

        // As in the scripted test, the renamed table makes the add fail; here a real message box
        // must show it with the Critical icon.
        m_data->ExecuteText(QStringLiteral("alter table customergroup rename to gone"));
        dialogs.queueText(QStringLiteral("又一组"));
        QTest::mouseClick(book().btnAddGroup, Qt::LeftButton);
        QVERIFY2(dialogs.texts().constLast().contains(QStringLiteral("customergroup")),
                 qPrintable(dialogs.texts().constLast()));
        QCOMPARE(dialogs.icons().constLast(), int(QMessageBox::Critical));
        QVERIFY(book().isVisible());
    }

    // "导出本组通讯录" names the group; with the group gone, the import creates it again.
    void exportGroupAndImportBack()
    {
        const QString path = m_folder->root() + QStringLiteral("/group.xls");
        // The root is current, so exporting the group is refused with a message.
        book().treAddressGroup->setCurrentItem(book().treAddressGroup->topLevelItem(0));
        book().miExportTheGroupClick();
        QCOMPARE(m_prompts->last()->text, QStringLiteral("您没有选中通讯录组！"));
        selectGroup(5);
        m_prompts->queueText(path);
        book().miExportTheGroupClick();
        // Deletes the one contact in group 5 and the group itself, then rebuilds the tree so the
        // window no longer lists it.
        m_data->ExecuteText(QStringLiteral("delete from customer where customergroupID = '(3)(5)'"));
        m_data->ExecuteText(QStringLiteral("delete from customergroup where customergroupid = 5"));
        book().BuildGroupTree();
        m_prompts->queueText(path);
        book().btnEmportClick();
        // The file carries the group's name, so the import creates "同事" again as 36 and the
        // contact ends up in that group alone.
        QCOMPARE(membershipOf(QStringLiteral("张三")), QStringLiteral("(36)"));
        QCOMPARE(groupNode(36)->text(0), QStringLiteral("同事"));

        const QString layout = m_folder->root() + QStringLiteral("/layout.csv");
        m_prompts->queueText(layout);
        // Writes only a title row: the last used cell is in row 1, with the group and mobile
        // titles in columns 2 and 5, where the import layout puts them.
        book().miExportNull->trigger();
        const nelvo::Workbook written = nelvo::Workbook::open(layout);
        QCOMPARE(written.sheet(1).lastUsedCell().row, 1);
        QCOMPARE(written.sheet(1).text(1, 2), QStringLiteral("组名"));
        QCOMPARE(written.sheet(1).text(1, 5), QStringLiteral("手机号"));
    }
};

// QTEST_MAIN rather than the guiless variant, since these tests show widgets and send them input.
QTEST_MAIN(AddressBookWindow)
#include "tst_addressbook.moc"
