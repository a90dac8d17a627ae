/*
 * Checks that the phrase window is a single instance used in two ways. It sits embedded in pnlMain
 * for management, and it becomes a modal top-level picker when the compose window asks for a
 * phrase. The test seeds one phrase type and one phrase, then opens management. Next it clicks the
 * compose window's phrase button, with a queued step that selects the first row and confirms.
 * Finally it takes management back and checks that the same pointer and panels are shown.
 */
#include "DataModule.h"
#include "FakeServiceProcess.h"
#include "ScriptedPrompts.h"
#include "TempProgramFolder.h"
#include "TgParams.h"
#include "uit_PhraseManage.h"
#include "uit_SendSMS.h"
#include "uit_SendSMSAll.h"
#include "uit_mainform.h"

#include <QAction>
#include <QApplication>
#include <QFile>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QTableView>
#include <QTimer>
#include <QtTest>

// The phrase library as the main window offers it: embedded for management, a modal picker for the
// compose window, one instance for both.
class TestPhraseWiring : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    void managementAndPickingShareOneWindow()
    {
        TempProgramFolder folder;
        FakeServiceProcess service;
        QFile::copy(QStringLiteral(NELVO_GATEWAY_LIBRARY), folder.bin() + QStringLiteral("libnelvogate.so"));
        service.start();
        service.exportGatewayAddress();
        gParams = TgParams{};
        // Prompts are installed before the window is built, so no real dialog can block the test.
        ScriptedPrompts::install();

        TfrmMainForm form;
        // One phrase type with one phrase makes that phrase row 0 of the grid.
        form.dmData()->Query(QStringLiteral("insert into phrasetype values (1, '会议')"));
        form.dmData()->Query(
            QStringLiteral("insert into phrase (phrasetypeID, phrasetext) values (1, '明天下午三点开会')"));
        form.resize(1024, 768);
        form.show();
        QVERIFY(form.actPhrase->isEnabled());
        QCOMPARE(form.actPhrase->text(), QStringLiteral("短语管理"));

        form.actPhrase->trigger();
        TfrmPhraseManage *phrases = form.frmPhraseManage();
        QVERIFY(phrases->isVisible());
        QVERIFY(!phrases->isWindow());
        QCOMPARE(phrases->parentWidget(), form.pnlMain);
        QVERIFY(phrases->pnlButton2->isVisible());
        // pnlShowModal belongs to the picker use, so it stays hidden during management.
        QVERIFY(!phrases->pnlShowModal->isVisible());

        form.actSendSMS->trigger();
        TfrmSendSMS *compose = form.frmSendSMSAll()->frmSendSMS;
        QVERIFY(compose->btnSelectPhrase->isEnabled());
        // This earlier text must be replaced by the chosen phrase.
        compose->memContent->setPlainText(QStringLiteral("旧的内容"));
        bool modal = false;
        // The step is queued before the click, because the click blocks in the picker's modal
        // loop. Inside that loop, the window must be the active modal widget and a top-level
        // window.
        QTimer::singleShot(0, [&modal, phrases] {
            modal = QApplication::activeModalWidget() == phrases && phrases->isWindow();
            phrases->DBGrid1->selectRow(0);
            phrases->btnSelect->click();
        });
        compose->btnSelectPhrase->click();
        QVERIFY(modal);
        // The chosen phrase replaces the content rather than being added to it.
        QCOMPARE(compose->memContent->toPlainText(), QStringLiteral("明天下午三点开会"));

        // Management takes the same window back into the main panel.
        form.actPhrase->trigger();
        // The same pointer comes back, so no second phrase window was made.
        QCOMPARE(form.frmPhraseManage(), phrases);
        QVERIFY(!phrases->isWindow());
        QVERIFY(phrases->isVisible());
        QVERIFY(phrases->pnlButton1->isVisible());
        QVERIFY(!phrases->pnlShowModal->isVisible());
    }
};

QTEST_MAIN(TestPhraseWiring)
#include "tst_phrasewiring.moc"
