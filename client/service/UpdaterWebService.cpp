/*
 * Wraps one SmsWebService for the updater. It asks for a newer version, letting errors reach the
 * caller, and hands a proxy to the service's client.
 */
#include "UpdaterWebService.h"

#include "SmsWebService.h"

namespace updater {

TwebInterFace::TwebInterFace() : m_service(std::make_unique<SmsWebService>()) {}

TwebInterFace::~TwebInterFace() = default;

QString TwebInterFace::CheckNewVersion(const QString &CurrVersion)
{
    return m_service->GetNewVersion(CurrVersion);
}

void TwebInterFace::ApplyProxy(const QString &ProxyIP, const QString &ProxyPort, const QString &ProxyUser,
                               const QString &ProxyPwd)
{
    bool ok = false;
    const int port = ProxyPort.trimmed().toInt(&ok);
    // A port that fails to parse or lies outside 1–65535, such as "70000", goes to the client as
    // 0.
    m_service->client().setProxy(ProxyIP, ok && port > 0 && port < 65536 ? quint16(port) : quint16(0),
                                 ProxyUser, ProxyPwd);
}

} // namespace updater
