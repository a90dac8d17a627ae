/*
 * Answers the /control/ endpoints through which a test reshapes the shared ServiceState while the
 * service runs: account fields, planned faults, incoming messages and recharge cards, plus reads
 * of the journal and of the recorded raw requests. controlReply takes the endpoint name after the
 * prefix, parses the query once and hands it to a helper that changes the state. Every answer is a
 * compact JSON body wrapped by httpReply. Most endpoints echo the resulting state, so a caller
 * sees the effect of its change in the same reply.
 */
#include "control_endpoints.h"

#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>

namespace {

using Query = QMap<QByteArray, QByteArray>;

QString text(const Query &query, const QByteArray &key)
{
    // Values stay as raw query bytes until here; decoding the percent escapes and reading the
    // result as UTF-8 lets non-ASCII message text pass through the control URL.
    return QString::fromUtf8(percentDecode(query.value(key)));
}

QJsonObject accountJson(const Account &account)
{
    // Incoming messages are reported as a count rather than listed, so the reply stays small
    // however many are queued.
    return {{"regcode", QString::fromLatin1(account.regcode)},
            {"password", QString::fromLatin1(account.password)},
            {"balance", QString::fromLatin1(account.balanceText())},
            {"channelLength", account.channelLength},
            {"incoming", int(account.incoming.size())}};
}

QJsonObject setAccount(Account &account, const Query &query)
{
    // Each field changes only when its key is present, so /control/account with no query just
    // reads the account back.
    if (query.contains("regcode"))
        account.regcode = percentDecode(query.value("regcode"));
    if (query.contains("password"))
        account.password = percentDecode(query.value("password"));
    if (query.contains("balance"))
        account.balanceCents = qRound64(query.value("balance").toDouble() * 100);
    if (query.contains("price"))
        account.priceCents = qRound64(query.value("price").toDouble() * 100);
    if (query.contains("channelLength"))
        account.channelLength = query.value("channelLength").toInt();
    return accountJson(account);
}

QJsonObject setFault(FaultPlan &faults, const Query &query, bool &ok)
{
    Fault fault;
    // An absent or unknown mode fails here with ok set to false, and nothing is planned.
    ok = Fault::parse(query.value("mode"), fault.mode);
    if (!ok)
        return {{"error", QStringLiteral("unknown mode; one of: ") + Fault::names().join(u' ')}};
    // An absent ms reads as 0; code keeps the struct's default unless the query gives one.
    fault.ms = query.value("ms").toInt();
    if (query.contains("code"))
        fault.code = query.value("code");
    // nth takes precedence over times: with nth=3, only the third gateway request from now gets
    // the fault and times is ignored. Without either key, the fault covers the next request once.
    if (query.contains("nth"))
        faults.failNth(fault, query.value("nth").toInt());
    else
        faults.queue(fault, query.contains("times") ? query.value("times").toInt() : 1);
    return {{"ok", true}};
}

QJsonArray base64List(const QList<QByteArray> &list)
{
    QJsonArray array;
    // Base64 keeps raw request bytes, which need not be valid text, intact inside JSON strings.
    for (const QByteArray &bytes : list)
        array.append(QString::fromLatin1(bytes.toBase64()));
    return array;
}

QByteArray json(int status, const QJsonObject &object)
{
    // Only 200, 404 and 400 are produced in this file; any other status would be labelled Bad
    // Request.
    const QByteArray reason = status == 200 ? "OK" : status == 404 ? "Not Found" : "Bad Request";
    return httpReply(status, reason, "application/json",
                     QJsonDocument(object).toJson(QJsonDocument::Compact));
}

} // namespace

bool isControlPath(const QByteArray &path)
{
    return path.startsWith("/control/");
}

QByteArray controlReply(ServiceState &state, const HttpRequest &request)
{
    // Skips the nine bytes of "/control/", leaving for example "fault" for "/control/fault".
    const QByteArray name = request.path.mid(9);
    const Query query = parseQuery(request.query);

    // Package control paths also start with /control/, but the server routes them elsewhere before
    // this function is reached.
    if (name == "account")
        return json(200, setAccount(state.account, query));
    if (name == "fault") {
        bool ok = false;
        const QJsonObject answer = setFault(state.faults, query, ok);
        return json(ok ? 200 : 400, answer);
    }
    if (name == "clear-faults") {
        state.faults.clear();
        return json(200, {{"ok", true}});
    }
    if (name == "incoming") {
        state.account.incoming.append(
            {text(query, "from"), text(query, "to"), text(query, "time"), text(query, "text")});
        return json(200, accountJson(state.account));
    }
    // Both names share one helper, which adds a raw reply or sets the batch size and then reports
    // the counts.
    if (name == "incoming-raw" || name == "incoming-batch")
        return json(200, incomingControl(state.account, state.incomingPlan, name, query));
    if (name == "card") {
        // amount is given in currency units and stored in cents, like the balance; pwd is the
        // password that chargeadd later compares.
        state.account.cards.insert(
            percentDecode(query.value("code")),
            {percentDecode(query.value("pwd")), qRound64(query.value("amount").toDouble() * 100)});
        return json(200, {{"ok", true}});
    }
    if (name == "journal") {
        QJsonArray entries;
        for (const QJsonObject &entry : state.journal.entries())
            entries.append(entry);
        return json(200, {{"journal", entries}});
    }
    if (name == "requests") {
        const QJsonObject answer{{"gateway", base64List(state.gatewayRequests)},
                                 {"tunnel", base64List(state.tunnelRequests)}};
        // The answer is built before the lists are cleared, so a clearing call still returns
        // everything recorded up to now.
        if (query.contains("clear")) {
            state.gatewayRequests.clear();
            state.tunnelRequests.clear();
        }
        return json(200, answer);
    }
    return json(404, {{"error", QStringLiteral("unknown control endpoint")}});
}
