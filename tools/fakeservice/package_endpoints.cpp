/*
 * Serves update packages under /update/ and the /control/package endpoints that configure them.
 * Every package request is recorded. It may then be redirected a configured number of times
 * through a hop counter in the query, and finally gets the package body or a fault chosen by
 * takeFault. The control side sets the size, script, redirects and fault, or lists the recorded
 * requests. It answers with the SHA-256 of the body now served, so a test can check a download.
 */
#include "package_endpoints.h"

#include <QCryptographicHash>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QPointer>
#include <QTimer>

namespace {

QByteArray header(int status, const QByteArray &reason, const QByteArray &extraFields)
{
    // Every reply closes the connection; each extra field must end in CRLF, and the final CRLF
    // ends the header.
    return "HTTP/1.1 " + QByteArray::number(status) + ' ' + reason +
           "\r\nServer: fakeservice\r\nConnection: close\r\n" + extraFields + "\r\n";
}

QByteArray lengthField(qint64 length)
{
    return "Content-Length: " + QByteArray::number(length) + "\r\n";
}

const QByteArray octets = "Content-Type: application/octet-stream\r\n";

PackageConfig::Fault takeFault(PackageConfig &package, const QByteArray &method)
{
    // A faultTimes of 0 means no fault is pending. An empty faultMethod matches any method, and a
    // request of another method neither gets the fault nor uses it up.
    if (package.faultTimes == 0 || (!package.faultMethod.isEmpty() && package.faultMethod != method))
        return PackageConfig::Fault::None;
    // A negative count is never decreased, so such a fault applies to every matching request.
    if (package.faultTimes > 0)
        --package.faultTimes;
    return package.fault;
}

int hopOf(const HttpRequest &request)
{
    // A missing hop reads as 0, the first request of a chain.
    return parseQuery(request.query).value("hop").toInt();
}

} // namespace

QByteArray PackageConfig::content() const
{
    // A script set through control replaces the generated body, and size is then ignored.
    if (!script.isEmpty())
        return script;
    // Text a person recognises at the start, then bytes that show any shift or loss.
    QByteArray bytes = "#!/bin/sh\n# Nelvodesk update package played by fakeservice\nexit 0\n";
    bytes.reserve(size);
    for (qint64 i = bytes.size(); i < size; ++i)
        bytes.append(char((i * 131 + i / 251) & 0xff));
    // Needed when size is smaller than the readable prefix, which would otherwise be kept whole.
    bytes.truncate(size);
    return bytes;
}

bool isPackagePath(const QByteArray &path)
{
    return path.startsWith("/update/");
}

bool isPackageControlPath(const QByteArray &path)
{
    return path == "/control/package" || path == "/control/package-requests";
}

void answerPackage(QTcpSocket *socket, PackageConfig &package, const HttpRequest &request)
{
    package.requests.append(request.raw);
    const bool head = request.method == "HEAD";
    auto finish = [socket](const QByteArray &bytes) {
        socket->write(bytes);
        socket->disconnectFromHost();
    };
    if (!head && request.method != "GET") {
        finish(httpReply(405, "Method Not Allowed", "text/plain", "HEAD and GET only"));
        return;
    }
    const int hop = hopOf(request);
    // With redirects=2: a request with no hop answers 302 to hop=1, hop=1 answers 302 to hop=2,
    // and hop=2 is served. The Location keeps only the path and the hop.
    if (hop < package.redirects) {
        finish(header(302, "Found",
                      "Location: " + request.path + "?hop=" + QByteArray::number(hop + 1) + "\r\n" +
                          lengthField(0)));
        return;
    }

    const QByteArray body = package.content();
    const QByteArray okFields = octets + lengthField(body.size());
    // Redirects are answered above without calling takeFault, so redirect hops never use up a
    // fault.
    switch (takeFault(package, request.method)) {
    case PackageConfig::Fault::None:
        break;
    case PackageConfig::Fault::Status404:
    case PackageConfig::Fault::Status500: {
        const bool missing = package.fault == PackageConfig::Fault::Status404;
        const QByteArray page =
            missing ? "<html><body>Not Found</body></html>" : "<html><body>error</body></html>";
        const QByteArray reply = httpReply(
            missing ? 404 : 500, missing ? "Not Found" : "Internal Server Error", "text/html", page);
        // HEAD keeps everything up to and including the blank line, dropping the error page.
        finish(head ? reply.left(reply.indexOf("\r\n\r\n") + 4) : reply);
        return;
    }
    case PackageConfig::Fault::ZeroLength:
        finish(header(200, "OK", octets + lengthField(0)));
        return;
    case PackageConfig::Fault::NoLength:
        finish(header(200, "OK", octets));
        return;
    case PackageConfig::Fault::Cut:
        // HEAD gets the normal header for this fault, but takeFault has already counted it.
        if (!head) {
            finish(header(200, "OK", okFields) + body.left(body.size() / 2));
            return;
        }
        break;
    case PackageConfig::Fault::WrongLength:
        if (!head) {
            // The declared length is ten bytes short of the body, which is still sent whole.
            finish(header(200, "OK", octets + lengthField(body.size() - 10)) + body);
            return;
        }
        break;
    case PackageConfig::Fault::Slow:
        if (!head) {
            socket->write(header(200, "OK", okFields) + body.left(body.size() / 2));
            socket->flush();
            QPointer<QTcpSocket> guarded(socket);
            // The timer runs in the socket's context and checks the guard, so a socket gone before
            // the timer fires is never written to; rest is the second half, captured by value.
            QTimer::singleShot(package.slowMs, socket, [guarded, rest = body.mid(body.size() / 2)] {
                if (!guarded)
                    return;
                guarded->write(rest);
                guarded->disconnectFromHost();
            });
            return;
        }
        break;
    }
    // HEAD gets the full Content-Length without a body.
    finish(header(200, "OK", okFields) + (head ? QByteArray() : body));
}

QByteArray packageControlReply(PackageConfig &package, const HttpRequest &request)
{
    const QMap<QByteArray, QByteArray> query = parseQuery(request.query);
    QJsonObject answer;
    // Listing does not clear the recorded requests.
    if (request.path == "/control/package-requests") {
        QJsonArray list;
        for (const QByteArray &raw : std::as_const(package.requests))
            list.append(QString::fromLatin1(raw.toBase64()));
        answer = QJsonObject{{"requests", list}};
    } else {
        // Each setting changes only when its key is present, so a bare /control/package just
        // reports the current body.
        if (query.contains("size"))
            package.size = qMax<qint64>(0, query.value("size").toLongLong());
        // Base64url, so that a script's line breaks and quotes pass the query untouched.
        if (query.contains("script"))
            package.script = QByteArray::fromBase64(query.value("script"), QByteArray::Base64UrlEncoding);
        if (query.contains("redirects"))
            package.redirects = query.value("redirects").toInt();
        if (query.contains("fault")) {
            static const QMap<QByteArray, PackageConfig::Fault> modes{
                {"none", PackageConfig::Fault::None},
                {"cut", PackageConfig::Fault::Cut},
                {"wrong-length", PackageConfig::Fault::WrongLength},
                {"zero-length", PackageConfig::Fault::ZeroLength},
                {"no-length", PackageConfig::Fault::NoLength},
                {"status404", PackageConfig::Fault::Status404},
                {"status500", PackageConfig::Fault::Status500},
                {"slow", PackageConfig::Fault::Slow}};
            // An unknown fault answers 400, but any size, script and redirects given in the same
            // query have already been applied.
            if (!modes.contains(query.value("fault")))
                return httpReply(400, "Bad Request", "application/json", R"({"error":"unknown fault"})");
            package.fault = modes.value(query.value("fault"));
            package.faultMethod = query.value("method").toUpper();
            package.faultTimes = query.contains("times") ? query.value("times").toInt() : -1;
            package.slowMs = query.value("ms").toInt();
        }
        const QByteArray body = package.content();
        answer = QJsonObject{
            {"ok", true},
            {"size", double(package.size)},
            {"sha256",
             QString::fromLatin1(QCryptographicHash::hash(body, QCryptographicHash::Sha256).toHex())}};
    }
    return httpReply(200, "OK", "application/json", QJsonDocument(answer).toJson(QJsonDocument::Compact));
}
