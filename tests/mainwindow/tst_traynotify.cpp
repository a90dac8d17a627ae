/*
 * Tests how the main window announces received messages, how it builds notice text and what
 * closing or quitting through the tray does, all against a private D-Bus session. initTestCase
 * starts its own dbus-daemon and points DBUS_SESSION_BUS_ADDRESS at it before anything in the
 * process opens the session bus, so every later session-bus user reaches NotificationListener. The
 * listener answers on a separate connection named "listener" and owns the notifications service
 * name. init installs fresh scripted prompts and resets the listener before each test. The tests
 * then drive DesktopNotifier, NoticeFor, KeepReceivingInTray and the main form's timer and tray
 * actions, and check the recorded Notify calls, the prompts shown and the stored settings.
 */
#include "CloseToTray.h"
#include "DataModule.h"
#include "DesktopNotifier.h"
#include "FakeServiceProcess.h"
#include "FolderMessages.h"
#include "IniFile.h"
#include "NewMessagesNotice.h"
#include "ScriptedPrompts.h"
#include "TempProgramFolder.h"
#include "TgParams.h"
#include "TrayIcon.h"
#include "uit_RecSMSHistory.h"
#include "uit_SendSMSAll.h"
#include "uit_mainform.h"

#include <QAction>
#include <QApplication>
#include <QDBusConnection>
#include <QDBusMessage>
#include <QMenu>
#include <QProcess>
#include <QTableView>
#include <QtTest>

// Plays the desktop's notification service on the test's own session bus and records what it is told.
class NotificationListener : public QObject
{
    Q_OBJECT
    Q_CLASSINFO("D-Bus Interface", "org.freedesktop.Notifications")
public:
    // One recorded Notify call; the replaces-id and timeout arguments are dropped because no test
    // checks them.
    struct Call
    {
        QString app;
        QString icon;
        QString summary;
        QString body;
        QStringList actions;
        QVariantMap hints;
    };
    // Appended to in arrival order by Notify and cleared in init, so each test sees only the
    // notices it caused.
    QList<Call> calls;
    // Returned by GetCapabilities; a test may swap it to look like a markup-reading service, and
    // init puts the default back.
    QStringList capabilities{QStringLiteral("actions"), QStringLiteral("body")};

public Q_SLOTS:
    // Exported through ExportAllSlots. The id returned is the 1-based position in calls, so the
    // first notice of a test gets id 1, which the click test relies on when it sends
    // ActionInvoked.
    uint Notify(const QString &app, uint, const QString &icon, const QString &summary, const QString &body,
                const QStringList &actions, const QVariantMap &hints, int)
    {
        calls.append({app, icon, summary, body, actions, hints});
        return uint(calls.size());
    }
    QStringList GetCapabilities() { return capabilities; }
};

namespace {

const QString notifications = QStringLiteral("org.freedesktop.Notifications");
const QString notificationsPath = QStringLiteral("/org/freedesktop/Notifications");

} // namespace

class TestTrayNotify : public QObject
{
    Q_OBJECT

    QProcess m_bus;
    NotificationListener m_listener;
    ScriptedPrompts *m_prompts = nullptr;

    // Looks up the named connection opened in initTestCase; it is only connected between
    // initTestCase and cleanupTestCase.
    static QDBusConnection listenerBus() { return QDBusConnection(QStringLiteral("listener")); }

    // Setup for tests that build the main form: the folder member is constructed before the
    // service, and the body copies the gateway library into the folder's bin, starts the service
    // and exports its address.
    struct Fixture
    {
        TempProgramFolder folder;
        FakeServiceProcess service;

        Fixture()
        {
            QFile::copy(QStringLiteral(NELVO_GATEWAY_LIBRARY),
                        folder.bin() + QStringLiteral("libnelvogate.so"));
            service.start();
            service.exportGatewayAddress();
            // Resets global parameters so values left by an earlier test cannot leak into the next
            // form.
            gParams = TgParams{};
        }
    };

    // Adds one address-book row with bound parameters, so the name and number need no quoting.
    static void addContact(TdmData &data, const QString &name, const QString &mobile)
    {
        data.Query(QStringLiteral("insert into customer (name, mobile) values (:name, :mobile)"),
                   {{QStringLiteral(":name"), name}, {QStringLiteral(":mobile"), mobile}});
    }

private Q_SLOTS:
    void initTestCase()
    {
        // A session bus of the test's own, before anything in this process asks for one.
        m_bus.start(QStringLiteral("dbus-daemon"), {QStringLiteral("--session"), QStringLiteral("--nofork"),
                                                    QStringLiteral("--print-address=1")});
        // Without a dbus-daemon executable the whole test case stops here.
        QVERIFY2(m_bus.waitForStarted(), "dbus-daemon is missing");
        // --print-address=1 makes the daemon write its address on stdout; the test waits up to 15
        // s for that line.
        QTRY_VERIFY_WITH_TIMEOUT(m_bus.canReadLine(), 15000);
        const QByteArray address = m_bus.readLine().trimmed();
        // Must come before any session-bus use in this process, or QDBusConnection::sessionBus()
        // would connect to the desktop's real bus.
        qputenv("DBUS_SESSION_BUS_ADDRESS", address);
        // A second, named connection keeps the listener a separate peer from the program's own
        // session-bus connection, so the program's calls really travel over the daemon.
        QDBusConnection bus =
            QDBusConnection::connectToBus(QString::fromUtf8(address), QStringLiteral("listener"));
        QVERIFY(bus.isConnected());
        QVERIFY(bus.registerObject(notificationsPath, &m_listener, QDBusConnection::ExportAllSlots));
        QVERIFY(bus.registerService(notifications));
        // Confirms that the default session bus now also reaches the private daemon.
        QVERIFY(QDBusConnection::sessionBus().isConnected());
    }
    void cleanupTestCase()
    {
        // The listener connection is dropped before its daemon is stopped.
        QDBusConnection::disconnectFromBus(QStringLiteral("listener"));
        m_bus.terminate();
        m_bus.waitForFinished();
    }
    void init()
    {
        m_prompts = ScriptedPrompts::install();
        m_listener.calls.clear();
        m_listener.capabilities = {QStringLiteral("actions"), QStringLiteral("body")};
    }

    // A service that reads the body as markup would take "<" and "&" of a received text for its own.
    void theBodyIsEscapedWhereTheServiceReadsMarkup_data()
    {
        QTest::addColumn<QStringList>("capabilities");
        QTest::addColumn<QString>("shown");
        // Holds both "<" and "&", the two characters a markup parser would treat as its own.
        const QString text = QStringLiteral("13700137000：价格<b>100</b>元 & 包邮");
        // Without "body-markup" the body must arrive unchanged.
        QTest::newRow("plain text service") << QStringList{QStringLiteral("body")} << text;
        QTest::newRow("markup service")
            << QStringList{QStringLiteral("body"), QStringLiteral("body-markup")}
            << QStringLiteral("13700137000：价格&lt;b&gt;100&lt;/b&gt;元 &amp; 包邮");
    }
    void theBodyIsEscapedWhereTheServiceReadsMarkup()
    {
        QFETCH(QStringList, capabilities);
        QFETCH(QString, shown);
        m_listener.capabilities = capabilities;
        DesktopNotifier notifier;
        bool fellBack = false;
        // The callback is the fallback for when no notification service answers; it must stay
        // unused here because the listener is registered.
        notifier.Show(QStringLiteral("收到 1 条新短信"),
                      QStringLiteral("13700137000：价格<b>100</b>元 & 包邮"), 1,
                      [&fellBack] { fellBack = true; });
        // QTRY because the call reaches the listener asynchronously over the bus.
        QTRY_COMPARE(m_listener.calls.size(), 1);
        QCOMPARE(m_listener.calls.constFirst().body, shown);
        QVERIFY(!fellBack);
    }

    // An automatic tick stores two answers: the desktop is told how many came, who sent the first (by the
    // address book's name) and how it begins, while the window and the focus stay where the user left them.
    // A click on the notice brings the inbox with those answers selected.
    void anAutomaticReceiveIsAnnouncedAndItsClickOpensTheInbox()
    {
        // Created before the form so the service and program folder exist when the form starts.
        Fixture f;
        QVERIFY(f.service.addIncoming(QStringLiteral("13800138000"), QStringLiteral("收到，下午三点见"),
                                      QStringLiteral("2026-12-12 09:30:00")));
        QVERIFY(f.service.addIncoming(QStringLiteral("13900139000"), QStringLiteral("好的"),
                                      QStringLiteral("2026-12-12 09:31:00")));
        TfrmMainForm form;
        // The contact makes the first sender appear by name in the body, while the second number
        // stays unnamed.
        addContact(*form.dmData(), QStringLiteral("张三"), QStringLiteral("13800138000"));
        form.FormShow();
        form.activateWindow();
        // Waits for activation so the later activeWindow check shows that the notice did not move
        // the focus.
        QVERIFY(QTest::qWaitForWindowActive(&form));

        // Emits the receive timer's timeout directly, acting as a tick without waiting for the
        // interval.
        QMetaObject::invokeMethod(form.timRec, "timeout", Qt::DirectConnection);
        QTRY_COMPARE(m_listener.calls.size(), 1);
        const NotificationListener::Call &call = m_listener.calls.constFirst();
        // Two stored answers give a count of 2 in the summary; the body describes only the first.
        QCOMPARE(call.summary, QStringLiteral("收到 2 条新短信"));
        QCOMPARE(call.body, QStringLiteral("张三：收到，下午三点见"));
        QVERIFY(call.actions.contains(QStringLiteral("default")));
        QCOMPARE(call.hints.value(QStringLiteral("desktop-entry")).toString(),
                 QStringLiteral("cn.nelvodesk.Nelvodesk"));
        QCOMPARE(QApplication::activeWindow(), &form);
        QVERIFY(form.frmSendSMSAll()->isVisible());
        // No history window has been created yet: an automatic receive does not open the inbox by
        // itself.
        QVERIFY(!form.frmRecSMSHistory());
        // The tray tooltip reports the unread count from the same receive.
        QCOMPARE(form.Tray()->ToolTip(), QStringLiteral("短信通 - 收件箱：2条未读"));

        // Simulates a click on the notice: ActionInvoked with id 1, the id Notify returned for the
        // first call, and the "default" action.
        QDBusMessage click =
            QDBusMessage::createSignal(notificationsPath, notifications, QStringLiteral("ActionInvoked"));
        click << uint(1) << QStringLiteral("default");
        // Sent from the listener's connection, the owner of the service name, as a real
        // notification service would send it.
        QVERIFY(listenerBus().send(click));
        QTRY_VERIFY(form.frmRecSMSHistory() && form.frmRecSMSHistory()->isVisible());
        TfrmRecSMSHistory *history = form.frmRecSMSHistory();
        // The click opens folder 1 with both received rows selected.
        QCOMPARE(history->CurrentFolder()->smsfolderid, 1);
        const QModelIndexList selected = history->grdHistory->selectionModel()->selectedRows();
        QCOMPARE(selected.size(), 2);
        QStringList texts;
        for (const QModelIndex &row : selected)
            texts << history->Messages().Row(row.row()).sendtext;
        // Sorted because the selection order is not fixed.
        texts.sort();
        QCOMPARE(texts, (QStringList{QStringLiteral("好的"), QStringLiteral("收到，下午三点见")}));
    }

    void noticeText_data()
    {
        QTest::addColumn<QString>("sender");
        QTest::addColumn<QString>("text");
        QTest::addColumn<int>("count");
        QTest::addColumn<QString>("title");
        QTest::addColumn<QString>("body");
        // 45 copies of one character, used to test the cut.
        const QString fortyFive(45, QChar(0x597d));
        const QString unknown = QStringLiteral("13700137000");
        const QString one = QStringLiteral("收到 1 条新短信");
        QTest::newRow("unknown number")
            << unknown << QStringLiteral("在吗") << 1 << one << QStringLiteral("13700137000：在吗");
        QTest::newRow("contact") << QStringLiteral("13800138000") << QStringLiteral("在吗") << 3
                                 << QStringLiteral("收到 3 条新短信") << QStringLiteral("张三：在吗");
        // The expected body keeps the first NoticeTextLength characters and ends in U+2026.
        QTest::newRow("long text cut")
            << unknown << fortyFive << 1 << one
            << QStringLiteral("13700137000：") + fortyFive.left(NoticeTextLength) + QChar(0x2026);
        // A line break in the text becomes a single space in the body.
        QTest::newRow("lines joined") << unknown << QStringLiteral("第一行\n第二行") << 1 << one
                                      << QStringLiteral("13700137000：第一行 第二行");
    }
    void noticeText()
    {
        QFETCH(QString, sender);
        QFETCH(QString, text);
        QFETCH(int, count);
        QFETCH(QString, title);
        QFETCH(QString, body);
        TempProgramFolder folder;
        TdmData data;
        addContact(data, QStringLiteral("张三"), QStringLiteral("13800138000"));
        // The first message carries the row's sender and text; further ones up to count come from
        // another number with ids 2, 3 and so on. For count 3 the ids are 1, 2 and 3.
        QList<FiledMessage> filed{{1, sender, text}};
        for (int i = 1; i < count; ++i)
            filed.append({i + 1, QStringLiteral("13900139000"), QStringLiteral("后来的")});
        // The title follows the number of messages and the body only the first; the notice keeps
        // every id.
        const NewMessagesNotice notice = NoticeFor(filed, data);
        QCOMPARE(notice.title, title);
        QCOMPARE(notice.body, body);
        QCOMPARE(notice.ids.size(), count);
    }

    // Closing the window asks once whether receiving goes on in the tray, and only where that means
    // something.
    void closingAsksOnceToKeepReceiving_data()
    {
        QTest::addColumn<bool>("autoReceiving");
        QTest::addColumn<bool>("tray");
        // The -1 markers in these two columns mean "nothing stored" and "no prompt queued",
        // respectively.
        QTest::addColumn<int>("remembered"); // -1: never asked
        QTest::addColumn<int>("answer");     // -1: no question expected
        QTest::addColumn<bool>("keep");
        QTest::addColumn<int>("stored");
        // For example, the first row stores nothing, answers Yes, and expects keep true with 1
        // written to Tray/KeepReceiving.
        QTest::newRow("first close, yes") << true << true << -1 << 1 << true << 1;
        QTest::newRow("first close, no") << true << true << -1 << 0 << false << 0;
        QTest::newRow("answered yes before") << true << true << 1 << -1 << true << 1;
        QTest::newRow("answered no before") << true << true << 0 << -1 << false << 0;
        QTest::newRow("not receiving automatically") << false << true << -1 << -1 << false << -1;
        QTest::newRow("no tray on this desktop") << true << false << -1 << -1 << false << -1;
    }
    void closingAsksOnceToKeepReceiving()
    {
        QFETCH(bool, autoReceiving);
        QFETCH(bool, tray);
        QFETCH(int, remembered);
        QFETCH(int, answer);
        QFETCH(bool, keep);
        QFETCH(int, stored);
        TempProgramFolder folder;
        // Stores an earlier answer only for rows that have one.
        if (remembered >= 0)
            IniWriteInt(folder.configFile(), QStringLiteral("Tray"), QStringLiteral("KeepReceiving"),
                        remembered);
        // An answer is queued only where a question is expected.
        if (answer == 1)
            m_prompts->queueYes();
        else if (answer == 0)
            m_prompts->queueNo();

        QCOMPARE(KeepReceivingInTray(autoReceiving, tray, folder.configFile()), keep);
        // Exactly one question when an answer was expected, otherwise none.
        QCOMPARE(m_prompts->shown().size(), answer >= 0 ? 1 : 0);
        if (answer >= 0)
            QCOMPARE(m_prompts->last()->text, KeepInTrayQuestion);
        // The default of -1 shows that nothing was written, as in the rows where the question
        // makes no sense.
        QCOMPARE(IniReadInt(folder.configFile(), QStringLiteral("Tray"), QStringLiteral("KeepReceiving"), -1),
                 stored);
    }

    // The tray's menu reaches the commands; its 退出 closes the window without asking, whatever was
    // answered about keeping receiving in the tray.
    void theTrayMenuReachesTheCommands()
    {
        Fixture f;
        // A stored Yes: quitting must still close the window without asking.
        IniWriteInt(f.folder.configFile(), QStringLiteral("Tray"), QStringLiteral("KeepReceiving"), 1);
        TfrmMainForm form;
        form.FormShow();
        TrayIcon *tray = form.Tray();
        QCOMPARE(tray->Menu()->actions().size(), 5); // four commands and a separator
        // Opening the inbox from the tray shows the history window on folder 1.
        tray->actOpenInbox->trigger();
        QVERIFY(form.frmRecSMSHistory() && form.frmRecSMSHistory()->isVisible());
        QCOMPARE(form.frmRecSMSHistory()->CurrentFolder()->smsfolderid, 1);
        // Composing from the tray shows the send window and hides the history window.
        tray->actCompose->trigger();
        QVERIFY(form.frmSendSMSAll()->isVisible());
        QVERIFY(!form.frmRecSMSHistory()->isVisible());
        // Quit hides the main window, and no prompt appears despite the stored Yes.
        tray->actQuit->trigger();
        QVERIFY(!form.isVisible());
        QVERIFY(m_prompts->shown().isEmpty());
    }
};

QTEST_MAIN(TestTrayNotify)
#include "tst_traynotify.moc"
