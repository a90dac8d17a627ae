/*
 * Tests the SOAP client and two facades against the loopback service process, which records each
 * raw request and can be told to fault, delay or stop. init() starts a fresh service for every
 * test that advertises version 2.1.0 with a package address, exports its host and port through the
 * environment, and marks gParams online. soapRequests asks the service over its control channel
 * for the recorded requests and decodes each from base64. The tests contrast the client, which
 * raises nelvo::Error on failure, with the main facade, which answers an empty string instead.
 */
#include "FakeServiceProcess.h"
#include "NelvoError.h"
#include "ScriptedPrompts.h"
#include "SmsWebService.h"
#include "TgParams.h"
#include "UpdaterWebService.h"
#include "webService.h"

#include <QJsonArray>
#include <QtTest>

namespace {

// Points the SOAP service of this process at the loopback one.
void exportServiceAddress(const FakeServiceProcess &service)
{
    // Set in init() before any client or facade is constructed in the tests below.
    qputenv("NELVO_SERVICE_HOST", service.host().toLatin1());
    qputenv("NELVO_SERVICE_PORT", QByteArray::number(service.port()));
}

QList<QByteArray> soapRequests(const FakeServiceProcess &service)
{
    QList<QByteArray> raw;
    // The control answer holds a requests array of base64 strings, one per request, in arrival
    // order.
    const QJsonArray list =
        service.control(QStringLiteral("soap-requests")).value(QStringLiteral("requests")).toArray();
    for (const QJsonValue &v : list)
        raw.append(QByteArray::fromBase64(v.toString().toLatin1()));
    return raw;
}

} // namespace

class TestSoapService : public QObject
{
    Q_OBJECT
    std::unique_ptr<FakeServiceProcess> m_service;

private Q_SLOTS:
    // Assigning a new service destroys the previous test's one, so recorded requests never carry
    // over.
    void init()
    {
        ScriptedPrompts::install();
        m_service = std::make_unique<FakeServiceProcess>(QStringList{
            QStringLiteral("--newest-version"), QStringLiteral("2.1.0"), QStringLiteral("--package-url"),
            QStringLiteral("http://127.0.0.1/update/setup-2.1.0.exe")});
        QVERIFY(m_service->start());
        exportServiceAddress(*m_service);
        gParams = TgParams{};
        // Online, so the facade asks the service; offlineTheQuestionIsNotAsked turns this off.
        gParams.OnlineFlag = 1;
    }

    void theDescriptionLocationFollowsTheEnvironment()
    {
        const QUrl url = SmsWebService::DescriptionUrl();
        QCOMPARE(url.port(), int(m_service->port()));
        QCOMPARE(url.path(), QStringLiteral("/smsservice/services/SmsWebService"));
        QCOMPARE(url.query(), QStringLiteral("wsdl"));
    }

    // Only an older version gets the package address; the same or a newer one gets an empty
    // answer, including 3.0 with only two parts.
    void newVersionQuestion_data()
    {
        QTest::addColumn<QString>("current");
        QTest::addColumn<QString>("answer");
        QTest::newRow("older") << "1.0.0"
                               << "http://127.0.0.1/update/setup-2.1.0.exe";
        QTest::newRow("older minor") << "2.0.9"
                                     << "http://127.0.0.1/update/setup-2.1.0.exe";
        QTest::newRow("current") << "2.1.0"
                                 << "";
        QTest::newRow("newer") << "3.0"
                               << "";
    }
    // The client and the main facade must give the same answer.
    void newVersionQuestion()
    {
        QFETCH(QString, current);
        QFETCH(QString, answer);
        SmsWebService service;
        QCOMPARE(service.GetNewVersion(current), answer);
        TwebInterFace facade;
        QCOMPARE(facade.CheckNewVersion(current), answer);
    }

    void theRequestIsADocumentWithNamedParameters()
    {
        SmsWebService service;
        service.GetNewVersion(QStringLiteral("1.0.0"));
        const QList<QByteArray> requests = soapRequests(*m_service);
        QCOMPARE(requests.size(), 1);
        const QByteArray &raw = requests.constFirst();
        // Checks the HTTP request line, the empty SOAPAction, the UTF-8 content type and the body
        // element named by the operation with its named parameter.
        QVERIFY(raw.startsWith("POST /smsservice/services/SmsWebService HTTP/1.1\r\n"));
        QVERIFY(raw.contains("\r\nSOAPAction: \"\"\r\n"));
        QVERIFY(raw.contains("\r\nContent-Type: text/xml; charset=UTF-8\r\n"));
        QVERIFY(raw.contains("<?xml version=\"1.0\" encoding=\"UTF-8\"?>"));
        QVERIFY(raw.contains("<ns:GetNewVersion xmlns:ns=\"http://smsservice.nelvodesk.cn/\">"
                             "<CurrVersion>1.0.0</CurrVersion></ns:GetNewVersion>"));
    }

    // Parameter names differ in case and spelling between operations (User, user, usr), so each
    // element list is compared exactly.
    void everyOperationNamesItsParameters_data()
    {
        QTest::addColumn<QString>("operation");
        QTest::addColumn<QByteArray>("elements");
        QTest::newRow("SendSMS")
            << "SendSMS"
            << QByteArray("<User>u</User><Pwd>p</Pwd><MobileNum>1</MobileNum><Content>c</Content>"
                          "<SchTime>s</SchTime><Sequence>q</Sequence>");
        QTest::newRow("ChangeSubAccountPwd")
            << "ChangeSubAccountPwd"
            << QByteArray("<user>u</user><pwd>p</pwd><AccountName>a</AccountName><newPwd>n</newPwd>");
        QTest::newRow("GetMobiles") << "GetMobiles"
                                    << QByteArray(
                                           "<usr>u</usr><pwd>p</pwd><groupId>g</groupId><count>5</count>");
        QTest::newRow("SubAccountSendList")
            << "SubAccountSendList"
            << QByteArray("<user>u</user><pwd>p</pwd><accountname>a</accountname><starttime>s</starttime>"
                          "<endtime>e</endtime>");
    }
    void everyOperationNamesItsParameters()
    {
        QFETCH(QString, operation);
        QFETCH(QByteArray, elements);
        SmsWebService service;
        // The loopback service offers only the version question; the others answer with a fault.
        try {
            if (operation == QLatin1String("SendSMS"))
                service.SendSMS(QStringLiteral("u"), QStringLiteral("p"), QStringLiteral("1"),
                                QStringLiteral("c"), QStringLiteral("s"), QStringLiteral("q"));
            else if (operation == QLatin1String("ChangeSubAccountPwd"))
                service.ChangeSubAccountPwd(QStringLiteral("u"), QStringLiteral("p"), QStringLiteral("a"),
                                            QStringLiteral("n"));
            else if (operation == QLatin1String("GetMobiles"))
                service.GetMobiles(QStringLiteral("u"), QStringLiteral("p"), QStringLiteral("g"), 5);
            else
                service.SubAccountSendList(QStringLiteral("u"), QStringLiteral("p"), QStringLiteral("a"),
                                           QStringLiteral("s"), QStringLiteral("e"));
            // Reached only if the call returned instead of raising.
            QFAIL("the loopback service should have answered with a fault");
        } catch (const nelvo::Error &error) {
            // The error text has to name the operation that failed.
            QVERIFY(error.text().contains(operation));
        }
        // The faulted request is still recorded, so the last one shows what was sent.
        const QByteArray raw = soapRequests(*m_service).constLast();
        QVERIFY(raw.contains("<ns:" + operation.toLatin1() +
                             " xmlns:ns=\"http://smsservice.nelvodesk.cn/\">" + elements +
                             "</ns:" + operation.toLatin1() + ">"));
    }

    // Each fault name is passed to the service; the empty one stops the service so nothing
    // answers.
    void failuresRaiseAndTheFacadeAnswersEmpty_data()
    {
        QTest::addColumn<QString>("fault");
        QTest::newRow("SOAP fault") << "soap-fault";
        QTest::newRow("HTTP 500") << "status500";
        QTest::newRow("too slow") << "slow";
        QTest::newRow("no server") << "";
    }
    void failuresRaiseAndTheFacadeAnswersEmpty()
    {
        QFETCH(QString, fault);
        if (fault.isEmpty())
            m_service->stop();
        else
            m_service->control(
                QStringLiteral("soap"),
                QUrlQuery{{QStringLiteral("fault"), fault}, {QStringLiteral("ms"), QStringLiteral("3000")}});
        SmsWebService service;
        // The client waits 1000 ms, less than the 3000 ms passed to the service, so the slow case
        // ends by timeout.
        service.client().setTimeoutMs(1000);
        QVERIFY_THROWS_EXCEPTION(nelvo::Error, service.GetNewVersion(QStringLiteral("1.0.0")));
        if (fault == QLatin1String("slow"))
            return; // the facade would wait its full 30 seconds
        TwebInterFace facade;
        // Every other failure makes the facade answer empty instead of raising.
        QCOMPARE(facade.CheckNewVersion(QStringLiteral("1.0.0")), QString());
    }

    void offlineTheQuestionIsNotAsked()
    {
        TwebInterFace facade;
        facade.SetOnline(false);
        QCOMPARE(facade.CheckNewVersion(QStringLiteral("1.0.0")), QString());
        // Offline, the facade sends no request at all.
        QVERIFY(soapRequests(*m_service).isEmpty());
    }

    // A second loopback service acts as the proxy; it answers the absolute-form request itself, so
    // the main service receives nothing.
    void theUpdaterFacadeGoesThroughItsProxy()
    {
        // The loopback service also answers requests sent to it as a proxy (in absolute form).
        FakeServiceProcess proxy({QStringLiteral("--newest-version"), QStringLiteral("9.0")});
        QVERIFY(proxy.start());
        updater::TwebInterFace facade;
        facade.ApplyProxy(proxy.host(), QString::number(proxy.port()), QStringLiteral("joe"),
                          QStringLiteral("pw"));
        QCOMPARE(facade.CheckNewVersion(QStringLiteral("1.0.0")),
                 QStringLiteral("http://127.0.0.1:%1/update/Nelvodesk-setup.run").arg(m_service->port()));
        const QList<QByteArray> viaProxy = soapRequests(proxy);
        QCOMPARE(viaProxy.size(), 1);
        // The request line names the main service's full address, as a request sent through a
        // proxy does.
        QVERIFY(viaProxy.constFirst().startsWith(
            "POST http://127.0.0.1:" + QByteArray::number(m_service->port()) +
            "/smsservice/services/SmsWebService HTTP/1.1"));
        QVERIFY(soapRequests(*m_service).isEmpty());
        proxy.stop();
        // Once the proxy is gone the updater facade raises rather than answering empty, unlike the
        // main facade.
        QVERIFY_THROWS_EXCEPTION(nelvo::Error, facade.CheckNewVersion(QStringLiteral("1.0.0")));
    }
};

QTEST_GUILESS_MAIN(TestSoapService)
#include "tst_soapservice.moc"
