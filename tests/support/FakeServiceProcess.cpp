/*
 * Runs the fake gateway service as a child process and talks to it from a test. start asks the
 * service for port 0 and a journal file in the private temporary folder, then learns the real port
 * from the first line the service prints. Every later call needs that port, so start must succeed
 * first. control sends a one-shot HTTP GET to the /control/ endpoints and returns the JSON body;
 * the fault, incoming, account and request helpers wrap it, while journal reads the file the
 * service writes. The destructor calls stop to end the process.
 */
#include "FakeServiceProcess.h"

#include <QFile>
#include <QJsonArray>
#include <QJsonDocument>
#include <QTcpSocket>

namespace {
// Upper bound for process start, for each wait on the first output line, and for shutdown.
constexpr int kStartWaitMs = 15000;
// Upper bound for connecting to the control port and for each wait on reply data.
constexpr int kControlWaitMs = 10000;
} // namespace

FakeServiceProcess::FakeServiceProcess(QStringList arguments) : arguments_(std::move(arguments)) {}

FakeServiceProcess::~FakeServiceProcess()
{
    stop();
}

bool FakeServiceProcess::start()
{
    // Port 0 lets the service pick a free port, which it reports back in its "listening" line.
    QStringList arguments{QStringLiteral("--port"), QStringLiteral("0"), QStringLiteral("--journal"),
                          dir_.filePath(QStringLiteral("journal.jsonl"))};
    arguments += arguments_;
    // Only stderr is forwarded to the test's output; stdout stays readable for the port line.
    process_.setProcessChannelMode(QProcess::ForwardedErrorChannel);
    process_.start(QStringLiteral(NELVO_FAKESERVICE_PATH), arguments);
    if (!process_.waitForStarted(kStartWaitMs))
        return false;
    // Waits until a whole line is buffered. Each wait may take up to kStartWaitMs, and a service
    // that stays silent makes start fail.
    while (!process_.canReadLine()) {
        if (!process_.waitForReadyRead(kStartWaitMs))
            return false;
    }
    const QByteArray line = process_.readLine().trimmed();
    if (!line.startsWith("listening "))
        return false;
    // "listening " is 10 bytes, so "listening 50123" yields 50123. A non-numeric port gives 0, and
    // start returns false.
    port_ = static_cast<quint16>(line.mid(10).toUInt());
    return port_ != 0;
}

void FakeServiceProcess::stop()
{
    // Returning early when the process is not running lets the destructor follow an explicit stop
    // or a failed start.
    if (process_.state() == QProcess::NotRunning)
        return;
    // Asks the service to exit first, and kills it only if it has not finished within the wait.
    process_.terminate();
    if (!process_.waitForFinished(kStartWaitMs)) {
        process_.kill();
        process_.waitForFinished(kStartWaitMs);
    }
}

void FakeServiceProcess::exportGatewayAddress() const
{
    qputenv("NELVOGATE_HOST", host().toLatin1());
    qputenv("NELVOGATE_PORT", QByteArray::number(port_));
}

QJsonObject FakeServiceProcess::control(const QString &endpoint, const QUrlQuery &query) const
{
    QTcpSocket socket;
    // port_ is 0 until start succeeds.
    socket.connectToHost(host(), port_);
    if (!socket.waitForConnected(kControlWaitMs))
        return {};
    QByteArray target = "/control/" + endpoint.toLatin1();
    if (!query.isEmpty())
        target += '?' + query.toString(QUrl::FullyEncoded).toLatin1();
    socket.write("GET " + target + " HTTP/1.1\r\nHost: " + host().toLatin1() +
                 "\r\nConnection: close\r\n\r\n");
    QByteArray reply;
    // Keeps reading while the peer holds the connection open and data keeps arriving. The readAll
    // after the loop collects bytes still buffered when the socket closed.
    while (socket.state() == QAbstractSocket::ConnectedState && socket.waitForReadyRead(kControlWaitMs))
        reply += socket.readAll();
    reply += socket.readAll();
    // The body follows the blank line after the headers; without that line the reply counts as a
    // failure. Malformed JSON also yields an empty object.
    const qsizetype bodyStart = reply.indexOf("\r\n\r\n");
    if (bodyStart < 0)
        return {};
    return QJsonDocument::fromJson(reply.mid(bodyStart + 4)).object();
}

bool FakeServiceProcess::setFault(const QString &mode, int times, int ms) const
{
    QUrlQuery query;
    query.addQueryItem(QStringLiteral("mode"), mode);
    query.addQueryItem(QStringLiteral("times"), QString::number(times));
    query.addQueryItem(QStringLiteral("ms"), QString::number(ms));
    return control(QStringLiteral("fault"), query).value(QStringLiteral("ok")).toBool();
}

bool FakeServiceProcess::failNth(int nth, const QString &mode) const
{
    QUrlQuery query;
    query.addQueryItem(QStringLiteral("mode"), mode);
    query.addQueryItem(QStringLiteral("nth"), QString::number(nth));
    return control(QStringLiteral("fault"), query).value(QStringLiteral("ok")).toBool();
}

bool FakeServiceProcess::refuseNth(int nth, int code) const
{
    QUrlQuery query;
    query.addQueryItem(QStringLiteral("mode"), QStringLiteral("refuse"));
    query.addQueryItem(QStringLiteral("nth"), QString::number(nth));
    query.addQueryItem(QStringLiteral("code"), QString::number(code));
    return control(QStringLiteral("fault"), query).value(QStringLiteral("ok")).toBool();
}

bool FakeServiceProcess::addIncoming(const QString &from, const QString &text, const QString &time) const
{
    QUrlQuery query;
    query.addQueryItem(QStringLiteral("from"), from);
    query.addQueryItem(QStringLiteral("text"), text);
    query.addQueryItem(QStringLiteral("time"), time);
    // Success is judged by an "incoming" key in the reply rather than by an ok flag.
    return control(QStringLiteral("incoming"), query).contains(QStringLiteral("incoming"));
}

QList<QJsonObject> FakeServiceProcess::journal() const
{
    QList<QJsonObject> entries;
    QFile file(dir_.filePath(QStringLiteral("journal.jsonl")));
    // A journal that has not been written yet yields an empty list.
    if (!file.open(QIODevice::ReadOnly))
        return entries;
    while (!file.atEnd()) {
        const QByteArray line = file.readLine().trimmed();
        // Blank lines are skipped; a line that is not JSON becomes an empty object and keeps its
        // position.
        if (!line.isEmpty())
            entries.append(QJsonDocument::fromJson(line).object());
    }
    return entries;
}

QList<QByteArray> FakeServiceProcess::capturedRequests(const QString &kind) const
{
    QList<QByteArray> requests;
    // The reply maps each kind to an array of base64 strings; a missing kind or a failed call
    // gives an empty list.
    const QJsonArray list = control(QStringLiteral("requests")).value(kind).toArray();
    for (const QJsonValue &value : list)
        requests.append(QByteArray::fromBase64(value.toString().toLatin1()));
    return requests;
}

QList<QByteArray> FakeServiceProcess::gatewayRequests() const
{
    return capturedRequests(QStringLiteral("gateway"));
}

QList<QByteArray> FakeServiceProcess::tunnelRequests() const
{
    return capturedRequests(QStringLiteral("tunnel"));
}
