#include "HttpProxy.h"

namespace updater {

HttpProxy HttpProxy::FromSettings(const QString &ip, const QString &port, const QString &user,
                                  const QString &password, bool *portRejected)
{
    if (portRejected)
        *portRejected = false;
    HttpProxy proxy;
    if (ip.trimmed().isEmpty())
        return proxy;
    bool ok = false;
    const int number = port.trimmed().toInt(&ok);
    if (!ok || number < 1 || number > 65535) {
        if (portRejected)
            *portRejected = true;
        return proxy;
    }
    proxy.host = ip.trimmed();
    proxy.port = quint16(number);
    proxy.user = user.trimmed();
    proxy.password = password.trimmed();
    return proxy;
}

} // namespace updater
