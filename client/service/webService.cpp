/*
 * Talks to the operator through the gateway library object (Tnelvohttp) and asks the web service
 * for updates, turning each reply into a ServiceResult. Each request method runs inside a
 * BusyScope and catches nelvo::Error from the gateway; ApplyProxy is the exception and lets that
 * error through. A reply that should be a code goes through answered(), which sorts it into
 * accepted, refused, not delivered or unknown, with ResultText supplying the words. Only
 * SubmitSMS, ReceiveSMS, ApplyProxy and CheckNewVersion look at the online flag. The stored proxy
 * is handed over once, at construction or by a later ApplyConfiguredProxy, and m_proxyApplied then
 * stops a repeat.
 */
#include "webService.h"

#include "BusyIndicator.h"
#include "NelvoError.h"
#include "NelvoHttp.h"
#include "SmsWebService.h"

#include <cmath>

namespace {

// The message for any reply that is neither a readable code nor a balance; code -999 gets the same
// text.
const QString unexpectedReply = QStringLiteral(" 服务器返回非约定信息");

// Trims before parsing, so " 0\r\n" reads as 0; on failure it returns false and *value holds
// toInt's 0.
bool toInteger(const QString &text, int *value)
{
    bool ok = false;
    *value = text.trimmed().toInt(&ok);
    return ok;
}

// The texts by which the gateway library reports that it could not complete an exchange.
bool isTransportFailure(const QString &reply)
{
    // Compared as whole trimmed texts: " -77 " matches, "-770" does not.
    static const QStringList failures{QStringLiteral("-77"), QStringLiteral("-88"), QStringLiteral("-99"),
                                      QStringLiteral("-11"), QStringLiteral("-999")};
    return failures.contains(reply.trimmed());
}

// The result of a reply that should be a code: 0 accepted, the gateway library's transport codes, or
// the service's refusal.
ServiceResult answered(const QString &reply)
{
    ServiceResult result;
    int code = 0;
    // Example: "abc" or "1.5" fails toInt and comes back Unknown, with no code.
    if (!toInteger(reply, &code)) {
        // A reply outside the agreement is not a wrong password, and the request may have gone through.
        result.outcome = ServiceResult::Outcome::Unknown;
        result.message = unexpectedReply;
        return result;
    }
    result.code = code;
    // Example: "-2" gives Refused with code -2 and 余额不足; -11 and -999 are Unknown because the
    // request may have arrived; any other non-zero value, positive ones included, is Refused.
    if (code == 0)
        result.outcome = ServiceResult::Outcome::Accepted;
    else if (code == -77 || code == -88 || code == -99)
        result.outcome = ServiceResult::Outcome::NotDelivered;
    else if (code == -11 || code == -999)
        result.outcome = ServiceResult::Outcome::Unknown;
    else
        result.outcome = ServiceResult::Outcome::Refused;
    // For a code ResultText does not list, such as 7 or -7, the message stays empty.
    TwebInterFace::ResultText(code, result.message);
    return result;
}

} // namespace

TwebInterFace::TwebInterFace(StatusPanel statusPanel, const QString &gatewayLibrary,
                             const std::optional<ProxySettings> &storedProxy)
    : m_storedProxy(storedProxy), m_service(std::make_unique<SmsWebService>()),
      m_gateway(std::make_unique<Tnelvohttp>(gatewayLibrary.isEmpty() ? Tnelvohttp::DefaultLibraryFile()
                                                                      : gatewayLibrary)),
      m_statusPanel(std::move(statusPanel))
{
    // m_online starts true, so the stored proxy really is handed over here; after a gateway error
    // m_proxyApplied stays false.
    try {
        ApplyConfiguredProxy();
    } catch (const nelvo::Error &) {
        // Without a usable gateway library every later operation reports its failure; the proxy stays
        // unapplied so that a later attempt can hand it over.
    }
}

TwebInterFace::~TwebInterFace() = default;

void TwebInterFace::ApplyConfiguredProxy()
{
    // Nothing to do without a stored proxy or once one was applied; while offline ApplyProxy
    // returns early, so a later call can still apply it.
    if (!m_storedProxy || m_proxyApplied)
        return;
    ApplyProxy(m_storedProxy->address, m_storedProxy->port, m_storedProxy->user, m_storedProxy->password);
}

QString TwebInterFace::OfflineMessage()
{
    return QStringLiteral(
        "你目前服务处于离线状态，无法和服务器进行信息交互。如果您需要和服务器进行信息交互，\r\n"
        "请先点击“系统”菜单，“连接服务器”功能菜单。");
}

ServiceResult TwebInterFace::offline() const
{
    // Offline results carry neither a code nor a balance.
    return {ServiceResult::Outcome::Offline, std::nullopt, OfflineMessage(), std::nullopt};
}

QString TwebInterFace::FormatBalance(double x)
{
    // 'g' with 15 significant digits drops trailing zeros: 12.50 prints as 12.5 and 100.0 as 100.
    return QString::number(x, 'g', 15);
}

QString TwebInterFace::FormatBalance(const std::optional<double> &x)
{
    return x ? FormatBalance(*x) : QStringLiteral("未知");
}

void TwebInterFace::showBalance(const QString &text)
{
    // The text reaches the panel only while online and only when a callback was given.
    if (m_online && m_statusPanel)
        m_statusPanel(text);
}

int TwebInterFace::ParseCode(const QString &text)
{
    int code = 0;
    // Unreadable text gives -1; ApplyProxy relies on this, so a port of "" or "80a" goes over as
    // -1.
    return toInteger(text, &code) ? code : -1;
}

void TwebInterFace::ResultText(int code, QString &text)
{
    // Sets text only for the listed codes; any other code, such as -7 or 1, leaves text as it came
    // in.
    switch (code) {
    case 0:
        text = QStringLiteral("发送成功");
        break;
    case -1:
        text = QStringLiteral("用户或者密码不正确");
        break;
    case -2:
        text = QStringLiteral("余额不足");
        break;
    case -3:
        text = QStringLiteral("用户状态异常");
        break;
    case -4:
        text = QStringLiteral("内容超长");
        break;
    case -5:
        text = QStringLiteral("号码路由为空");
        break;
    case -6:
        text = QStringLiteral("手机号码过多");
        break;
    case -8:
        text = QStringLiteral("扩展号超长");
        break;
    case -9:
        text = QStringLiteral("新密码长度不够（8位英文）");
        break;
    case -10:
        text = QStringLiteral("方法错 ");
        break;
    case -11:
        text = QStringLiteral("网络异常 ");
        break;
    case -13:
        text = QStringLiteral("定时时间错误或者小于当前系统时间");
        break;
    case -16:
        text = QStringLiteral("充值卡号或密码不正确");
        break;
    case -17:
        text = QStringLiteral(" 手机号码为空");
        break;
    case -18:
        text = QStringLiteral("号码不是数字或者逗号不是英文逗号");
        break;
    case -19:
        text = QStringLiteral("短信内容为空");
        break;
    case -100:
        text = QStringLiteral(" 其他错误");
        break;
    case -999:
        text = unexpectedReply;
        break;
    default:
        break;
    }
}

ServiceResult TwebInterFace::QueryBalance(const ServiceAccount &account)
{
    nelvo::BusyScope wait;
    QString reply;
    try {
        reply = m_gateway->balanceCheck(account.loginId, account.password);
    } catch (const nelvo::Error &error) {
        return {ServiceResult::Outcome::NotDelivered, std::nullopt, error.text(), std::nullopt};
    }
    // A failed exchange says nothing about the account: the balance shown stays as it was.
    if (isTransportFailure(reply))
        return answered(reply);
    bool ok = false;
    const double x = reply.trimmed().toDouble(&ok);
    // Text that does not parse, or that parses to infinity or NaN, comes back Unknown with no
    // code.
    if (!ok || !std::isfinite(x))
        return {ServiceResult::Outcome::Unknown, std::nullopt, unexpectedReply, std::nullopt};
    if (x < 0) {
        // The service answers a negative number for an account it does not know or does not accept.
        const QString text = QStringLiteral("您的帐号为空或者不正确。");
        showBalance(text);
        // The negative reply is truncated to int for the code: -1.0 gives -1, so refusedAccount()
        // holds for -1, -2 and -3.
        return {ServiceResult::Outcome::Refused, int(x), text, std::nullopt};
    }
    const QString text = QStringLiteral("您的帐户余额为:") + FormatBalance(x);
    showBalance(text);
    // Accepted carries code 0 and the balance; for 100.0 the panel shows 您的帐户余额为:100.
    return {ServiceResult::Outcome::Accepted, 0, text, x};
}

std::optional<int> TwebInterFace::QueryChannelLength(const ServiceAccount &account)
{
    nelvo::BusyScope wait;
    try {
        int length = 0;
        // A reply that does not parse and a gateway error both come back as none.
        if (toInteger(m_gateway->getchannellength(account.loginId, account.password), &length))
            return length;
    } catch (const nelvo::Error &) {
    }
    return std::nullopt;
}

ServiceResult TwebInterFace::ChargeByCard(const ServiceAccount &account, const QString &CardNo,
                                          const QString &CardPwd)
{
    nelvo::BusyScope wait;
    QString reply;
    try {
        reply = m_gateway->chargeAdd(account.loginId, account.password, CardNo, CardPwd);
    } catch (const nelvo::Error &error) {
        return {ServiceResult::Outcome::NotDelivered, std::nullopt, error.text(), std::nullopt};
    }
    // Charge and password requests are sent whether or not the run is online.
    return answered(reply);
}

ServiceResult TwebInterFace::ChangePassword(const ServiceAccount &account, const QString &NewPwd)
{
    nelvo::BusyScope wait;
    QString reply;
    try {
        reply = m_gateway->changePassword(account.loginId, account.password, NewPwd);
    } catch (const nelvo::Error &error) {
        return {ServiceResult::Outcome::NotDelivered, std::nullopt, error.text(), std::nullopt};
    }
    return answered(reply);
}

ServiceResult TwebInterFace::SubmitSMS(const ServiceAccount &account, const QString &MobileNum,
                                       const QString &Content, const QString &SchTime)
{
    // Offline, nothing is sent and the result is Offline with OfflineMessage().
    if (!m_online)
        return offline();
    nelvo::BusyScope wait;
    QString reply;
    try {
        reply = m_gateway->sendSMS(account.loginId, account.password, MobileNum, Content, QString(),
                                   QStringLiteral("1"), SchTime, QStringLiteral("1"), QString(),
                                   QStringLiteral("0"));
    } catch (const nelvo::Error &) {
        // A gateway error yields the default ServiceResult: NotDelivered, with no code and an
        // empty message.
        return {};
    }
    ServiceResult result = answered(reply);
    // Only success has ResultText's 发送成功 replaced with 成功; a refusal keeps its code's text.
    if (result.accepted())
        result.message = QStringLiteral("成功");
    return result;
}

QString TwebInterFace::ReceiveSMS(const ServiceAccount &account)
{
    // Offline and gateway failure both give an empty string, the same as an empty reply.
    if (!m_online)
        return QString();
    nelvo::BusyScope wait;
    try {
        return m_gateway->recvSMS(account.loginId, account.password);
    } catch (const nelvo::Error &) {
        return QString();
    }
}

void TwebInterFace::ApplyProxy(const QString &ProxyIP, const QString &ProxyPort, const QString &ProxyUser,
                               const QString &ProxyPwd)
{
    // Offline, the proxy is not handed over and m_proxyApplied stays false.
    if (!m_online)
        return;
    nelvo::BusyScope wait;
    // A gateway error propagates from here and skips the flag below, so the proxy counts as not
    // applied.
    m_gateway->setProxy(ProxyIP, ParseCode(ProxyPort), ProxyUser, ProxyPwd);
    m_proxyApplied = true;
}

QString TwebInterFace::CheckNewVersion(const QString &CurrVersion)
{
    if (!m_online)
        return QString();
    nelvo::BusyScope wait;
    try {
        // An error from the version service becomes an empty string, the same as "no newer
        // package".
        return m_service->GetNewVersion(CurrVersion);
    } catch (const nelvo::Error &) {
        return QString();
    }
}
