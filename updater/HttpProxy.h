#pragma once

#include <QString>

namespace updater {

// The proxy of the package downloads; no proxy when the host is empty.
struct HttpProxy
{
    QString host;
    quint16 port = 0;
    QString user;
    QString password;

    bool isSet() const { return !host.isEmpty(); }

    // From the settings texts, trimmed. A port that is not a number from 1 to 65535 gives no proxy and
    // sets `portRejected`, so the caller can say why.
    static HttpProxy FromSettings(const QString &ip, const QString &port, const QString &user,
                                  const QString &password, bool *portRejected = nullptr);
};

} // namespace updater
