#include "PersonalisedSend.h"

#include "BatchSender.h"
#include "DataModule.h"
#include "DbTransaction.h"
#include "MessageComposer.h"
#include "MessageRows.h"
#include "MessageTemplate.h"
#include "MessageText.h"
#include "NelvoError.h"
#include "OptOutList.h"
#include "RecipientListModel.h"
#include "SendLock.h"

#include <QSqlQuery>

namespace {

// A birthday as the store hands it back: a date-time on a server, "yyyy-MM-dd ..." text in SQLite.
QDate StoredDate(const QVariant &value)
{
    const QDate date = value.toDate();
    if (date.isValid())
        return date;
    return QDate::fromString(value.toString().left(10), Qt::ISODate);
}

} // namespace

bool UsesContactPlaceholders(const QString &text)
{
    const QStringList contact = ContactPlaceholders();
    for (const QString &name : UsedPlaceholders(text))
        if (contact.contains(name))
            return true;
    return false;
}

ContactValues LoadContactValues(TdmData &data)
{
    QSqlQuery query = data.Query(
        QStringLiteral("select mobile, name, sex, company, fposition, birthday from customer order by 编号"));
    ContactValues contacts;
    while (query.next()) {
        const QString number = OptOutList::Normalise(query.value(0).toString());
        if (number.isEmpty() || contacts.contains(number))
            continue;
        contacts.insert(number, ContactPlaceholderValues(query.value(1).toString(), query.value(2).toString(),
                                                         query.value(3).toString(), query.value(4).toString(),
                                                         StoredDate(query.value(5))));
    }
    return contacts;
}

QList<PersonalisedText> PersonaliseTexts(const QString &text, const QStringList &numbers,
                                         const ContactValues &contacts,
                                         const QHash<QString, QString> &fallbacks)
{
    // Every address-book placeholder is filled, with its fallback when the number has no contact.
    QHash<QString, QString> none;
    for (const QString &name : ContactPlaceholders())
        none.insert(name, QString());
    QList<PersonalisedText> texts;
    texts.reserve(numbers.size());
    for (const QString &number : numbers) {
        const auto contact = contacts.constFind(OptOutList::Normalise(number));
        PersonalisedText out;
        out.number = number;
        out.text =
            FillTemplate(text, contact == contacts.constEnd() ? none : *contact, fallbacks, &out.fellBack);
        texts.append(std::move(out));
    }
    return texts;
}

qsizetype FallbackCount(const QList<PersonalisedText> &texts)
{
    return std::count_if(texts.begin(), texts.end(), [](const PersonalisedText &t) { return t.fellBack; });
}

QStringList PersonalisedPreview(const QList<PersonalisedText> &texts, int count)
{
    QStringList shown;
    for (qsizetype i = 0; i < texts.size() && i < count; ++i)
        shown.append(texts.at(i).number + QStringLiteral("：") + texts.at(i).text);
    return shown;
}

QString PersonalisedPreviewSummary(qsizetype shown, qsizetype total)
{
    return QStringLiteral("每个号码收到自己的短信，显示前 %1 条（共 %2 条）").arg(shown).arg(total);
}

QString FallbackText(qsizetype count)
{
    if (count <= 0)
        return {};
    return QStringLiteral("其中 %1 个号码不在通讯录中或缺少资料，使用了替代词").arg(count);
}

PersonalisedSendResult SendPersonalised(TwebInterFace &facade, TdmData &data, MessageComposer &composer,
                                        RecipientListModel &list, RowSendOptions options,
                                        const QHash<QString, QString> &fallbacks)
{
    PersonalisedSendResult result;
    if (list.Count() == 0) {
        result.refusal = {false, QStringLiteral("请输入手机号码！")};
        return result;
    }
    if (!HasVisibleText(composer.Content())) {
        result.refusal = {false, QStringLiteral("请输入短信内容！")};
        return result;
    }
    const QString text = composer.ContentWithSign();
    if (ContainsNul(text)) {
        result.refusal = {false, QStringLiteral("短信内容中含有空字符（NUL），无法发送！请删除后再发送。")};
        return result;
    }
    // Held from the question to the last row, so that nobody confirms a send that cannot start.
    SendLock lock(data, options.account.loginId);
    if (const SendNotice refusal = TakeSendLock(lock, options.waitForOtherSend); !refusal.isEmpty()) {
        result.refusal = refusal;
        return result;
    }
    NumberStore going = list.Numbers();
    const qsizetype duplicates = going.removeDuplicates();
    QList<PersonalisedText> texts;
    OptOutExclusion optedOut;
    try {
        optedOut = ExcludeOptedOut(data, options.account.loginId, going);
        if (going.isEmpty()) {
            result.refusal = {false, QStringLiteral("所有号码都在退订名单中，没有可发送的号码！")};
            return result;
        }
        QStringList numbers;
        numbers.reserve(going.size());
        for (qsizetype i = 0; i < going.size(); ++i)
            numbers.append(going.at(i));
        texts = PersonaliseTexts(text, numbers, LoadContactValues(data), fallbacks);
    } catch (const nelvo::Error &error) {
        result.refusal = {true, error.text() + QStringLiteral("\r\n短信没有发送。")};
        return result;
    }
    // Each recipient's text goes out as one message: one too long for its carrier is named before the
    // question, not cut at the gateway.
    QStringList tooLong;
    for (const PersonalisedText &one : std::as_const(texts))
        if (one.text.size() > composer.CarrierLimit(one.number))
            tooLong.append(one.number);
    if (!tooLong.isEmpty()) {
        const QStringList named = tooLong.mid(0, 5);
        result.refusal = {false, QStringLiteral("个性化短信每个号码只发一条，%1 个号码的短信超长：%2%3\r\n"
                                                "请缩短内容或替代词后再发送。")
                                     .arg(tooLong.size())
                                     .arg(named.join(QStringLiteral("、")))
                                     .arg(tooLong.size() > named.size() ? QStringLiteral("等") : QString())};
        return result;
    }
    QString question = SendConfirmationQuestion(texts.size(), duplicates, optedOut.count());
    if (const QString fellBack = FallbackText(FallbackCount(texts)); !fellBack.isEmpty())
        question += QStringLiteral("\r\n") + fellBack;
    if (!options.confirm || !options.confirm(question)) {
        result.cancelled = true;
        return result;
    }
    QList<qint64> ids;
    ids.reserve(texts.size());
    try {
        DbTransaction transaction(data);
        PendingRowWriter writer(data, options.account.loginId);
        for (const PersonalisedText &one : std::as_const(texts))
            ids.append(writer.Append(one.number, one.text));
        transaction.commit();
    } catch (const nelvo::Error &error) {
        result.refusal = {true, QStringLiteral("待发送的短信无法保存，短信没有发送。") + error.text()};
        return result;
    }
    // The rows hold every recipient now: what the row send leaves is shown in 发Excel短信.
    list.Clear();
    options.confirm = {};
    options.lockHeldByCaller = true;
    result.report = RowSender(facade, data).SendRows(ids, options);
    result.report.optedOut = int(optedOut.count());
    result.report.optOutFile = optedOut.file;
    result.sent = true;
    return result;
}

RowSendNotice PersonalisedSendNotice(const RowSendReport &report)
{
    RowSendReport shown = report;
    shown.optedOut = 0;
    const bool rowsRemain = report.failed > 0;
    RowSendNotice notice = FinalRowSendNotice(shown, rowsRemain);
    if (report.result != RowSendReport::Result::Completed || rowsRemain)
        notice.text += QStringLiteral("\r\n未发送的短信在“发Excel短信”中，可以在那里重新发送。");
    if (report.optedOut > 0)
        notice.text +=
            QStringLiteral("\r\n") + OptOutExclusionText(report.optedOut) +
            (report.optOutFile.isEmpty() ? QString() : QStringLiteral("，号码保存在：") + report.optOutFile);
    return notice;
}
