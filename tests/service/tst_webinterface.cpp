/*
 * Drives the TwebInterFace facade against a FakeServiceProcess that each slot starts for itself,
 * and checks the ServiceResult codes, texts and outcomes it returns and what it writes through its
 * panel callback. A typical slot starts the service and may set a fault or account or card state
 * on it through setFault() and control(). It then points the facade at the service with
 * exportGatewayAddress() or environment variables, builds the facade with makeFacade, and compares
 * the result with the requests the service journal recorded. Qt Test runs init() before every
 * slot, so the scripted prompts and the panel record hold only the current slot's activity.
 * Table-driven checks pair a _data function with a slot that reads one row at a time.
 */
#include "BusyIndicator.h"
#include "FakeServiceProcess.h"
#include "IniFile.h"
#include "NelvoError.h"
#include "ScriptedPrompts.h"
#include "TempProgramFolder.h"
#include "TgParams.h"
#include "webService.h"

#include <QtTest>

using Outcome = ServiceResult::Outcome;
// Registering Outcome as a metatype is what lets it be a QTest column type and be read back with
// QFETCH.
Q_DECLARE_METATYPE(ServiceResult::Outcome)

namespace {
// The default library for makeFacade comes from the NELVO_GATEWAY_LIBRARY macro; slots that need a
// missing library pass another path instead.
const QString gatewayLibrary = QStringLiteral(NELVO_GATEWAY_LIBRARY);
// The account most calls use; balanceQueries builds its own from the row's password, and "nope"
// there is answered as Refused.
const ServiceAccount demo{QStringLiteral("demo"), QStringLiteral("demo123")};
// The code of a result for a table column: what the service answered, or the text "none".
QString codeText(const ServiceResult &result)
{
    // The code is optional, and an absent one becomes "none" so a text column can expect it; the
    // "reply not a number" row depends on this.
    return result.code ? QString::number(*result.code) : QStringLiteral("none");
}
} // namespace

class TestWebInterFace : public QObject
{
    Q_OBJECT

    ScriptedPrompts *m_prompts = nullptr;
    // The last text the facade wrote through its panel callback; slots preset it to "before" to
    // tell a write from no write.
    QString m_panel;
    // The number of panel writes; submitWithoutAGatewayNeverRaises expects it to stay at 0 after
    // failed calls.
    int m_panelWrites = 0;

    // The callback captures this, so the facade must not outlive the test object; each slot keeps
    // it in a local unique_ptr.
    std::unique_ptr<TwebInterFace> makeFacade(const QString &library = gatewayLibrary,
                                              const std::optional<ProxySettings> &proxy = std::nullopt)
    {
        return std::make_unique<TwebInterFace>(
            [this](const QString &text) {
                m_panel = text;
                ++m_panelWrites;
            },
            library, proxy);
    }

private Q_SLOTS:
    void init()
    {
        // A fresh ScriptedPrompts for each slot, so texts() and shown() never carry prompts from
        // an earlier slot.
        m_prompts = ScriptedPrompts::install();
        m_panel.clear();
        m_panelWrites = 0;
    }

    void resultTexts_data()
    {
        QTest::addColumn<int>("code");
        QTest::addColumn<QString>("text");
        // Expected texts are compared exactly, so their leading and trailing spaces matter. The
        // last three codes expect "unchanged", the value resultTexts writes before the call, which
        // means ResultText leaves the string alone for codes outside its table.
        const QList<QPair<int, const char16_t *>> table{{0, u"发送成功"},
                                                        {-1, u"用户或者密码不正确"},
                                                        {-2, u"余额不足"},
                                                        {-3, u"用户状态异常"},
                                                        {-4, u"内容超长"},
                                                        {-5, u"号码路由为空"},
                                                        {-6, u"手机号码过多"},
                                                        {-8, u"扩展号超长"},
                                                        {-9, u"新密码长度不够（8位英文）"},
                                                        {-10, u"方法错 "},
                                                        {-11, u"网络异常 "},
                                                        {-13, u"定时时间错误或者小于当前系统时间"},
                                                        {-16, u"充值卡号或密码不正确"},
                                                        {-17, u" 手机号码为空"},
                                                        {-18, u"号码不是数字或者逗号不是英文逗号"},
                                                        {-19, u"短信内容为空"},
                                                        {-100, u" 其他错误"},
                                                        {-999, u" 服务器返回非约定信息"},
                                                        {-7, u"unchanged"},
                                                        {1, u"unchanged"},
                                                        {-12, u"unchanged"}};
        // Each row is named after its code, for example row "-2".
        for (const auto &[code, text] : table)
            QTest::addRow("%d", code) << code << QString::fromUtf16(text);
    }
    void resultTexts()
    {
        QFETCH(int, code);
        QFETCH(QString, text);
        // ResultText writes through its reference argument; presetting the string shows whether it
        // wrote at all.
        QString result = QStringLiteral("unchanged");
        TwebInterFace::ResultText(code, result);
        QCOMPARE(result, text);
    }

    void parseCode_data()
    {
        QTest::addColumn<QString>("text");
        QTest::addColumn<int>("code");
        // Only a whole integer parses. Letters, the empty string, "1.5" and mixed text all give
        // -1, the same value as the code -1.
        QTest::newRow("zero") << "0" << 0;
        QTest::newRow("negative") << "-2" << -2;
        QTest::newRow("letters") << "abc" << -1;
        QTest::newRow("empty") << "" << -1;
        QTest::newRow("decimal") << "1.5" << -1;
        QTest::newRow("content-length text") << "没有找到Content-Length字段" << -1;
    }
    void parseCode()
    {
        QFETCH(QString, text);
        QFETCH(int, code);
        QCOMPARE(TwebInterFace::ParseCode(text), code);
    }

    void submitSms_data()
    {
        // An empty fault means a healthy service, and an empty balance leaves the account as the
        // service starts it. The code column is matched through codeText, so "none" stands for no
        // code.
        QTest::addColumn<QString>("fault");
        QTest::addColumn<QString>("balance");
        QTest::addColumn<QString>("code");
        QTest::addColumn<QString>("message");
        QTest::addColumn<Outcome>("outcome");
        QTest::newRow("accepted") << ""
                                  << ""
                                  << "0"
                                  << "成功" << Outcome::Accepted;
        // A balance of 0 makes the service answer -2, which is Refused; submitSms also checks that
        // nothing reached the journal.
        QTest::newRow("refused: balance") << ""
                                          << "0"
                                          << "-2"
                                          << "余额不足" << Outcome::Refused;
        // When the connection closes, the code is -11 and the outcome is Unknown rather than
        // NotDelivered.
        QTest::newRow("connection closed") << "close"
                                           << ""
                                           << "-11"
                                           << "网络异常 " << Outcome::Unknown;
        QTest::newRow("no result element") << "no-result"
                                           << ""
                                           << "-999"
                                           << " 服务器返回非约定信息" << Outcome::Unknown;
        // With the no-length fault no code is read at all, yet the message is the same one the
        // -999 row gets.
        QTest::newRow("reply not a number") << "no-length"
                                            << ""
                                            << "none"
                                            << " 服务器返回非约定信息" << Outcome::Unknown;
    }
    void submitSms()
    {
        QFETCH(QString, fault);
        QFETCH(QString, balance);
        QFETCH(QString, code);
        QFETCH(QString, message);
        QFETCH(Outcome, outcome);
        // Each row gets its own service, so faults and journal entries never carry over between
        // rows.
        FakeServiceProcess service;
        QVERIFY(service.start());
        service.exportGatewayAddress();
        if (!fault.isEmpty())
            QVERIFY(service.setFault(fault));
        if (!balance.isEmpty())
            service.control(QStringLiteral("account"), QUrlQuery{{QStringLiteral("balance"), balance}});
        auto facade = makeFacade();
        // Two numbers go in one comma-separated string; the accepted row expects a single journal
        // entry, so one send carries both.
        const ServiceResult result = facade->SubmitSMS(demo, QStringLiteral("13800138000,13900139000"),
                                                       QStringLiteral("你好，世界"), QString());
        QCOMPARE(codeText(result), code);
        QCOMPARE(result.message, message);
        QCOMPARE(result.outcome, outcome);
        const QList<QJsonObject> journal = service.journal();
        if (outcome == Outcome::Refused)
            QVERIFY(journal.isEmpty());
        // Only the accepted row checks the journalled fields.
        if (code == QLatin1String("0")) {
            QCOMPARE(journal.size(), 1);
            const QJsonObject sent = journal.constFirst();
            QCOMPARE(sent.value(QStringLiteral("content")).toString(), QStringLiteral("你好，世界"));
            // The fixed values of every send from the client.
            QCOMPARE(sent.value(QStringLiteral("regcode")).toString(), QStringLiteral("demo"));
            QCOMPARE(sent.value(QStringLiteral("extnum")).toString(), QString());
            QCOMPARE(sent.value(QStringLiteral("level")).toString(), QStringLiteral("1"));
            QCOMPARE(sent.value(QStringLiteral("reportflag")).toString(), QStringLiteral("1"));
            QCOMPARE(sent.value(QStringLiteral("url")).toString(), QString());
            // The default of -1 makes a missing field fail, where a plain toInt() would return 0
            // and pass.
            QCOMPARE(sent.value(QStringLiteral("smstype")).toInt(-1), 0);
        }
    }

    void submitWithoutAGatewayNeverRaises()
    {
        // The port of a service that has just stopped: nobody listens there.
        quint16 deadPort = 0;
        {
            FakeServiceProcess service;
            QVERIFY(service.start());
            deadPort = service.port();
        }
        // The facade is pointed at the gateway through these variables here instead of
        // exportGatewayAddress(); qputenv keeps them set for the rest of the process.
        qputenv("NELVOGATE_HOST", "127.0.0.1");
        qputenv("NELVOGATE_PORT", QByteArray::number(deadPort));
        auto facade = makeFacade();
        const ServiceResult sent =
            facade->SubmitSMS(demo, QStringLiteral("13800138000"), QStringLiteral("x"), {});
        QVERIFY(!sent.accepted());
        // NotDelivered, unlike Unknown in submitSms, is the outcome when nothing reached a
        // service.
        QCOMPARE(sent.outcome, Outcome::NotDelivered);
        const ServiceResult balance = facade->QueryBalance(demo);
        QCOMPARE(balance.outcome, Outcome::NotDelivered);
        QVERIFY(!balance.balance);
        // Neither failed call wrote to the panel.
        QCOMPARE(m_panelWrites, 0);
    }

    void offlineRefusesSubmitButNotBalance()
    {
        FakeServiceProcess service;
        QVERIFY(service.start());
        service.exportGatewayAddress();
        service.control(QStringLiteral("account"),
                        QUrlQuery{{QStringLiteral("balance"), QStringLiteral("12.5")}});
        auto facade = makeFacade();
        // While offline, SubmitSMS returns Offline with OfflineMessage(), shows no prompt and
        // sends nothing; the slot turns the facade back online before it asks for the balance.
        facade->SetOnline(false);
        const ServiceResult sent =
            facade->SubmitSMS(demo, QStringLiteral("13800138000"), QStringLiteral("x"), {});
        QCOMPARE(sent.outcome, Outcome::Offline);
        QCOMPARE(sent.message, TwebInterFace::OfflineMessage());
        // The window that asked shows the text: the facade shows nothing.
        QVERIFY(m_prompts->texts().isEmpty());
        QVERIFY(service.journal().isEmpty());
        facade->SetOnline(true);
        const ServiceResult balance = facade->QueryBalance(demo);
        // The 12.5 set through control() comes back both as the number and in the panel text,
        // formatted the same way FormatBalance formats it.
        QCOMPARE(balance.balance, std::optional<double>(12.5));
        QCOMPARE(m_panel, QStringLiteral("您的帐户余额为:12.5"));
    }

    void balanceQueries_data()
    {
        QTest::addColumn<QString>("fault");
        QTest::addColumn<QString>("password");
        QTest::addColumn<Outcome>("outcome");
        QTest::addColumn<QString>("balance");
        QTest::addColumn<QString>("panel");
        // Rows whose panel column is "before" expect no panel write, because balanceQueries
        // presets that text. The failing rows expect the same balance text from FormatBalance.
        QTest::newRow("a balance") << ""
                                   << "demo123" << Outcome::Accepted << "12.5"
                                   << "您的帐户余额为:12.5";
        QTest::newRow("wrong password") << ""
                                        << "nope" << Outcome::Refused << "未知"
                                        << "您的帐号为空或者不正确。";
        QTest::newRow("content-length text") << "no-length"
                                             << "demo123" << Outcome::Unknown << "未知"
                                             << "before";
        QTest::newRow("network failure") << "close"
                                         << "demo123" << Outcome::Unknown << "未知"
                                         << "before";
    }
    void balanceQueries()
    {
        QFETCH(QString, fault);
        QFETCH(QString, password);
        QFETCH(Outcome, outcome);
        QFETCH(QString, balance);
        QFETCH(QString, panel);
        FakeServiceProcess service;
        QVERIFY(service.start());
        service.exportGatewayAddress();
        service.control(QStringLiteral("account"),
                        QUrlQuery{{QStringLiteral("balance"), QStringLiteral("12.5")}});
        if (!fault.isEmpty())
            QVERIFY(service.setFault(fault));
        auto facade = makeFacade();
        m_panel = QStringLiteral("before");
        const ServiceResult result = facade->QueryBalance({QStringLiteral("demo"), password});
        QCOMPARE(result.outcome, outcome);
        QCOMPARE(TwebInterFace::FormatBalance(result.balance), balance);
        QCOMPARE(m_panel, panel);
    }

    void chargeByCardKeepsItsMessage()
    {
        FakeServiceProcess service;
        QVERIFY(service.start());
        service.exportGatewayAddress();
        // Registers card C1 with password P1 and an amount of 50 on the fake service, so the first
        // charge succeeds.
        service.control(QStringLiteral("card"), QUrlQuery{{QStringLiteral("code"), QStringLiteral("C1")},
                                                          {QStringLiteral("pwd"), QStringLiteral("P1")},
                                                          {QStringLiteral("amount"), QStringLiteral("50")}});
        auto facade = makeFacade();
        const ServiceResult charged = facade->ChargeByCard(demo, QStringLiteral("C1"), QStringLiteral("P1"));
        QVERIFY(charged.accepted());
        // The message of an accepted charge is the text ResultText gives for code 0.
        QCOMPARE(charged.message, QStringLiteral("发送成功"));
        // The same charge is repeated with the no-length fault: no code, Unknown, and the -999
        // message.
        QVERIFY(service.setFault(QStringLiteral("no-length")));
        const ServiceResult unread = facade->ChargeByCard(demo, QStringLiteral("C1"), QStringLiteral("P1"));
        QCOMPARE(unread.outcome, Outcome::Unknown);
        QVERIFY(!unread.code);
        QCOMPARE(unread.message, QStringLiteral(" 服务器返回非约定信息"));
    }

    void aMissingGatewayLibraryGivesFailureValues()
    {
        TempProgramFolder folder;
        // The stored proxy cannot be applied either, and creation still succeeds.
        auto facade = makeFacade(folder.bin() + QStringLiteral("libnelvogate.so"),
                                 ProxySettings{QStringLiteral("127.0.0.1"), QStringLiteral("8080"), {}, {}});
        QVERIFY(!facade->ProxyApplied());
        const ServiceResult balance = facade->QueryBalance(demo);
        QCOMPARE(balance.outcome, Outcome::NotDelivered);
        QVERIFY(!balance.balance);
        // Each query returns a failure value instead of raising: NotDelivered, nullopt, or an
        // empty string. Only ApplyProxy throws nelvo::Error.
        QCOMPARE(facade->QueryChannelLength(demo), std::nullopt);
        const ServiceResult changed =
            facade->ChangePassword({QStringLiteral("demo"), QStringLiteral("a")}, QStringLiteral("b"));
        QCOMPARE(changed.outcome, Outcome::NotDelivered);
        QVERIFY(!changed.code);
        const ServiceResult sent =
            facade->SubmitSMS(demo, QStringLiteral("13800138000"), QStringLiteral("x"), {});
        QCOMPARE(sent.outcome, Outcome::NotDelivered);
        QVERIFY(!sent.code);
        QCOMPARE(sent.message, QString());
        QCOMPARE(facade->ReceiveSMS(demo), QString());
        QVERIFY_THROWS_EXCEPTION(
            nelvo::Error, facade->ApplyProxy(QStringLiteral("127.0.0.1"), QStringLiteral("8080"), {}, {}));
    }

    void theBusyIndicatorEndsAlsoAfterAFailure()
    {
        int depth = 0;
        int waits = 0;
        // The callback adds 1 to depth when busy starts and subtracts 1 when it ends, and waits
        // counts the starts.
        nelvo::setBusyIndicator([&depth, &waits](bool busy) {
            depth += busy ? 1 : -1;
            waits += busy ? 1 : 0;
        });
        TempProgramFolder folder;
        auto facade = makeFacade(folder.bin() + QStringLiteral("libnelvogate.so"));
        facade->QueryBalance(demo);
        facade->SubmitSMS(demo, QStringLiteral("13800138000"), QStringLiteral("x"), {});
        QVERIFY_THROWS_EXCEPTION(nelvo::Error,
                                 facade->ApplyProxy(QStringLiteral("h"), QStringLiteral("1"), {}, {}));
        // The callback captures locals by reference, so it is cleared before they go out of scope.
        nelvo::setBusyIndicator({});
        // Each of the three calls starts the indicator once, and a final depth of 0 shows each
        // start was ended, including the call that threw.
        QCOMPARE(waits, 3);
        QCOMPARE(depth, 0);
    }

    void theStoredProxyIsAppliedOnceAndCanBeReplaced()
    {
        TempProgramFolder folder;
        FakeServiceProcess gateway;
        QVERIFY(gateway.start());
        gateway.exportGatewayAddress();
        FakeServiceProcess proxy({QStringLiteral("--proxy")});
        QVERIFY(proxy.start());
        // The stored proxy goes into the Proxy section of the config file, and ProxyToUse(true)
        // passes it to the facade at creation.
        IniWriteStr(ConfigIniPath(), QStringLiteral("Proxy"), QStringLiteral("ProxyIP"), proxy.host());
        IniWriteStr(ConfigIniPath(), QStringLiteral("Proxy"), QStringLiteral("ProxyPort"),
                    QString::number(proxy.port()));
        auto facade = makeFacade(gatewayLibrary, ProxyToUse(true));
        QVERIFY(facade->ProxyApplied());
        QCOMPARE(facade->QueryChannelLength(demo), 70);
        // One query through the proxy gives exactly one tunnel request.
        QCOMPARE(proxy.tunnelRequests().size(), 1);
        // Applying the stored one again does nothing; a proxy from the settings dialog replaces it.
        facade->ApplyConfiguredProxy();
        FakeServiceProcess other({QStringLiteral("--proxy")});
        QVERIFY(other.start());
        facade->ApplyProxy(other.host(), QString::number(other.port()), {}, {});
        QCOMPARE(facade->QueryChannelLength(demo), 70);
        QCOMPARE(proxy.tunnelRequests().size(), 1);
        QCOMPARE(other.tunnelRequests().size(), 1);
    }

    void balanceFormat_data()
    {
        QTest::addColumn<double>("value");
        QTest::addColumn<QString>("text");
        QTest::newRow("fraction") << 12.5 << "12.5";
        // Whole values print without decimals, so 100.0 becomes "100".
        QTest::newRow("whole") << 100.0 << "100";
        QTest::newRow("cents") << 0.07 << "0.07";
        // Large values keep every digit instead of switching to exponent notation.
        QTest::newRow("large") << 123456789.25 << "123456789.25";
    }
    void balanceFormat()
    {
        QFETCH(double, value);
        QFETCH(QString, text);
        QCOMPARE(TwebInterFace::FormatBalance(value), text);
    }
};

// A main function without a GUI application is enough, since no widgets are created.
QTEST_GUILESS_MAIN(TestWebInterFace)
#include "tst_webinterface.moc"
