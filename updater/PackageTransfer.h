#pragma once

#include "HttpProxy.h"

#include <QString>
#include <QUrl>

#include <functional>
#include <optional>

class QFileDevice;

namespace updater {

// HTTP/1.1 requests for update packages, directly or through a proxy with basic authentication. Each call
// waits for its answer in a local event loop, so the window keeps painting and answering.
class PackageTransfer
{
public:
    static constexpr int MaxRedirects = 5;
    // A transfer that moves no byte for this long is given up.
    static constexpr int StallTimeoutMs = 60000;

    explicit PackageTransfer(HttpProxy proxy = {});

    // The Content-Length of a HEAD answered with 200; nothing when the request failed, the answer was
    // another status or had no usable length. `error` tells why.
    std::optional<qint64> ContentLength(const QUrl &url, QString *error = nullptr);

    enum class Outcome
    {
        Complete,  // status 200 and every byte the server sent is in the file
        Failed,    // transport error, another status, or the file refused a write
        Oversized, // the server sent more than `expectedSize`; the transfer was stopped there
    };
    // GET `url` into `file` (open for writing), reporting the bytes received so far.
    Outcome Download(const QUrl &url, QFileDevice &file, qint64 expectedSize,
                     const std::function<void(qint64)> &progress, QString *error = nullptr);

private:
    HttpProxy m_proxy;
};

} // namespace updater
