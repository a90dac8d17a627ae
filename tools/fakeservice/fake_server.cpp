/*
 * Runs a loopback TCP server in which each connection reads a single HTTP request and routes it,
 * by method and path, to the endpoint families that share one ServiceState. FakeServer only
 * accepts sockets. Each socket gets a Connection that buffers bytes until parseRequest reports a
 * whole request, then stops reading and dispatches it. CONNECT goes to the proxy tunnel,
 * absolute-form requests are checked against the proxy credentials, and the rest are matched by
 * path in a fixed order, with 404 as the fallback.
 */
#include "fake_server.h"

#include "control_endpoints.h"
#include "gateway_endpoints.h"
#include "http_message.h"
#include "package_endpoints.h"
#include "proxy_tunnel.h"
#include "reply_writer.h"
#include "soap_endpoints.h"

#include <QTcpSocket>

namespace {

// Reads one request from a fresh connection and hands it to the matching endpoint family.
class Connection : public QObject
{
public:
    // Parenting to the socket ties this object's lifetime to it: the socket deletes itself on
    // disconnect and takes the Connection with it.
    Connection(QTcpSocket *socket, ServiceState &state) : QObject(socket), socket_(socket), state_(state)
    {
        connect(socket, &QTcpSocket::readyRead, this, &Connection::read);
        connect(socket, &QTcpSocket::disconnected, socket, &QObject::deleteLater);
    }

private:
    void read()
    {
        // Bytes accumulate across readyRead signals and the whole buffer is parsed again each
        // time, so a request split over several packets is still seen whole.
        buffer_ += socket_->readAll();
        HttpRequest request;
        qsizetype consumed = 0;
        switch (parseRequest(buffer_, request, consumed)) {
        case ParseStatus::Incomplete:
            return;
        case ParseStatus::Malformed:
            // Cutting every signal from the socket to this object keeps a later readyRead from
            // parsing the rejected buffer again while the 400 is written.
            disconnect(socket_, nullptr, this, nullptr);
            socket_->write(httpReply(400, "Bad Request", "text/plain", "malformed request"));
            socket_->disconnectFromHost();
            return;
        case ParseStatus::Complete:
            break;
        }
        // One request per connection, as the gateway's clients use it.
        disconnect(socket_, &QTcpSocket::readyRead, this, &Connection::read);
        // Bytes after the request, such as data a proxy client sends right behind CONNECT, are
        // passed on rather than dropped.
        dispatch(request, buffer_.mid(consumed));
    }

    void dispatch(const HttpRequest &request, const QByteArray &leftover)
    {
        if (request.method == "CONNECT") {
            // Recorded before the tunnel starts, so the request appears in /control/requests even
            // if the tunnel then fails.
            state_.tunnelRequests.append(request.raw);
            ProxyTunnel::start(socket_, request, leftover, state_);
            return;
        }
        // A request in absolute form is one sent to the service as a proxy: it must bring the credentials.
        if (request.target.startsWith("http://") && state_.proxy.enabled &&
            !proxyCredentialsAccepted(request, state_.proxy)) {
            socket_->write("HTTP/1.1 407 Proxy Authentication Required\r\n"
                           "Proxy-Authenticate: Basic realm=\"fakeservice\"\r\n"
                           "Content-Length: 0\r\nConnection: close\r\n\r\n");
            socket_->disconnectFromHost();
            return;
        }
        // Package control paths also start with /control/, so they must be tested before
        // isControlPath would claim them.
        if (isPackageControlPath(request.path)) {
            socket_->write(packageControlReply(state_.package, request));
            socket_->disconnectFromHost();
            return;
        }
        if (isPackagePath(request.path)) {
            answerPackage(socket_, state_.package, request);
            return;
        }
        if (isSoapControlPath(request.path)) {
            socket_->write(soapControlReply(state_.soap, request));
            socket_->disconnectFromHost();
            return;
        }
        if (isSoapPath(request.path)) {
            answerSoap(socket_, state_.soap, request);
            return;
        }
        if (isControlPath(request.path)) {
            socket_->write(controlReply(state_, request));
            socket_->disconnectFromHost();
            return;
        }
        if (isGatewayPath(request.path)) {
            // Recorded before the fault is taken, so spoiled and held requests also appear in the
            // log.
            state_.gatewayRequests.append(request.raw);
            // Each gateway request calls next() once. That advances every Nth countdown and takes
            // one queued fault; with nothing planned, the default (None unless set) lets the
            // request run normally.
            const Fault fault = state_.faults.next();
            // A refusal answers its code without touching the state. Other faults whose reply the
            // client cannot read also skip gatewayResult, so the balance and journal stay as they
            // were.
            const QByteArray result = fault.mode == Fault::Refuse   ? fault.code
                                      : fault.requestIsCarriedOut() ? gatewayResult(state_, request)
                                                                    : QByteArray();
            writeGatewayReply(socket_, result, fault);
            return;
        }
        socket_->write(httpReply(404, "Not Found", "text/html", "<html><body>Not Found</body></html>"));
        socket_->disconnectFromHost();
    }

    QTcpSocket *socket_;
    ServiceState &state_;
    QByteArray buffer_;
};

} // namespace

FakeServer::FakeServer(ServiceState &state, QObject *parent) : QObject(parent), state_(state)
{
    connect(&server_, &QTcpServer::newConnection, this, &FakeServer::accept);
}

bool FakeServer::listen(quint16 port)
{
    // Only the loopback interface is bound; port 0 lets the system choose a free port.
    return server_.listen(QHostAddress::LocalHost, port);
}

void FakeServer::accept()
{
    // One newConnection signal may stand for several queued sockets, so all of them are drained.
    while (QTcpSocket *socket = server_.nextPendingConnection())
        new Connection(socket, state_);
}
