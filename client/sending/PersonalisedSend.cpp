/*
 * Sends one text with address-book placeholders so that each number receives its own filled
 * message. LoadContactValues reads the recipients' contacts, keyed by normalised number.
 * ContactFiller fills the content for each number, and GroupPersonalised gathers the numbers whose
 * filled texts are equal. PersonalisedSendRun then runs, in order: prepare (checks, opt-out
 * removal, grouping, planning, confirmation), begin (send-list files and journal), the sending of
 * every part through SendRun, and the recording. SendPersonalised holds the account's send lock
 * around the whole run.
 */
#include "PersonalisedSend.h"

#include "BatchSender.h"
#include "CommonHelpers.h"
#include "DataModule.h"
#include "MessageComposer.h"
#include "MessageTemplate.h"
#include "MessageText.h"
#include "NelvoError.h"
#include "OptOutList.h"
#include "RecipientListModel.h"
#include "SendJournal.h"
#include "SendListFiles.h"
#include "SendLock.h"
#include "SendRun.h"

#include <QScopeGuard>
#include <QSet>
#include <QSqlError>
#include <QSqlQuery>

#include <algorithm>

namespace {

// A birthday as the store hands it back: a date-time on a server, "yyyy-MM-dd ..." text in SQLite.
QDate StoredDate(const QVariant &value)
{
    // A value that already converts to a date is used as it is. Otherwise its first ten characters
    // are read as ISO text, so "1990-05-17 08:00:00" gives 17 May 1990, and unreadable text gives
    // an invalid date.
    const QDate date = value.toDate();
    if (date.isValid())
        return date;
    return QDate::fromString(value.toString().left(10), Qt::ISODate);
}

// Fills a content for one number after another with one set of values, refilled per number: a hash a
// number would cost more than the filling itself.
class ContactFiller
{
public:
    // The contacts and fallbacks are held by reference and must outlive the filler. m_values gets
    // each placeholder key once here, so fill only overwrites values and never grows the hash.
    ContactFiller(const ContactValues &contacts, const QHash<QString, QString> &fallbacks)
        : m_contacts(contacts), m_fallbacks(fallbacks), m_names(ContactPlaceholders())
    {
        // Every address-book placeholder is filled, with its fallback when the number has no contact.
        for (const QString &name : std::as_const(m_names))
            m_values.insert(name, QString());
    }

    QString fill(const QString &content, const QString &number, bool *fellBack)
    {
        const auto contact = m_contacts.constFind(OptOutList::Normalise(number));
        // The lookup uses the normalised number, the same form LoadContactValues keys by. value(i)
        // is read in ContactPlaceholders order, so stored fields must follow that order, as
        // PlaceholderFieldsOf builds them. A number without a contact gets empty values.
        for (qsizetype i = 0; i < m_names.size(); ++i)
            m_values[m_names.at(i)] = contact == m_contacts.constEnd() ? QString() : contact->value(i);
        return FillTemplate(content, m_values, m_fallbacks, fellBack);
    }

private:
    const ContactValues &m_contacts;
    const QHash<QString, QString> &m_fallbacks;
    const QStringList m_names;
    QHash<QString, QString> m_values;
};

// The composer's rules applied to one filled content, with the limit of the carriers among `numbers`.
MessageComposer composerFor(const MessageComposer &composer, const QString &content,
                            const NumberStore &numbers)
{
    // Working on a copy leaves the caller's composer with its own content and limits.
    MessageComposer one = composer;
    one.setContent(content);
    one.ReCalc(numbers.carrierClasses());
    return one;
}

} // namespace

bool UsesContactPlaceholders(const QString &text)
{
    const QStringList contact = ContactPlaceholders();
    // Only placeholders the text actually uses count, and the first address-book one decides.
    for (const QString &name : UsedPlaceholders(text))
        if (contact.contains(name))
            return true;
    return false;
}

PlaceholderFields PlaceholderFieldsOf(const QHash<QString, QString> &values)
{
    QStringList fields;
    // One field per address-book placeholder, in ContactPlaceholders order; a name missing from
    // values gives an empty field.
    for (const QString &name : ContactPlaceholders())
        fields.append(values.value(name));
    return fields;
}

ContactValues LoadContactValues(TdmData &data, const NumberStore *recipients)
{
    // Only the recipients' contacts are worth their values: a preview of five numbers, or a send to a
    // few, must not build them for a whole address book.
    QSet<QString> wanted;
    // A null recipients pointer loads every contact in the table.
    if (recipients) {
        wanted.reserve(recipients->size());
        for (qsizetype i = 0; i < recipients->size(); ++i)
            wanted.insert(OptOutList::Normalise(recipients->at(i)));
    }
    // A failure to open the database or run the query raises nelvo::Error with the database's
    // message.
    if (!data.Open())
        throw nelvo::Error(data.OpenError());
    QSqlQuery query(data.conData());
    query.setForwardOnly(true);
    if (!query.exec(QStringLiteral(
            "select mobile, name, sex, company, fposition, birthday from customer order by 编号")))
        throw nelvo::Error(query.lastError().text());
    ContactValues contacts;
    while (query.next()) {
        const QString number = OptOutList::Normalise(query.value(0).toString());
        // Rows come ordered by 编号, so when one number appears on several contacts, the first in
        // that order wins. Empty numbers and numbers outside the wanted set are skipped.
        if (number.isEmpty() || contacts.contains(number) || (recipients && !wanted.contains(number)))
            continue;
        contacts.insert(number, ContactPlaceholderFields(query.value(1).toString(), query.value(2).toString(),
                                                         query.value(3).toString(), query.value(4).toString(),
                                                         StoredDate(query.value(5))));
    }
    return contacts;
}

QList<PersonalisedText> PersonaliseTexts(const MessageComposer &composer, const QStringList &numbers,
                                         const ContactValues &contacts,
                                         const QHash<QString, QString> &fallbacks)
{
    QList<PersonalisedText> texts;
    texts.reserve(numbers.size());
    // One composer copy is reused for every number. Its content is refilled each time from the
    // original composer's content, never from the previous filled text, and the text kept includes
    // the signature.
    MessageComposer one = composer;
    ContactFiller filler(contacts, fallbacks);
    for (const QString &number : numbers) {
        PersonalisedText out;
        out.number = number;
        one.setContent(filler.fill(composer.Content(), number, &out.fellBack));
        out.text = one.ContentWithSign();
        texts.append(std::move(out));
    }
    return texts;
}

PersonalisedGroups GroupPersonalised(const QString &content, const NumberStore &numbers,
                                     const ContactValues &contacts, const QHash<QString, QString> &fallbacks)
{
    TextGrouper grouper;
    ContactFiller filler(contacts, fallbacks);
    for (qsizetype i = 0; i < numbers.size(); ++i) {
        const QString number = numbers.at(i);
        bool fellBack = false;
        grouper.add(number, filler.fill(content, number, &fellBack));
        // Each number adds 1 when its fill used a fallback, so the total counts numbers, not
        // placeholders.
        grouper.fellBack += fellBack;
    }
    PersonalisedGroups grouped;
    grouped.fellBack = grouper.fellBack;
    grouped.groups = grouper.take();
    return grouped;
}

QStringList PersonalisedPreview(const QList<PersonalisedText> &texts, int count)
{
    QStringList shown;
    // A count of zero or less shows nothing.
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
    // Zero or fewer numbers give an empty text, which prepare takes as no line to add.
    if (count <= 0)
        return {};
    return QStringLiteral("其中 %1 个号码不在通讯录中或缺少资料，使用了替代词").arg(count);
}

QString PersonalisedRequestsText(qsizetype texts, qsizetype requests)
{
    return QStringLiteral("共 %1 种内容，需发送请求 %2 次，%3")
        .arg(texts)
        .arg(requests)
        .arg(DurationText(requests, kGatewayPaceMs));
}

// One press of the send button with a personalised text, from the checks to the final message.
class PersonalisedSendRun
{
public:
    PersonalisedSendRun(TwebInterFace &facade, TdmData &data, MessageComposer &composer,
                        RecipientListModel &list, const SendOptions &options,
                        const QHash<QString, QString> &fallbacks)
        : m_facade(facade), m_data(data), m_composer(composer), m_list(list), m_options(options),
          m_fallbacks(fallbacks)
    {
    }

    SendReport execute();

private:
    // The checks, the texts and the confirmation: false when the send does not go ahead.
    bool prepare();
    // The texts of each group as they go out (one, or the parts of a split); false with the refusal
    // when a text is too long in single mode, or the signature leaves it no room.
    bool plan(const QList<TextGroup> &groups);
    bool begin();
    // Returns false so that prepare and plan can end with return refuse(...). The report's result
    // is left as it stands.
    bool refuse(SendReport::Reason reason, bool warning, const QString &text)
    {
        m_report.reason = reason;
        m_report.notice = {warning, text};
        return false;
    }
    void tell(SendProgress::Stage stage, const QString &label)
    {
        m_progress.stage = stage;
        m_progress.label = label;
        if (m_options.progress)
            m_options.progress(m_progress);
    }
    // Used once work has begun. It marks the run Stopped, always with a warning notice, and tells
    // the progress callback the run has finished.
    void stopped(SendReport::Reason reason, const QString &text)
    {
        tell(SendProgress::Stage::Finished, QString());
        m_report.result = SendReport::Result::Stopped;
        m_report.reason = reason;
        m_report.notice = {true, text};
    }

    TwebInterFace &m_facade;
    TdmData &m_data;
    MessageComposer &m_composer;
    RecipientListModel &m_list;
    const SendOptions &m_options;
    const QHash<QString, QString> &m_fallbacks;
    SendReport m_report;
    SendProgress m_progress;
    // Numbers per request. It stays 100 until prepare sets it from the options and the longest
    // number.
    int m_batchSize = 100;
    // The numbers removed as opted out, kept until begin writes their file.
    NumberStore m_optedOut;
    // Per distinct text: its numbers; per part of the send: the text as sent and its group.
    QList<TextGroup> m_groups;
    QStringList m_partTexts;
    QList<int> m_partGroups;
    // Created by begin; execute hands it to SendRun and FinishJournal.
    std::unique_ptr<SendJournal> m_journal;
};

bool PersonalisedSendRun::prepare()
{
    using Reason = SendReport::Reason;
    // The cheap checks (no numbers, nothing visible in the text, NUL characters) run before any
    // database read.
    if (m_list.Count() == 0)
        return refuse(Reason::NoNumbers, false, QStringLiteral("请输入手机号码！"));
    if (!HasVisibleText(m_composer.Content()))
        return refuse(Reason::NoText, false, QStringLiteral("请输入短信内容！"));
    if (ContainsNul(m_composer.ContentWithSign()))
        return refuse(Reason::NulInText, false,
                      QStringLiteral("短信内容中含有空字符（NUL），无法发送！请删除后再发送。"));
    NumberStore going = m_list.Numbers();
    // Duplicates go before the opt-out pass, so each opted-out number is counted once.
    m_report.duplicates = going.removeDuplicates();
    PersonalisedGroups grouped;
    try {
        m_optedOut = TakeOptedOut(going, OptOutList(m_data, m_options.account.loginId).Numbers());
        m_report.optedOut = m_optedOut.size();
        // When every number opted out, their file is still written before the refusal, so the
        // report can name it.
        if (going.isEmpty()) {
            m_report.optOutFiles.append(WriteSendListFile(m_optedOut, QStringLiteral("optout")));
            return refuse(Reason::AllOptedOut, false,
                          QStringLiteral("所有号码都在退订名单中，没有可发送的号码！"));
        }
        grouped =
            GroupPersonalised(m_composer.Content(), going, LoadContactValues(m_data, &going), m_fallbacks);
    } catch (const nelvo::Error &error) {
        // A failure to read the list, write that file or load the contacts refuses the send as
        // ListNotSaved with a warning. Nothing has gone out at that point.
        return refuse(Reason::ListNotSaved, true, error.text() + QStringLiteral("\r\n短信没有发送。"));
    }
    m_report.recipients = going.size();
    // Set before plan and before the request count below, both of which depend on it.
    m_batchSize = EffectiveBatchSize(m_options.eashSendCount, going.longestLocalLength());
    if (!plan(grouped.groups))
        return false;

    qsizetype requests = 0;
    // Each part goes to its group's whole number list, so the requests are a ceiling per part. A
    // group of 250 split into two parts, with batches of 100, costs 3 + 3 = 6 requests.
    for (const int group : std::as_const(m_partGroups))
        requests += (m_groups.at(group).numbers.size() + m_batchSize - 1) / m_batchSize;
    QString question = SendConfirmationQuestion(going.size(), m_report.duplicates, m_report.optedOut);
    if (const QString fellBack = FallbackText(grouped.fellBack); !fellBack.isEmpty())
        question += QStringLiteral("\r\n") + fellBack;
    question += QStringLiteral("\r\n") + PersonalisedRequestsText(m_groups.size(), requests);
    // A missing confirm callback counts as a refusal.
    if (!m_options.confirm || !m_options.confirm(question)) {
        m_report.result = SendReport::Result::Cancelled;
        m_report.reason = Reason::NotConfirmed;
        return false;
    }
    return true;
}

bool PersonalisedSendRun::plan(const QList<TextGroup> &groups)
{
    using Reason = SendReport::Reason;
    const QString noRoom = QStringLiteral("签名已占满一条短信的长度，短信内容无处可放，请缩短签名后再发送！");
    // The signature is checked before any group is planned, because no content could fit anyway.
    if (m_composer.SignatureLeavesNoRoom())
        return refuse(Reason::NoRoom, true, noRoom);
    m_groups = groups;
    QStringList tooLong;
    qsizetype tooLongCount = 0;
    // m_partTexts and m_partGroups grow in step: entry k is a text as sent and the index of the
    // group whose numbers receive it.
    for (int g = 0; g < m_groups.size(); ++g) {
        const NumberStore &numbers = m_groups.at(g).numbers;
        MessageComposer one = composerFor(m_composer, m_groups.at(g).text, numbers);
        if (m_composer.MultiMode()) {
            const QStringList parts = one.SplitContent();
            // An empty split means the signature leaves no room for this filled content.
            if (parts.isEmpty())
                return refuse(Reason::NoRoom, true, noRoom);
            for (const QString &part : parts) {
                m_partTexts.append(part);
                m_partGroups.append(g);
            }
            continue;
        }
        // One message per number: a text too long for a number's carrier is named before the question,
        // not cut at the gateway.
        const int length = MessageLength(TrimBlanksAndControls(one.ContentWithSign()));
        for (qsizetype i = 0; i < numbers.size(); ++i) {
            // Each number is measured against the smaller of the channel length and its carrier's
            // limit. A length of 68 against limits of 70 and 67 is checked against 67 and counts
            // as too long.
            const int limit = std::min(m_composer.ChannelLength(),
                                       m_composer.CarrierLimitOfClass(numbers.carrierClassAt(i)));
            if (length > limit) {
                ++tooLongCount;
                if (tooLong.size() < 5)
                    tooLong.append(numbers.at(i));
            }
        }
        m_partTexts.append(one.ContentWithSign());
        m_partGroups.append(g);
    }
    // Up to five numbers are named, and "等" follows when more were too long: 7 such numbers list 5
    // and add it.
    if (tooLongCount > 0)
        return refuse(Reason::TooLong, false,
                      QStringLiteral("短信内容超长！%1 个号码的个性化短信超过一条短信的长度：%2%3\r\n"
                                     "请缩短内容或替代词，或选择“不限制内容长度”后再发送。")
                          .arg(tooLongCount)
                          .arg(tooLong.join(QStringLiteral("、")))
                          .arg(tooLongCount > tooLong.size() ? QStringLiteral("等") : QString()));
    return true;
}

bool PersonalisedSendRun::begin()
{
    QString failure;
    try {
        // prepare wrote the opt-out file only when nobody was left; here it is written for a send
        // that goes ahead.
        if (!m_optedOut.isEmpty())
            m_report.optOutFiles.append(WriteSendListFile(m_optedOut, QStringLiteral("optout")));
        // Each text's numbers together, in the order of the texts: the journal names each part's slice.
        NumberStore all;
        all.reserve(m_report.recipients);
        QList<qsizetype> firsts;
        for (const TextGroup &group : std::as_const(m_groups)) {
            // firsts[g] is the offset of group g in all. Groups of 3 and 2 numbers give offsets 0
            // and 3, and if group 0 splits into two parts the slices become {0,3}, {0,3}, {3,2}.
            firsts.append(all.size());
            NumberStore copy = group.numbers;
            all.concat(std::move(copy));
        }
        m_report.beforeSendFile = WriteSendListFile(all, QStringLiteral("beforesend"));
        SendJournal::Header header{m_options.account.loginId,
                                   m_options.scheduleTime,
                                   m_partTexts,
                                   m_batchSize,
                                   m_report.beforeSendFile,
                                   all.size(),
                                   SendListDigest(m_report.beforeSendFile),
                                   {}};
        // One slice per part, in part order; the parts of one group share that group's slice.
        for (const int group : std::as_const(m_partGroups))
            header.slices.append({firsts.at(group), m_groups.at(group).numbers.size()});
        m_journal = SendJournal::Create(header);
        return true;
    } catch (const nelvo::Error &error) {
        failure = error.text();
    }
    // The stop notice carries the error text after the fixed message.
    stopped(SendReport::Reason::ListNotSaved, QStringLiteral("号码列表无法保存，短信没有发送。") + failure);
    return false;
}

SendReport PersonalisedSendRun::execute()
{
    if (!prepare())
        return m_report;
    m_report.parts = int(m_partTexts.size());
    m_list.setSending(true);
    // The guard clears the sending flag on every return below, the early ones included.
    const auto release = qScopeGuard([this] { m_list.setSending(false); });

    m_progress.parts = m_report.parts;
    // A number counts once for each part it receives, so a group split in two counts twice.
    for (const int group : std::as_const(m_partGroups))
        m_progress.maximum += m_groups.at(group).numbers.size();
    tell(SendProgress::Stage::Started, QStringLiteral("短信发送进度："));
    if (!begin())
        return m_report;
    // The journal and its list hold every recipient now.
    m_list.replaceAll({});

    std::vector<PartState> states(size_t(m_report.parts));
    std::vector<PendingStore> pending;
    // pending is reserved to its final size because each part keeps &pending.back(). A
    // reallocation would leave the earlier pointers dangling.
    pending.reserve(states.size());
    QList<SendRun::Part> parts;
    for (int k = 0; k < m_report.parts; ++k) {
        states[size_t(k)].text = m_partTexts.at(k);
        pending.emplace_back(m_groups.at(m_partGroups.at(k)).numbers);
        parts.append({k, &states[size_t(k)], &pending.back()});
    }
    // The groups are not read again once their numbers have gone into pending.
    m_groups.clear();
    SendRun run(m_facade, m_data, *m_journal, m_options, m_report, m_progress, m_batchSize);
    try {
        run.sendParts(parts);
    } catch (const nelvo::Error &error) {
        // The batch that could not be journaled has not gone; the rest waits for the next start.
        stopped(SendReport::Reason::JournalFailed,
                QStringLiteral("发送日志无法写入，发送已停止：") + error.text() +
                    QStringLiteral("\r\n下次启动时可以继续发送其余号码。"));
        return m_report;
    }
    // Unknown numbers are summed from every part's state only after all sending ended.
    for (const PartState &state : states)
        m_report.unknownNumbers += state.unknown.size();
    try {
        // Recording comes only after sending succeeded. A failure here stops the run with
        // RecordFailed, before FinishJournal is reached.
        run.recordParts(parts);
    } catch (const nelvo::Error &error) {
        stopped(SendReport::Reason::RecordFailed, QStringLiteral("发送记录无法保存，发送已停止：") +
                                                      error.text() +
                                                      QStringLiteral("\r\n下次启动时将补记这次发送。"));
        return m_report;
    }
    tell(SendProgress::Stage::Finished, QString());
    m_report.result = SendReport::Result::Completed;
    m_report.reason = SendReport::Reason::Sent;
    // The journal is finished only after both sending and recording succeeded.
    FinishJournal(m_data, *m_journal);
    m_report.notice = FinalSendNotice(m_report);
    return m_report;
}

SendReport SendPersonalised(TwebInterFace &facade, TdmData &data, MessageComposer &composer,
                            RecipientListModel &list, const SendOptions &options,
                            const QHash<QString, QString> &fallbacks)
{
    // The lock lives until the run returns, covering the whole send. A refusal from BeginNewSend
    // is recognised by its non-empty notice.
    SendLock lock(data, options.account.loginId);
    if (SendReport refused = BeginNewSend(lock, options); !refused.notice.isEmpty())
        return refused;
    return PersonalisedSendRun(facade, data, composer, list, options, fallbacks).execute();
}
