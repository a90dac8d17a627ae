/*
 * Tests TfrmSystemConfig, the settings dialog, for its proxy and automatic-receive settings.
 * SettingsFixture writes a Proxy section into config.ini, starts fakeservice with --proxy so it
 * can also act as the proxy, loads gParams from that config, and builds a TwebInterFace over the
 * gateway library with a proxy only when UseProxy is 1. Cases click chkProxy, fill the address and
 * port, and click btnClose. They then check the facade's ProxyApplied, the scripted prompts shown,
 * gParams and the exact bytes of config.ini. A byte snapshot taken before the dialog opens proves
 * that a rejected or unchanged close writes nothing.
 */
#include "FakeServiceProcess.h"
#include "IniFile.h"
#include "RealDialogs.h"
#include "ScriptedPrompts.h"
#include "TempProgramFolder.h"
#include "TgParams.h"
#include "uit_systemconfig.h"
#include "webService.h"

#include <QCheckBox>
#include <QComboBox>
#include <QGroupBox>
#include <QLineEdit>
#include <QPushButton>
#include <QtTest>

namespace {

QByteArray fileBytes(const QString &path)
{
    QFile file(path);
    // An unreadable or missing file gives an empty array, which compares equal to an empty file.
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
}

} // namespace

// A program folder whose config.ini has the given proxy section, the loopback service (also playing the
// proxy), and the facade the dialog hands the proxy to.
struct SettingsFixture
{
    TempProgramFolder folder;
    FakeServiceProcess service{{QStringLiteral("--proxy")}};
    // Declared last, so the facade is destroyed before the service and the folder.
    std::unique_ptr<TwebInterFace> web;

    explicit SettingsFixture(int useProxy = 0, const QString &address = {}, const QString &port = {})
    {
        const QString config = folder.configFile();
        IniWriteInt(config, QStringLiteral("Proxy"), QStringLiteral("UseProxy"), useProxy);
        IniWriteStr(config, QStringLiteral("Proxy"), QStringLiteral("ProxyIP"), address);
        IniWriteStr(config, QStringLiteral("Proxy"), QStringLiteral("ProxyPort"), port);
        // User and password are fixed, so a later check can confirm that closing the dialog leaves
        // them as they were.
        IniWriteStr(config, QStringLiteral("Proxy"), QStringLiteral("ProxyUser"), QStringLiteral("joe"));
        IniWriteStr(config, QStringLiteral("Proxy"), QStringLiteral("ProxyPwd"), QStringLiteral("pw"));
        service.start();
        service.exportGatewayAddress();
        gParams = TgParams{};
        // gParams is reset and then reloaded, so it reflects only this fixture's config.ini.
        LoadParamsFromConfig(gParams);
        gParams.OnlineFlag = 1;
        web = std::make_unique<TwebInterFace>(TwebInterFace::StatusPanel(),
                                              QStringLiteral(NELVO_GATEWAY_LIBRARY),
                                              ProxyToUse(gParams.UseProxy == 1));
    }
    QString proxyKey(const char *key) const
    {
        // Values are read back as text, so a stored flag compares as "1" or "0".
        return IniReadStr(folder.configFile(), QStringLiteral("Proxy"), QString::fromLatin1(key));
    }
};

class TestSystemConfig : public QObject
{
    Q_OBJECT
    ScriptedPrompts *m_prompts = nullptr;

private Q_SLOTS:
    // Kept so each case can read the texts its own prompts showed.
    void init() { m_prompts = ScriptedPrompts::install(); }

    void proxyOnClosing_data()
    {
        QTest::addColumn<QString>("address");
        QTest::addColumn<QString>("port");
        QTest::addColumn<bool>("stored");
        QTest::newRow("address and port") << "127.0.0.1"
                                          << "8080" << true;
        // The values are stored trimmed. The port must be plain digits from 1 to 65535, so a sign,
        // 0 and 65536 are rejected.
        QTest::newRow("blanks around") << " 127.0.0.1 "
                                       << " 8080 " << true;
        QTest::newRow("highest port") << "127.0.0.1"
                                      << "65535" << true;
        QTest::newRow("address empty") << ""
                                       << "8080" << false;
        QTest::newRow("port empty") << "127.0.0.1"
                                    << "" << false;
        QTest::newRow("port not a number") << "127.0.0.1"
                                           << "80a" << false;
        QTest::newRow("port with sign") << "127.0.0.1"
                                        << "+80" << false;
        QTest::newRow("port zero") << "127.0.0.1"
                                   << "0" << false;
        QTest::newRow("port too high") << "127.0.0.1"
                                       << "65536" << false;
    }
    void proxyOnClosing()
    {
        QFETCH(QString, address);
        QFETCH(QString, port);
        QFETCH(bool, stored);
        SettingsFixture f;
        // Snapshot taken before the dialog exists, for the rejected rows.
        const QByteArray before = fileBytes(f.folder.configFile());
        TfrmSystemConfig dialog(*f.web);
        dialog.show();
        QVERIFY(!dialog.grpProxy->isEnabled());
        dialog.chkProxy->click();
        // The proxy group is enabled only while chkProxy is ticked.
        QVERIFY(dialog.grpProxy->isEnabled());
        dialog.edtProxyIP->setText(address);
        dialog.edtPort->setText(port);
        dialog.btnClose->click();

        QVERIFY(!dialog.isVisible());
        // The facade gets the proxy only when the entry was accepted.
        QCOMPARE(f.web->ProxyApplied(), stored);
        if (stored) {
            QCOMPARE(m_prompts->texts(), QStringList());
            QCOMPARE(f.proxyKey("UseProxy"), QStringLiteral("1"));
            QCOMPARE(f.proxyKey("ProxyIP"), address.trimmed());
            QCOMPARE(f.proxyKey("ProxyPort"), port.trimmed());
            QCOMPARE(f.proxyKey("ProxyUser"), QStringLiteral("joe"));
        } else {
            // A rejected entry shows exactly one prompt and leaves config.ini byte for byte
            // unchanged.
            QCOMPARE(m_prompts->texts(), QStringList{QStringLiteral("您输入的代理服务器IP地址或端口错误！")});
            QCOMPARE(fileBytes(f.folder.configFile()), before);
        }
    }

    // The proxy chosen in the dialog carries the next request, without a restart.
    void aProxyTurnedOnIsUsedAtOnce()
    {
        SettingsFixture f;
        TfrmSystemConfig dialog(*f.web);
        dialog.show();
        dialog.chkProxy->click();
        dialog.edtProxyIP->setText(f.service.host());
        // The fake service is also the proxy, so its own host and port are entered.
        dialog.edtPort->setText(QString::number(f.service.port()));
        dialog.btnClose->click();
        // Closing only sets the proxy, so the service has seen no tunnel yet.
        QVERIFY(f.service.tunnelRequests().isEmpty());
        QCOMPARE(f.web->QueryBalance({gParams.LoginID, gParams.AccountPwd}).balance, 1000.0);
        // The balance query, answered with 1000 by the service, goes through the proxy as one
        // tunnel request.
        QCOMPARE(f.service.tunnelRequests().size(), 1);
    }

    void untickingTheProxyStoresOnlyThat()
    {
        SettingsFixture f(1, QStringLiteral("10.1.2.3"), QStringLiteral("3128"));
        TfrmSystemConfig dialog(*f.web);
        dialog.show();
        dialog.chkProxy->click();
        QVERIFY(!dialog.grpProxy->isEnabled());
        dialog.btnClose->click();
        // Unticking writes UseProxy 0 but keeps the address and port stored, with no prompt.
        QCOMPARE(f.proxyKey("UseProxy"), QStringLiteral("0"));
        QCOMPARE(f.proxyKey("ProxyIP"), QStringLiteral("10.1.2.3"));
        QCOMPARE(f.proxyKey("ProxyPort"), QStringLiteral("3128"));
        QCOMPARE(m_prompts->texts(), QStringList());
    }

    void showsWhatIsInForceAndAnUnchangedCloseChangesNothing_data()
    {
        QTest::addColumn<int>("autoRec");
        QTest::addColumn<int>("interval");
        QTest::addColumn<int>("storedInterval");
        QTest::addColumn<int>("useProxy");
        QTest::addColumn<QString>("shownInterval");
        // In the first row the 30 in gParams is shown. In the second, gParams holds 0, so the
        // stored 60 is shown. In the third, nothing is set anywhere, so 10 is shown.
        QTest::newRow("receiving on, every 30 s, proxy on") << 1 << 30 << 30 << 1 << "30";
        QTest::newRow("receiving on, interval only stored") << 1 << 0 << 60 << 0 << "60";
        QTest::newRow("receiving off") << 0 << 0 << 0 << 0 << "10";
    }
    void showsWhatIsInForceAndAnUnchangedCloseChangesNothing()
    {
        QFETCH(int, autoRec);
        QFETCH(int, interval);
        QFETCH(int, storedInterval);
        QFETCH(int, useProxy);
        QFETCH(QString, shownInterval);
        SettingsFixture f(useProxy, QStringLiteral("10.1.2.3"), QStringLiteral("3128"));
        // A zero storedInterval means no AutoRecInterval key is written.
        if (storedInterval)
            IniWriteInt(f.folder.configFile(), QStringLiteral("SMS"), QStringLiteral("AutoRecInterval"),
                        storedInterval);
        gParams.AutoRecSMS = autoRec;
        gParams.AutoRecInterval = interval;
        const QByteArray before = fileBytes(f.folder.configFile());

        TfrmSystemConfig dialog(*f.web);
        dialog.show();
        QCOMPARE(dialog.chkAutoRec->isChecked(), autoRec == 1);
        QCOMPARE(dialog.cbbAutoRec->currentText(), shownInterval);
        QCOMPARE(dialog.chkProxy->isChecked(), useProxy == 1);
        QCOMPARE(dialog.grpProxy->isEnabled(), useProxy == 1);
        QCOMPARE(dialog.edtProxyIP->text(), QStringLiteral("10.1.2.3"));
        QCOMPARE(dialog.edtPort->text(), QStringLiteral("3128"));
        // Taken before closing, to show that an unchanged close does not re-apply the proxy.
        const bool appliedBefore = f.web->ProxyApplied();
        dialog.btnClose->click();

        QCOMPARE(gParams.AutoRecSMS, autoRec);
        // Closing copies the shown interval into gParams (60 or 10 in the later rows) while
        // leaving config.ini untouched.
        QCOMPARE(gParams.AutoRecInterval, shownInterval.toInt());
        QCOMPARE(f.web->ProxyApplied(), appliedBefore);
        QCOMPARE(m_prompts->texts(), QStringList());
        QCOMPARE(fileBytes(f.folder.configFile()), before);
    }

    void anIncompleteStoredProxyIsPointedOutOnShowing()
    {
        SettingsFixture f(1, QStringLiteral("10.1.2.3"), QString());
        TfrmSystemConfig dialog(*f.web);
        dialog.show();
        // Said once the dialog is up, not from inside its showing.
        QVERIFY(m_prompts->texts().isEmpty());
        QTRY_COMPARE(m_prompts->texts(), QStringList{QStringLiteral("您输入的代理服务器IP地址或端口错误！")});
        QVERIFY(dialog.chkProxy->isChecked());
    }

    // The same with the real message box, the dialog opened as the main window opens it.
    void anIncompleteStoredProxyWithRealDialogs()
    {
        SettingsFixture f(1, QStringLiteral("10.1.2.3"), QString());
        TfrmSystemConfig dialog(*f.web);
        RealDialogs dialogs;
        // Once a message has appeared and the dialog is the active modal, the close button is
        // clicked so exec can return.
        dialogs.onOtherModal([&](QWidget *modal) {
            if (modal == &dialog && !dialogs.texts().isEmpty())
                dialog.btnClose->click();
        });
        dialog.exec();
        // Once up, and again as it closes with the settings still incomplete.
        const QString wrong = QStringLiteral("您输入的代理服务器IP地址或端口错误！");
        // The first text appears when the dialog comes up, and the second when closing still finds
        // the port missing.
        QCOMPARE(dialogs.texts(), (QStringList{wrong, wrong}));
    }

    void receivingChosenIsKeptForTheRunAndTheNextStart()
    {
        SettingsFixture f;
        TfrmSystemConfig dialog(*f.web);
        dialog.show();
        dialog.chkAutoRec->click();
        // The interval is picked by its text in cbbAutoRec, not by its position.
        dialog.cbbAutoRec->setCurrentIndex(dialog.cbbAutoRec->findText(QStringLiteral("120")));
        dialog.btnClose->click();
        QCOMPARE(gParams.AutoRecSMS, 1);
        QCOMPARE(gParams.AutoRecInterval, 120);
        // The interval is kept for the next start under the SMS section.
        QCOMPARE(IniReadInt(f.folder.configFile(), QStringLiteral("SMS"), QStringLiteral("AutoRecInterval")),
                 120);
    }
};

QTEST_MAIN(TestSystemConfig)
#include "tst_systemconfig.moc"
