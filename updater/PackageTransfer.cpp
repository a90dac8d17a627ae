/*
 * Fetches update packages over HTTP: a HEAD request measures a package and a GET streams it into a
 * file already open for writing. Each call builds its own network manager with the configured
 * proxy or none, sends a request made by packageRequest, and blocks in a local event loop until
 * the reply finishes. Download writes bytes as they arrive through a drain lambda and stops once
 * more than the expected size would arrive. Afterwards it checks, in order, overflow, write
 * failure, transport error, status and the announced Content-Length, then flushes. Error text goes
 * to the optional error string.
 */
#include "PackageTransfer.h"

#include <QEventLoop>
#include <QFileDevice>
#include <QNetworkAccessManager>
#include <QNetworkProxy>
#include <QNetworkReply>
#include <QNetworkRequest>

#include <memory>

namespace updater {

namespace {

bool isWebAddress(const QUrl &url)
{
    // Only http and https addresses with a host pass; a file:, ftp: or relative address fails
    // before any request is made.
    return url.isValid() && !url.host().isEmpty() &&
           (url.scheme() == QLatin1String("http") || url.scheme() == QLatin1String("https"));
}

QNetworkRequest packageRequest(const QUrl &url)
{
    QNetworkRequest request(url);
    // HTTP/2 is turned off so the request goes out as HTTP/1.1.
    request.setAttribute(QNetworkRequest::Http2AllowedAttribute, false);
    // This policy follows redirects except from https to http, at most MaxRedirects (5) hops; the
    // transfer timeout aborts a reply that moves no byte for StallTimeoutMs.
    request.setAttribute(QNetworkRequest::RedirectPolicyAttribute, QNetworkRequest::NoLessSafeRedirectPolicy);
    request.setMaximumRedirectsAllowed(PackageTransfer::MaxRedirects);
    request.setTransferTimeout(PackageTransfer::StallTimeoutMs);
    // A cached or transformed copy would not be the package the size query measured.
    request.setAttribute(QNetworkRequest::CacheLoadControlAttribute, QNetworkRequest::AlwaysNetwork);
    // "identity" asks for the body unencoded, so the bytes written can be compared with the
    // Content-Length that HEAD reported.
    request.setRawHeader("Accept-Encoding", "identity");
    return request;
}

std::unique_ptr<QNetworkAccessManager> manager(const HttpProxy &proxy)
{
    auto nam = std::make_unique<QNetworkAccessManager>();
    // An explicit NoProxy keeps system proxy settings from applying when none is configured.
    if (proxy.isSet())
        nam->setProxy(
            QNetworkProxy(QNetworkProxy::HttpProxy, proxy.host, proxy.port, proxy.user, proxy.password));
    else
        nam->setProxy(QNetworkProxy::NoProxy);
    return nam;
}

void waitFor(QNetworkReply *reply)
{
    // A reply that has already finished will not emit finished again, so the loop would otherwise
    // never quit.
    if (reply->isFinished())
        return;
    QEventLoop loop;
    QObject::connect(reply, &QNetworkReply::finished, &loop, &QEventLoop::quit);
    loop.exec();
}

int statusOf(const QNetworkReply *reply)
{
    // A reply without an HTTP status gives 0 here, so it never counts as 200.
    return reply->attribute(QNetworkRequest::HttpStatusCodeAttribute).toInt();
}

void setError(QString *error, const QString &text)
{
    if (error)
        *error = text;
}

} // namespace

PackageTransfer::PackageTransfer(HttpProxy proxy) : m_proxy(std::move(proxy)) {}

std::optional<qint64> PackageTransfer::ContentLength(const QUrl &url, QString *error)
{
    if (!isWebAddress(url)) {
        setError(error, QStringLiteral("不是可下载的地址：") + url.toString());
        return std::nullopt;
    }
    const auto nam = manager(m_proxy);
    // Declared after nam, the reply is destroyed before its manager.
    std::unique_ptr<QNetworkReply> reply(nam->head(packageRequest(url)));
    waitFor(reply.get());
    if (reply->error() != QNetworkReply::NoError) {
        setError(error, reply->errorString());
        return std::nullopt;
    }
    if (statusOf(reply.get()) != 200) {
        setError(error, QStringLiteral("服务器回答 %1").arg(statusOf(reply.get())));
        return std::nullopt;
    }
    bool ok = false;
    // A missing header reads as empty and fails toLongLong, leaving ok false; "  1048576 " after
    // trimming gives 1048576.
    const qint64 length = reply->rawHeader("Content-Length").trimmed().toLongLong(&ok);
    if (!ok || length < 0) {
        setError(error, QStringLiteral("服务器没有给出文件大小"));
        return std::nullopt;
    }
    return length;
}

PackageTransfer::Outcome PackageTransfer::Download(const QUrl &url, QFileDevice &file, qint64 expectedSize,
                                                   const std::function<void(qint64)> &progress,
                                                   QString *error)
{
    if (!isWebAddress(url)) {
        setError(error, QStringLiteral("不是可下载的地址：") + url.toString());
        return Outcome::Failed;
    }
    const auto nam = manager(m_proxy);
    std::unique_ptr<QNetworkReply> reply(nam->get(packageRequest(url)));
    qint64 written = 0;
    bool writeFailed = false;
    bool oversized = false;
    const auto drain = [&] {
        // Redirect answers carry no package bytes.
        if (statusOf(reply.get()) != 200 || writeFailed || oversized || !reply->bytesAvailable())
            return;
        const QByteArray bytes = reply->readAll();
        // Example: expectedSize 1000, written 900, a 200-byte chunk sets oversized; the chunk is
        // not written and the file keeps 900 bytes.
        if (written + bytes.size() > expectedSize) {
            oversized = true;
            // Aborting finishes the reply, which ends waitFor's loop.
            reply->abort();
            return;
        }
        if (file.write(bytes) != bytes.size()) {
            writeFailed = true;
            reply->abort();
            return;
        }
        written += bytes.size();
        // Reported per arrival, not through downloadProgress, which Qt holds back to a few per second.
        if (progress)
            progress(written);
    };
    QObject::connect(reply.get(), &QNetworkReply::readyRead, reply.get(), drain);
    waitFor(reply.get());
    // One more drain picks up bytes still buffered when finished arrived.
    drain();

    // Oversize and write failure are checked before reply->error() because the abort they caused
    // leaves a cancellation error that would hide the real reason.
    if (oversized) {
        setError(error, QStringLiteral("服务器发来的内容比文件大小多"));
        return Outcome::Oversized;
    }
    if (writeFailed) {
        setError(error, file.errorString());
        return Outcome::Failed;
    }
    if (reply->error() != QNetworkReply::NoError) {
        setError(error, reply->errorString());
        return Outcome::Failed;
    }
    if (statusOf(reply.get()) != 200) {
        setError(error, QStringLiteral("服务器回答 %1").arg(statusOf(reply.get())));
        return Outcome::Failed;
    }
    // A connection closed early can look like a finished answer; the announced length tells.
    bool announced = false;
    const qint64 length = reply->rawHeader("Content-Length").trimmed().toLongLong(&announced);
    // Without the header, announced stays false and whatever arrived is accepted. Example: length
    // 5000, written 3000 gives Failed.
    if (announced && written != length) {
        setError(error, QStringLiteral("连接中断，只收到 %1 / %2 字节").arg(written).arg(length));
        return Outcome::Failed;
    }
    // Buffered bytes reach the file only here, so an error such as a full disk can still appear at
    // this point.
    if (!file.flush()) {
        setError(error, file.errorString());
        return Outcome::Failed;
    }
    return Outcome::Complete;
}

} // namespace updater
