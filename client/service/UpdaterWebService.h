#pragma once

#include <QString>

#include <memory>

class SmsWebService;

namespace updater {

// The updater's reduced facade: the version question only, with the errors reaching the caller.
class TwebInterFace
{
public:
    TwebInterFace();
    ~TwebInterFace();
    QString CheckNewVersion(const QString &CurrVersion);
    void ApplyProxy(const QString &ProxyIP, const QString &ProxyPort, const QString &ProxyUser,
                    const QString &ProxyPwd);

private:
    std::unique_ptr<SmsWebService> m_service;
};

} // namespace updater
