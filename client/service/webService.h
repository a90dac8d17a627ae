#pragma once

#include "ProxySettings.h"
#include "ServiceResult.h"

#include <QString>

#include <functional>
#include <memory>
#include <optional>

class SmsWebService;
class Tnelvohttp;

// The one door to the operator's servers. Every operation returns what became of it and never raises
// (except ApplyProxy) and never shows anything but the balance text in the status panel: the window that
// asked decides what the user sees.
class TwebInterFace
{
public:
    // Where the balance text goes (the main window's status panel).
    using StatusPanel = std::function<void(const QString &)>;

    // storedProxy: the proxy of config.ini when the run uses one; it is handed to the gateway at once.
    explicit TwebInterFace(StatusPanel statusPanel = {}, const QString &gatewayLibrary = QString(),
                           const std::optional<ProxySettings> &storedProxy = std::nullopt);
    ~TwebInterFace();
    TwebInterFace(const TwebInterFace &) = delete;
    TwebInterFace &operator=(const TwebInterFace &) = delete;

    // Offline, the requests that would change something at the operator are not made: they come back
    // Offline with OfflineMessage().
    void SetOnline(bool online) { m_online = online; }
    bool Online() const { return m_online; }

    // Accepted with the balance; Refused when the service answers for an unknown account.
    ServiceResult QueryBalance(const ServiceAccount &account);
    // Characters per message of the account's channel; none when the question failed.
    std::optional<int> QueryChannelLength(const ServiceAccount &account);
    ServiceResult ChargeByCard(const ServiceAccount &account, const QString &CardNo, const QString &CardPwd);
    ServiceResult ChangePassword(const ServiceAccount &account, const QString &NewPwd);
    ServiceResult SubmitSMS(const ServiceAccount &account, const QString &MobileNum, const QString &Content,
                            const QString &SchTime);
    // The gateway's reply; empty when the service cannot be asked.
    QString ReceiveSMS(const ServiceAccount &account);
    // Hands a proxy to the gateway object; raises nelvo::Error when the gateway library is unusable.
    void ApplyProxy(const QString &ProxyIP, const QString &ProxyPort, const QString &ProxyUser,
                    const QString &ProxyPwd);
    // The address of a newer package; empty when there is none or the question failed.
    QString CheckNewVersion(const QString &CurrVersion);

    void ApplyConfiguredProxy();
    bool ProxyApplied() const { return m_proxyApplied; }

    static int ParseCode(const QString &text);
    static void ResultText(int code, QString &text);
    static QString OfflineMessage();
    // The balance as the status bar and the balance command show it: 12.5, 100.
    static QString FormatBalance(double x);
    // A balance that could not be read shows as 未知.
    static QString FormatBalance(const std::optional<double> &x);

private:
    ServiceResult offline() const;
    void showBalance(const QString &text);

    bool m_proxyApplied = false;
    bool m_online = true;
    std::optional<ProxySettings> m_storedProxy;
    std::unique_ptr<SmsWebService> m_service;
    std::unique_ptr<Tnelvohttp> m_gateway;
    StatusPanel m_statusPanel;
};
