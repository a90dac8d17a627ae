/*
 * Checks that the address book reaches the compose list and comes back to the main window. Each
 * test seeds a temporary program folder's database with groups 3 and 13 and three customers,
 * starts the fake gateway service, and then drives the main window. The picker is modal, so
 * chooseWhenShown is queued before the click that opens it. It re-queues itself until the modal
 * panel shows, then picks a group and presses a button. init builds the folder and service fresh
 * for every test, and cleanup destroys them again.
 */
#include "DataModule.h"
#include "FakeServiceProcess.h"
#include "RecipientListModel.h"
#include "ScriptedPrompts.h"
#include "TempProgramFolder.h"
#include "TgParams.h"
#include "uit_AddressManager.h"
#include "uit_SendSMS.h"
#include "uit_SendSMSAll.h"
#include "uit_mainform.h"

#include <QAction>
#include <QFile>
#include <QPushButton>
#include <QTabWidget>
#include <QTimer>
#include <QTreeWidget>
#include <QtTest>

// The address book reached from the main window and from the compose window.
class AddressBookWiring : public QObject
{
    Q_OBJECT

    std::unique_ptr<TempProgramFolder> m_folder;
    // Both are held through unique_ptr so that cleanup can destroy them in a chosen order between
    // tests.
    std::unique_ptr<FakeServiceProcess> m_service;

    // Selects group 3 and presses a choose button once the picker shows.
    void chooseWhenShown(TfrmAddressManage *book, const char *button)
    {
        // The click that opens the picker only returns after its modal loop ends, so this runs
        // inside that loop and retries on each pass until the panel is visible.
        if (!book->pnlShowModal->isVisible()) {
            QTimer::singleShot(0, this, [=] { chooseWhenShown(book, button); });
            return;
        }
        // The test expects the groups to hang under a single top-level item.
        QTreeWidgetItem *root = book->treAddressGroup->topLevelItem(0);
        book->treAddressGroup->setCurrentItem(root->child(0));
        // The button is found by object name, so a wrong name gives a null pointer here.
        book->findChild<QPushButton *>(QString::fromLatin1(button))->click();
    }

private Q_SLOTS:
    void init()
    {
        // Prompts are scripted before any window is built, so no real message box can block the
        // test.
        ScriptedPrompts::install();
        m_folder = std::make_unique<TempProgramFolder>();
        // The gateway library is copied beside the programs under the file name the test gives it.
        QFile::copy(QStringLiteral(NELVO_GATEWAY_LIBRARY),
                    m_folder->bin() + QStringLiteral("libnelvogate.so"));
        m_service = std::make_unique<FakeServiceProcess>();
        m_service->start();
        m_service->exportGatewayAddress();
        // gParams is global; resetting it keeps one test's settings out of the next.
        gParams = TgParams{};
        TdmData data(m_folder->database());
        // Group IDs 3 and 13 share the digit 3, so membership stored as "(3)" must match group 3
        // alone.
        data.ExecuteText(QStringLiteral("insert into customergroup values (3, '朋友')"));
        data.ExecuteText(QStringLiteral("insert into customergroup values (13, '十三')"));
        // Customer a is in 3, b is in 13, and c, with "(13)(3)", is in both.
        data.ExecuteText(QStringLiteral("insert into customer (name, mobile, customergroupID) values "
                                        "('a', '13800000001', '(3)'), ('b', '13800000002', '(13)'), "
                                        "('c', '13800000003', '(13)(3)')"));
    }

    void cleanup()
    {
        // The service goes first, then the folder, the reverse of the order they were built in.
        m_service.reset();
        m_folder.reset();
    }

    void pickerFillsTheComposeList()
    {
        TfrmMainForm form;
        form.StoreChannelLength();
        QVERIFY(form.actAddress->isEnabled());
        form.actSendSMS->trigger();
        TfrmSendSMS *compose = form.frmSendSMSAll()->frmSendSMS;
        QVERIFY(compose->btnAddressInput->isEnabled());

        // This is queued before the click, because the click blocks in the picker's modal loop.
        QTimer::singleShot(0, this, [&] { chooseWhenShown(form.frmAddressManage(), "btnOkAll"); });
        compose->btnAddressInput->click();
        // Group 3 holds a and c but not b, so two numbers come back in that order.
        QCOMPARE(compose->List().Count(), 2);
        QCOMPARE(compose->List().Number(0), QStringLiteral("13800000001"));
        QCOMPARE(compose->List().Number(1), QStringLiteral("13800000003"));

        // Cancel adds nothing; the book is back in the main panel for the management use.
        QTimer::singleShot(0, this, [&] { chooseWhenShown(form.frmAddressManage(), "BitBtn3"); });
        // BitBtn3 closes the picker without choosing, so the count stays at 2.
        compose->btnAddressInput->click();
        QCOMPARE(compose->List().Count(), 2);
        form.actAddress->trigger();
        // After serving as a picker, the same book must be back inside pnlMain.
        QCOMPARE(form.frmAddressManage()->parentWidget(), form.pnlMain);
        QVERIFY(form.frmAddressManage()->isVisibleTo(&form));
        QVERIFY(form.frmAddressManage()->pnlButton2->isVisibleTo(&form));
    }

    // "发短信" on a group opens the compose window on page 0 with the group's numbers.
    void sendToGroupOpensCompose()
    {
        TfrmMainForm form;
        form.StoreChannelLength();
        form.actAddress->trigger();
        TfrmAddressManage *book = form.frmAddressManage();
        // Both seeded groups hold two customers (a and c in 3, b and c in 13), so the expected
        // count is 2.
        book->treAddressGroup->setCurrentItem(book->treAddressGroup->topLevelItem(0)->child(1));
        book->N4->trigger();
        QVERIFY(form.frmSendSMSAll()->isVisibleTo(&form));
        // Page 0 of pgSMSType is the page holding frmSendSMS, whose list is checked next.
        QCOMPARE(form.frmSendSMSAll()->pgSMSType->currentIndex(), 0);
        QCOMPARE(form.frmSendSMSAll()->frmSendSMS->List().Count(), 2);
    }
};

// QTEST_MAIN supplies a main with a QApplication, which the widgets need.
QTEST_MAIN(AddressBookWiring)
#include "tst_addressbookwiring.moc"
