/*
 * Tests the main window's start-up, layout, skins and menu commands against a temporary program
 * folder and the fake gateway service. MainWindowFixture builds a fresh folder, copies in the
 * gateway library and every skin file, starts the service and resets gParams. Each test builds the
 * fixture before the TfrmMainForm, so the window reads the prepared settings when it is
 * constructed. ScriptedPrompts is installed before every test. It answers dialogs from a queue and
 * records each prompt shown, and the tests read these back through last(), texts() and shown().
 */
#include "FakeServiceProcess.h"
#include "IniFile.h"
#include "ScriptedPrompts.h"
#include "TempProgramFolder.h"
#include "TgParams.h"
#include "uit_About.h"
#include "uit_SendSMS.h"
#include "uit_SendSMSAll.h"
#include "uit_mainform.h"

#include <QAction>
#include <QApplication>
#include <QFile>
#include <QLabel>
#include <QPushButton>
#include <QScrollArea>
#include <QTimer>
#include <QToolBar>
#include <QtTest>

// How Qt's platform plugins title a window (xcb, wayland): the caption, then the application's display
// name when one is set. Declared here because Qt ships it in its platform headers only.
class QPlatformWindow
{
public:
    // This is used below to check that a dialog caption comes back unchanged when formatted as a
    // window title.
    static QString formatWindowTitle(const QString &title, const QString &separator);
};

// A program folder with the gateway library and the skins beside the programs, and the gateway
// played by fakeservice.
struct MainWindowFixture
{
    // Members are built in declaration order, so the folder exists before the service starts.
    // Destruction runs in reverse, stopping the service before the folder goes.
    TempProgramFolder folder;
    FakeServiceProcess service;

    MainWindowFixture()
    {
        QFile::copy(QStringLiteral(NELVO_GATEWAY_LIBRARY), folder.bin() + QStringLiteral("libnelvogate.so"));
        // Files skin0 to skin(SkinCount-1) are copied so every skin menu entry has its file;
        // skinsFollowTheViewMenu later deletes one to test the missing case.
        for (int i = 0; i < TfrmMainForm::SkinCount; ++i)
            QFile::copy(QStringLiteral(NELVO_SKINS_DIR "/skin%1.skn").arg(i),
                        folder.bin() + QStringLiteral("skin%1.skn").arg(i));
        service.start();
        service.exportGatewayAddress();
        // gParams is global, so it is reset here to keep values from an earlier test out of the
        // new window.
        gParams = TgParams{};
    }
    // This is the ini file that the window reads on construction;
    // creationReadsTheSettingsAndStoresTheChannelLength also checks what it holds after the window
    // is destroyed.
    QString config() const { return folder.configFile(); }
};

class TestMainForm : public QObject
{
    Q_OBJECT
    ScriptedPrompts *m_prompts = nullptr;

private Q_SLOTS:
    // The prompt record is installed anew for each test, so every test starts with an empty
    // record.
    void init() { m_prompts = ScriptedPrompts::install(); }

    void creationReadsTheSettingsAndStoresTheChannelLength()
    {
        MainWindowFixture f;
        // The service answers the account query with a channel length of 64.
        f.service.control(QStringLiteral("account"),
                          QUrlQuery{{QStringLiteral("channelLength"), QStringLiteral("64")}});
        // This preset sequence of 21 must turn up in gParams once the window is constructed.
        IniWriteInt(f.config(), QStringLiteral("sequence"), QStringLiteral("cgroupsequence"), 21);
        IniWriteInt(f.config(), QStringLiteral("Proxy"), QStringLiteral("UseProxy"), 0);
        {
            TfrmMainForm form;
            // With 64 from the service, StoreChannelLength writes "64" to Account/ChannelLength
            // and sets the second of the four SMS lengths to 64, while the others stay 70, 70 and
            // 56.
            form.StoreChannelLength();
            QCOMPARE(IniReadStr(f.config(), QStringLiteral("Account"), QStringLiteral("ChannelLength")),
                     QStringLiteral("64"));
            QCOMPARE(gParams.ChannelLength, 64);
            QCOMPARE(gParams.SmsLengths, (std::array<int32_t, 4>{70, 64, 70, 56}));
            QCOMPARE(gParams.LoginID, QStringLiteral("demo"));
            QCOMPARE(gParams.cgroupsequence, 21);
            // Constructing the window does not show it.
            QVERIFY(!form.isVisible());
            // What the run changes goes back at the end.
            gParams.cgroupsequence = 22;
            gParams.ptypesequence = 30;
            gParams.psmsfoldersequence = 40;
            gParams.AutoRecSMS = 1;
        }
        QCOMPARE(IniReadInt(f.config(), QStringLiteral("sequence"), QStringLiteral("cgroupsequence")), 22);
        QCOMPARE(IniReadInt(f.config(), QStringLiteral("sequence"), QStringLiteral("ptypesequence")), 30);
        QCOMPARE(IniReadInt(f.config(), QStringLiteral("sequence"), QStringLiteral("psmsfoldersequence")),
                 40);
        QCOMPARE(IniReadInt(f.config(), QStringLiteral("Application"), QStringLiteral("AutoRecSMS")), 1);
    }

    void aFailedChannelQueryStores70()
    {
        MainWindowFixture f;
        // setFault reports whether the service took the fault, so a fault name it does not know
        // fails the test here instead of passing silently.
        QVERIFY(f.service.setFault(QStringLiteral("no-result")));
        TfrmMainForm form;
        form.StoreChannelLength();
        // With no result from the service, the stored length falls back to 70, and so does
        // SmsLengths[1].
        QCOMPARE(IniReadStr(f.config(), QStringLiteral("Account"), QStringLiteral("ChannelLength")),
                 QStringLiteral("70"));
        QCOMPARE(gParams.SmsLengths[1], 70);
    }

    void showingSetsTitleAndStatus()
    {
        MainWindowFixture f;
        // Automatic receiving is on, and no interval is written, which exercises the default.
        IniWriteInt(f.config(), QStringLiteral("Application"), QStringLiteral("AutoRecSMS"), 1);
        TfrmMainForm form;
        form.FormShow();
        const QString softname =
            IniReadStr(VersionDatPath(), QStringLiteral("version"), QStringLiteral("softname"));
        // The title is exactly the softname from the version data, with nothing added.
        QCOMPARE(form.windowTitle(), softname);
        // Panel 1 shows the account label followed by the login ID, which is demo here.
        QCOMPARE(form.staPanels[1]->text(), QStringLiteral("帐号：demo"));
        QVERIFY(form.staPanels[2]->text().contains(QStringLiteral("版权所有")));
        QVERIFY(form.actRecSMS->isVisible());
        // Automatic receiving with no interval stored ticks every 10 seconds.
        QVERIFY(form.timRec->isActive());
        QCOMPARE(form.timRec->interval(), 10000);
        // The timer is stopped so it cannot fire while the test tears down.
        form.timRec->stop();
    }

    // Every control of the compose window's right-hand panel is whole and on screen in the maximised
    // window of an ordinary screen.
    void theComposeWindowFitsOrdinaryScreens_data()
    {
        // Each row is a window size that the compose panel must fit without scrolling.
        QTest::addColumn<QSize>("screen");
        QTest::newRow("1024x768") << QSize(1024, 768);
        QTest::newRow("1366x768") << QSize(1366, 768);
        QTest::newRow("form size") << QSize(1040, 695);
    }
    void theComposeWindowFitsOrdinaryScreens()
    {
        QFETCH(QSize, screen);
        MainWindowFixture f;
        TfrmMainForm form;
        form.FormShow();
        // showNormal undoes any maximising so that resize applies exactly. The size is checked
        // with QTRY_COMPARE because the window system applies it asynchronously.
        form.showNormal();
        form.resize(screen);
        QTRY_COMPARE(form.size(), screen);
        QVERIFY(form.frmSendSMSAll());
        TfrmSendSMS *compose = form.frmSendSMSAll()->frmSendSMS;
        // The test waits for the event loop to lay out and show the compose page at the new size.
        QTRY_VERIFY(compose->isVisible());
        // The navigation panel keeps its fixed width at every size, so the rest of the width goes
        // to the compose page.
        QCOMPARE(form.findChild<QWidget *>(QStringLiteral("pnlLeft"))->width(),
                 TfrmMainForm::NavigationWidth);
        // The scroll area's viewport, mapped into window coordinates, is the part of the panel a
        // user can see, and it must itself lie inside the window.
        const QRect visible(compose->scrSMS->viewport()->mapTo(&form, QPoint(0, 0)),
                            compose->scrSMS->viewport()->size());
        QVERIFY(form.rect().contains(visible));
        const QList<QWidget *> controls = compose->pnlSMS->findChildren<QWidget *>();
        int checked = 0;
        for (QWidget *control : controls) {
            // Unnamed widgets and Qt's own children (names starting with qt_, such as scroll bars)
            // are layout helpers, so only the form's named controls are checked.
            if (control->objectName().isEmpty() || control->objectName().startsWith(QLatin1String("qt_")))
                continue;
            const QRect at(control->mapTo(&form, QPoint(0, 0)), control->size());
            // Each named control must sit wholly inside the viewport and be at least as wide as
            // its minimum size hint, so nothing is cut off or needs scrolling.
            QVERIFY2(visible.contains(at), qPrintable(control->objectName()));
            QVERIFY2(control->width() >= control->minimumSizeHint().width(),
                     qPrintable(control->objectName()));
            ++checked;
        }
        // Exactly 16 named controls are checked, so adding or renaming a control in pnlSMS changes
        // this count.
        QCOMPARE(checked, 16);
        // Only from a width of 1366 upward must the panel keep its design width; narrower rows may
        // shrink it.
        if (screen.width() >= 1366)
            QCOMPARE(compose->pnlSMS->width(), TfrmSendSMS::DesignWidth);
    }

    // The quit button and the support link sit on a row of their own under the command buttons, whole
    // and inside the tool bar.
    void theToolBarsSecondRowHoldsQuitAndTheLink()
    {
        MainWindowFixture f;
        TfrmMainForm form;
        form.FormShow();
        form.showNormal();
        form.resize(1024, 768);
        QTRY_VERIFY(form.ToolBar1->isVisible());
        // This maps a widget's rectangle into window coordinates, so rectangles from different
        // parents can be compared.
        const auto rectIn = [&form](const QWidget *w) {
            return QRect(w->mapTo(&form, QPoint(0, 0)), w->size());
        };
        const QRect bar = rectIn(form.ToolBar1);
        const auto *quit = form.ToolBar1->findChild<QWidget *>(QStringLiteral("btnQuit"));
        const auto *link = form.ToolBar1->findChild<QWidget *>(QStringLiteral("lblToolBarLink"));
        QVERIFY(quit && link);
        QVERIFY(quit->isVisible() && link->isVisible());
        QVERIFY(bar.contains(rectIn(quit)));
        QVERIFY(bar.contains(rectIn(link)));
        // Equal centre heights put the link on the same row as the quit button.
        QCOMPARE(rectIn(link).center().y(), rectIn(quit).center().y());
        for (const char *name : {"btnNewSMS", "btnHistory", "btnAddress", "btnPhrase", "btnChargeUp",
                                 "btnAccount", "btnUpdate"}) {
            const auto *button = form.ToolBar1->findChild<QWidget *>(QString::fromLatin1(name));
            QVERIFY2(button && button->isVisible(), name);
            // Every command button keeps the fixed size of 58 by 73.
            QCOMPARE(button->size(), QSize(58, 73));
            QVERIFY2(bar.contains(rectIn(button)), name);
            // A bottom edge above the quit button's top edge puts each command button wholly on
            // the row above.
            QVERIFY2(rectIn(button).bottom() < rectIn(quit).top(), name);
        }
    }

    // The main window carries the product name; dialogs carry exactly their own captions.
    void dialogCaptionsAreExactlyTheSystemsTexts()
    {
        MainWindowFixture f;
        TfrmMainForm form;
        form.FormShow();
        const QString softname =
            IniReadStr(VersionDatPath(), QStringLiteral("version"), QStringLiteral("softname"));
        QCOMPARE(form.windowTitle(), softname);
        // No application display name is set here, so the platform formatter must return each
        // prompt caption unchanged.
        for (const char *caption : {"警示", "信息", "确认", "提示"})
            QCOMPARE(QPlatformWindow::formatWindowTitle(QString::fromUtf8(caption), QStringLiteral(" — ")),
                     QString::fromUtf8(caption));
        TAboutBox box;
        QCOMPARE(box.OKButton->text(), QStringLiteral("确定"));
        // The queued click runs once exec has started its modal loop; without it, exec would block
        // the test.
        QTimer::singleShot(0, &box, [&box] { box.OKButton->click(); });
        box.exec();
        // The About box shows the same softname as the main window title.
        QCOMPARE(box.ProductName->text(), softname);
    }

    void balanceCommand_data()
    {
        QTest::addColumn<QString>("balance");
        QTest::addColumn<QString>("fault");
        QTest::addColumn<QString>("shown");
        // The rows cover a normal balance, a balance of exactly zero, which gets a different
        // message, and a service that closes the connection.
        QTest::newRow("a balance") << "12.5"
                                   << ""
                                   << "您的帐户余额为:12.5";
        QTest::newRow("exactly zero") << "0"
                                      << ""
                                      << "检查您的帐户是否填写或注册.";
        QTest::newRow("service failing") << "12.5"
                                         << "close"
                                         << "查询失败!";
    }
    void balanceCommand()
    {
        QFETCH(QString, balance);
        QFETCH(QString, fault);
        QFETCH(QString, shown);
        MainWindowFixture f;
        // This sets the balance that the fake service reports for the account.
        f.service.control(QStringLiteral("account"), QUrlQuery{{QStringLiteral("balance"), balance}});
        TfrmMainForm form;
        // The fault is set after the window is built, so the window's construction is not affected
        // by it.
        if (!fault.isEmpty())
            QVERIFY(f.service.setFault(fault));
        form.actBalance->trigger();
        QCOMPARE(m_prompts->last()->text, shown);
        QCOMPARE(m_prompts->last()->caption, QStringLiteral("信息"));
        // On success, panel 3 keeps the balance text; after a failure it is left empty.
        if (fault.isEmpty())
            QVERIFY(form.staPanels[3]->text().startsWith(QStringLiteral("您的帐")));
        else
            QCOMPARE(form.staPanels[3]->text(), QString());
    }

    void skinsFollowTheViewMenu()
    {
        MainWindowFixture f;
        IniWriteInt(f.config(), QStringLiteral("SKINFACE"), QStringLiteral("iFaceIndex"), 4);
        TfrmMainForm form;
        // The stored index 4 ticks the fifth entry as soon as the window is built and loads that
        // skin's style sheet.
        QVERIFY(form.mnuSkins[4]->isChecked());
        // The same caption; the access keys (the skin's number) tell the two entries apart.
        const auto caption = [](const QAction *entry) {
            // Cutting the text at "(" drops the "(&N)" access-key suffix, leaving the shared
            // caption.
            return entry->text().section(QLatin1Char('('), 0, 0);
        };
        QCOMPARE(caption(form.mnuSkins[4]), caption(form.mnuSkins[2]));
        QCOMPARE(form.mnuSkins[4]->text(), QStringLiteral("金属灰(&4)"));
        QVERIFY(qApp->styleSheet().startsWith(QStringLiteral("/* Nelvodesk skin 4")));
        // Triggering another entry moves the tick, loads that skin's style sheet and writes its
        // index to the ini.
        form.mnuSkins[5]->trigger();
        QVERIFY(form.mnuSkins[5]->isChecked());
        QVERIFY(!form.mnuSkins[4]->isChecked());
        QVERIFY(qApp->styleSheet().startsWith(QStringLiteral("/* Nelvodesk skin 5")));
        QCOMPARE(IniReadInt(f.config(), QStringLiteral("SKINFACE"), QStringLiteral("iFaceIndex")), 5);
        // A skin whose file is gone switches skins off, and the choice is still remembered.
        QFile::remove(f.folder.bin() + QStringLiteral("skin6.skn"));
        form.mnuSkins[6]->trigger();
        // An empty style sheet means no skin is applied.
        QCOMPARE(qApp->styleSheet(), QString());
        QCOMPARE(IniReadInt(f.config(), QStringLiteral("SKINFACE"), QStringLiteral("iFaceIndex")), 6);
    }

    void anIndexOutsideTheMenuTicksNothing()
    {
        MainWindowFixture f;
        // Index 9 lies beyond the menu, so construction must tick no entry and load no style
        // sheet.
        IniWriteInt(f.config(), QStringLiteral("SKINFACE"), QStringLiteral("iFaceIndex"), 9);
        TfrmMainForm form;
        for (QAction *skin : form.mnuSkins)
            QVERIFY(!skin->isChecked());
        QCOMPARE(qApp->styleSheet(), QString());
    }

    void signatureCommand_data()
    {
        // The cancel column decides whether the input prompt answers Cancel or the new text.
        QTest::addColumn<bool>("cancel");
        QTest::addColumn<QString>("stored");
        QTest::newRow("ok") << false << "【新签名】";
        QTest::newRow("cancel keeps the old one") << true << "【旧签名】";
    }
    void signatureCommand()
    {
        QFETCH(bool, cancel);
        QFETCH(QString, stored);
        MainWindowFixture f;
        IniWriteStr(f.config(), QStringLiteral("SMS"), QStringLiteral("SMSSIGN"),
                    QStringLiteral("【旧签名】"));
        TfrmMainForm form;
        if (cancel)
            m_prompts->queueCancel();
        else
            m_prompts->queueText(QStringLiteral("【新签名】"));
        form.mnuSignature->trigger();
        QCOMPARE(m_prompts->last()->caption, QStringLiteral("修改短信签名"));
        QCOMPARE(m_prompts->last()->text, QStringLiteral("请输入新短信签名"));
        // Cancel leaves the old signature in SMS/SMSSIGN.
        QCOMPARE(IniReadStr(f.config(), QStringLiteral("SMS"), QStringLiteral("SMSSIGN")), stored);
    }

    void updateCommand_data()
    {
        QTest::addColumn<QString>("version");
        QTest::addColumn<bool>("updaterPresent");
        QTest::addColumn<QString>("shown");
        // In the first row the local version equals the newest, so only a message shows. In the
        // second, an older version with the updater present starts it silently. In the third, the
        // updater is missing, so nothing is shown and nothing runs.
        QTest::newRow("latest") << "2.0.0" << true << "已经是最新版本软件！";
        QTest::newRow("newer, updater present") << "1.0.0" << true << "";
        QTest::newRow("newer, updater missing") << "1.0.0" << false << "";
    }
    void updateCommand()
    {
        QFETCH(QString, version);
        QFETCH(bool, updaterPresent);
        QFETCH(QString, shown);
        MainWindowFixture f;
        IniWriteStr(f.config(), QStringLiteral("Application"), QStringLiteral("Version"), version);
        // The service reports 2.0.0 as the newest version.
        f.service.control(QStringLiteral("soap"),
                          QUrlQuery{{QStringLiteral("newest"), QStringLiteral("2.0.0")}});
        // These environment variables point the update query at the fake service.
        qputenv("NELVO_SERVICE_HOST", "127.0.0.1");
        qputenv("NELVO_SERVICE_PORT", QByteArray::number(f.service.port()));
        // The script written below only touches this file, so the file's existence shows that the
        // updater was started.
        const QString marker = f.folder.root() + QStringLiteral("/updater-started");
        if (updaterPresent) {
            QFile updater(f.folder.bin() + QStringLiteral("Nelvopatch"));
            QVERIFY(updater.open(QIODevice::WriteOnly));
            updater.write("#!/bin/sh\ntouch '" + marker.toUtf8() + "'\n");
            updater.close();
            // The owner's execute bit lets the program run the script.
            updater.setPermissions(updater.permissions() | QFile::ExeOwner);
        }
        TfrmMainForm form;
        form.actUpdate->trigger();
        // texts() lists every prompt shown, so the silent update cases must show none at all.
        QCOMPARE(m_prompts->texts(), shown.isEmpty() ? QStringList() : QStringList{shown});
        if (updaterPresent && shown.isEmpty())
            QTRY_VERIFY(QFile::exists(marker));
        else
            QVERIFY(!QFile::exists(marker));
    }

    void aboutBox()
    {
        MainWindowFixture f;
        // The box should show this value with a "V" in front.
        gParams.Version = QStringLiteral("1.0.0");
        // about.jpg beside the programs gives the box its icon; with it present, no prompt may
        // appear.
        QFile::copy(QStringLiteral(NELVO_RESOURCES_DIR "/pictures/about.jpg"),
                    f.folder.bin() + QStringLiteral("about.jpg"));
        TAboutBox box;
        QVERIFY(m_prompts->shown().isEmpty());
        QVERIFY(!box.ProgramIcon.isNull());
        QTimer::singleShot(0, &box, [&box] { box.OKButton->click(); });
        box.exec();
        QCOMPARE(box.windowTitle(), QStringLiteral("Kestra -- 关于"));
        QCOMPARE(box.Version->text(), QStringLiteral("V1.0.0"));
        QVERIFY(box.Copyright->text().contains(QStringLiteral("版权所有")));
        // The phone label stays hidden.
        QVERIFY(!box.Phone->isVisible());
        QFile::remove(f.folder.bin() + QStringLiteral("about.jpg"));
        // Once the picture is removed, a new box shows exactly one prompt and leaves the icon
        // null.
        TAboutBox without;
        QCOMPARE(m_prompts->shown().size(), 1);
        QVERIFY(without.ProgramIcon.isNull());
    }
};

QTEST_MAIN(TestMainForm)
#include "tst_mainform.moc"
