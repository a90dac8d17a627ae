#pragma once

#include "http_message.h"

#include <QByteArray>
#include <QList>
#include <QTcpSocket>

// Update packages under /update/: every name there is served with the same generated content, so that the
// version answer may name any file. HEAD reports the size, GET sends the bytes; faults spoil either.
struct PackageConfig
{
    qint64 size = 300 * 1024;
    enum class Fault
    {
        None,
        Cut,         // GET: the header promises the whole package, half of it comes, then the close
        WrongLength, // GET: Content-Length ten bytes short of the package, the whole package written anyway
        ZeroLength,  // HEAD: Content-Length 0
        NoLength,    // HEAD: no Content-Length at all
        Status404,   // 404 with an error page
        Status500,   // 500 with an error page
        Slow,        // GET: half the package, a pause of `ms`, then the rest
    } fault = Fault::None;
    QByteArray faultMethod; // "GET" or "HEAD"; empty for both
    int faultTimes = 0;     // how many requests the fault spoils; -1 for all
    int slowMs = 0;
    int redirects = 0;          // a request answers 302 to the next hop until this many were made
    QByteArray script;          // when set, the package is exactly these bytes (a program a test runs)
    QList<QByteArray> requests; // raw bytes of every package request, in order

    QByteArray content() const;
};

bool isPackagePath(const QByteArray &path);
bool isPackageControlPath(const QByteArray &path);

void answerPackage(QTcpSocket *socket, PackageConfig &package, const HttpRequest &request);
// /control/package?size=N&fault=M&method=GET|HEAD&times=N&ms=D&redirects=N answers the size and the
// SHA-256 of the content; /control/package-requests the raw requests (base64, in order).
QByteArray packageControlReply(PackageConfig &package, const HttpRequest &request);
