#include "BatchSender.h"

#include "Clock.h"
#include "CommonHelpers.h"
#include "DataModule.h"
#include "InterruptedSend.h"
#include "MessageComposer.h"
#include "MessageTemplate.h"
#include "MessageText.h"
#include "NelvoError.h"
#include "OptOutList.h"
#include "RecipientListModel.h"
#include "SendJournal.h"
#include "SendListFiles.h"
#include "SendLock.h"
#include "SendRecords.h"
#include "SendRun.h"
#include "webService.h"

#include <QScopeGuard>

#include <algorithm>

namespace {

constexpr qsizetype kGatewayNumberBytes = 1300;

const QString kNoRoom = QStringLiteral("签名已占满一条短信的长度，短信内容无处可放，请缩短签名后再发送！");
const QString kAllOptedOut = QStringLiteral("所有号码都在退订名单中，没有可发送的号码！");
const QString kNulInText = QStringLiteral("短信内容中含有空字符（NUL），无法发送！请删除后再发送。");

} // namespace

// The compose window's list as a send's pending numbers: consumed batch by batch, showing each row's
// numbers while it is written.
class BatchSender::ModelPending final : public PendingNumbers
{
public:
    explicit ModelPending(RecipientListModel &list) : m_list(list) {}
    qsizetype count() const override { return m_list.Count(); }
    NumberStore takeFront(qsizetype count) override { return m_list.takeFront(count); }
    void show(const NumberStore &numbers) override { m_list.replaceAll(numbers); }

private:
    RecipientListModel &m_list;
};

// One press of the send button, from the checks to the final message.
class BatchSender::Run
{
public:
    Run(BatchSender &sender, MessageComposer &composer, RecipientListModel &list, const SendOptions &options)
        : m_facade(sender.m_facade), m_data(sender.m_data), m_composer(composer), m_list(list),
          m_options(options)
    {
    }

    SendReport execute();

private:
    // The refusals, the recalculation, the single-message check, the confirmation and the parts; empty
    // when the send does not go ahead (the report says why).
    QStringList prepare();
    // The beforesend file and the journal; false (with the report's warning) when either cannot be
    // written.
    bool begin(const QStringList &parts);
    void tell(SendProgress::Stage stage, const QString &label);
    void finish(SendReport::Result result, SendReport::Reason reason);
    // The send does not go ahead, or has stopped, for `reason`.
    QStringList refuse(SendReport::Reason reason, bool warning, const QString &text);

    TwebInterFace &m_facade;
    TdmData &m_data;
    MessageComposer &m_composer;
    RecipientListModel &m_list;
    const SendOptions &m_options;
    SendReport m_report;
    SendProgress m_progress;
    int m_batchSize = 100;
    // The numbers that go out, and those the opt-out list keeps back, as counted for the confirmation.
    NumberStore m_going;
    NumberStore m_optedOut;
    std::unique_ptr<SendJournal> m_journal;
};

QString SendConfirmationQuestion(qsizetype numbers, qsizetype duplicates, qsizetype optedOut)
{
    QString question = QStringLiteral("您确认要发送这一批短信吗？\r\n共 %1 个号码（已去除重复 %2 个）")
                           .arg(numbers)
                           .arg(duplicates);
    if (optedOut > 0)
        question += QStringLiteral("\r\n") + OptOutExclusionText(optedOut);
    return question;
}

QString ScheduleTimeText(const QDate &date, const QString &hour, const QString &minute)
{
    return date.toString(QStringLiteral("yyyyMMdd")) + hour + minute + QStringLiteral("00");
}

bool ScheduleIsPast(const QDate &date, const QString &hour, const QString &minute)
{
    const QDateTime when(date, QTime(hour.toInt(), minute.toInt()));
    QDateTime now = nelvo::now();
    now.setTime(QTime(now.time().hour(), now.time().minute()));
    return when < now;
}

QString SendNowInsteadQuestion()
{
    return QStringLiteral("定时发送时间已经过去。是否立即发送？");
}

int EffectiveBatchSize(int configured, qsizetype longestNumber)
{
    const int wanted = configured < 1 ? 100 : configured;
    const qsizetype fits = std::max<qsizetype>(1, (kGatewayNumberBytes + 1) / (longestNumber + 1));
    return static_cast<int>(std::min<qsizetype>(wanted, fits));
}

bool BatchSender::IsSending()
{
    return SendLock::HeldInThisProcess();
}

SendReport BeginNewSend(SendLock &lock, const SendOptions &options)
{
    SendReport report;
    // Taken before the questions, so that nobody confirms a send that cannot start.
    if (const SendNotice refusal = TakeSendLock(lock, options.waitForOtherSend); !refusal.isEmpty()) {
        report.reason =
            refusal.warning ? SendReport::Reason::LockUnusable : SendReport::Reason::OtherSendRunning;
        report.notice = refusal;
        return report;
    }
    // Checked under the lock: a sender killed while this one waited for it leaves its rest to be taken
    // up first, or the user would have two halves to reconcile.
    bool interrupted = false;
    try {
        interrupted = InterruptedSend::AnyWaiting();
    } catch (const nelvo::Error &) {
        // The send-list folder is unusable; the send itself says so.
    }
    if (interrupted) {
        report.reason = SendReport::Reason::InterruptedWaiting;
        report.notice = {true, QStringLiteral("上次发送在完成前中断，尚未处理：请重新启动本程序，或用 "
                                              "nelvosend --resume 或 --abandon 处理后再发送。")};
    }
    return report;
}

SendReport BatchSender::Send(MessageComposer &composer, RecipientListModel &list, const SendOptions &options)
{
    SendLock lock(m_data, options.account.loginId);
    if (SendReport refused = BeginNewSend(lock, options); !refused.notice.isEmpty())
        return refused;
    return Run(*this, composer, list, options).execute();
}

QStringList BatchSender::Run::refuse(SendReport::Reason reason, bool warning, const QString &text)
{
    m_report.reason = reason;
    m_report.notice = {warning, text};
    return {};
}

QStringList BatchSender::Run::prepare()
{
    using Reason = SendReport::Reason;
    if (m_list.Count() == 0)
        return refuse(Reason::NoNumbers, false, QStringLiteral("请输入手机号码！"));
    if (!HasVisibleText(m_composer.Content()))
        return refuse(Reason::NoText, false, QStringLiteral("请输入短信内容！"));
    if (ContainsNul(m_composer.ContentWithSign()))
        return refuse(Reason::NulInText, false, kNulInText);
    // A placeholder would reach every customer as typed ("尊敬的{姓名}"): this send fills none.
    for (const QString &name : UsedPlaceholders(m_composer.Content()))
        if (ContactPlaceholders().contains(name))
            return refuse(
                Reason::Placeholder, false,
                QStringLiteral("短信内容中有占位符 {%1}，这里发送时不会替换，收信人会看到原样的文字。"
                               "请删除它，或在“发Excel短信”中用模板发送个性化短信。")
                    .arg(name));
    m_composer.ReCalc(m_list);
    if (m_composer.SignatureLeavesNoRoom())
        return refuse(Reason::NoRoom, true, kNoRoom);
    if (!m_composer.MultiMode() && !m_composer.FitsSingleMessage())
        return refuse(Reason::TooLong, false, QStringLiteral("短信内容超长！"));
    // The confirmation counts what goes out: each number once, none of the opted-out ones. The list itself
    // stays as it is until the user says yes.
    m_going = m_list.Numbers();
    m_report.duplicates = m_going.removeDuplicates();
    try {
        m_optedOut = TakeOptedOut(m_going, OptOutList(m_data, m_options.account.loginId).Numbers());
    } catch (const nelvo::Error &error) {
        return refuse(Reason::ListNotSaved, true, error.text() + QStringLiteral("\r\n短信没有发送。"));
    }
    m_report.optedOut = m_optedOut.size();
    if (m_going.isEmpty()) {
        try {
            m_report.optOutFiles.append(WriteSendListFile(m_optedOut, QStringLiteral("optout")));
        } catch (const nelvo::Error &) {
            // The numbers are on the opt-out list anyway; the refusal is what matters.
        }
        return refuse(Reason::AllOptedOut, false, kAllOptedOut);
    }
    const QString question = SendConfirmationQuestion(m_going.size(), m_report.duplicates, m_report.optedOut);
    if (!m_options.confirm || !m_options.confirm(question)) {
        m_report.result = SendReport::Result::Cancelled;
        m_report.reason = Reason::NotConfirmed;
        return {};
    }
    if (!m_composer.MultiMode())
        return {m_composer.ContentWithSign()};
    const QStringList parts = m_composer.SplitContent();
    if (parts.isEmpty()) {
        // The page-marker reserve can leave no room where the signature alone still did.
        return refuse(Reason::NoRoom, true, kNoRoom);
    }
    if (m_options.preview && !m_options.preview(parts)) {
        m_report.result = SendReport::Result::Cancelled;
        m_report.reason = Reason::PreviewDeclined;
        return {};
    }
    return parts;
}

void BatchSender::Run::tell(SendProgress::Stage stage, const QString &label)
{
    m_progress.stage = stage;
    m_progress.label = label;
    if (m_options.progress)
        m_options.progress(m_progress);
}

void BatchSender::Run::finish(SendReport::Result result, SendReport::Reason reason)
{
    m_list.replaceAll({});
    tell(SendProgress::Stage::Finished, QString());
    m_report.result = result;
    m_report.reason = reason;
}

bool BatchSender::Run::begin(const QStringList &parts)
{
    QString failure;
    try {
        if (!m_optedOut.isEmpty())
            m_report.optOutFiles.append(WriteSendListFile(m_optedOut, QStringLiteral("optout")));
        m_report.beforeSendFile = WriteSendListFile(m_list.Numbers(), QStringLiteral("beforesend"));
        m_batchSize = EffectiveBatchSize(m_options.eashSendCount, m_list.Numbers().longestLocalLength());
        SendJournal::Header header{m_options.account.loginId,
                                   m_options.scheduleTime,
                                   parts,
                                   m_batchSize,
                                   m_report.beforeSendFile,
                                   m_list.Count(),
                                   SendListDigest(m_report.beforeSendFile)};
        m_journal = SendJournal::Create(header);
        return true;
    } catch (const nelvo::Error &error) {
        failure = error.text();
    }
    // Nothing has gone out: the list stays as filtered, for another try.
    tell(SendProgress::Stage::Finished, QString());
    m_report.result = SendReport::Result::Stopped;
    m_report.reason = SendReport::Reason::ListNotSaved;
    m_report.notice = {true, QStringLiteral("号码列表无法保存，短信没有发送。") + failure};
    return false;
}

SendReport BatchSender::Run::execute()
{
    const QStringList parts = prepare();
    if (parts.isEmpty())
        return m_report;
    m_report.parts = static_cast<int>(parts.size());

    // The list's lock holds on every way out of the send.
    m_list.setSending(true);
    const auto release = qScopeGuard([this] { m_list.setSending(false); });

    m_progress.parts = m_report.parts;
    m_progress.maximum = m_list.Count();
    tell(SendProgress::Stage::Started, QStringLiteral("短信发送进度："));
    tell(SendProgress::Stage::Filtering, QStringLiteral("开始过滤重复号码..."));
    m_list.replaceAll(std::move(m_going));
    m_report.recipients = m_list.Count();
    m_progress.maximum = qint64(m_report.recipients) * m_report.parts;
    if (!begin(parts))
        return m_report;

    const NumberStore recipients = m_list.Numbers();
    SendRun run(m_facade, m_data, *m_journal, m_options, m_report, m_progress, m_batchSize);
    ModelPending pending(m_list);
    for (int k = 0; k < m_report.parts; ++k) {
        PartState state;
        state.text = parts[k];
        try {
            run.sendPart(k, state, pending);
            m_report.unknownNumbers += state.unknown.size();
        } catch (const nelvo::Error &error) {
            // The batch that could not be journaled has not gone; the rest waits for the next start.
            finish(SendReport::Result::Stopped, SendReport::Reason::JournalFailed);
            m_report.notice = {true, QStringLiteral("发送日志无法写入，发送已停止：") + error.text() +
                                         QStringLiteral("\r\n下次启动时可以继续发送其余号码。")};
            return m_report;
        }
        try {
            run.recordPart(k, state, pending);
        } catch (const nelvo::Error &error) {
            finish(SendReport::Result::Stopped, SendReport::Reason::RecordFailed);
            QString kept;
            if (state.accepted.size() == 1)
                kept += QStringLiteral("\r\n已发送的号码：") + state.accepted.at(0);
            if (state.failed.size() == 1)
                kept += QStringLiteral("\r\n发送失败的号码：") + state.failed.at(0);
            m_report.notice = {true, QStringLiteral("发送记录无法保存，发送已停止：") + error.text() + kept};
            return m_report;
        }
        m_list.replaceAll(recipients);
    }

    finish(SendReport::Result::Completed, SendReport::Reason::Sent);
    FinishJournal(m_data, *m_journal);
    m_report.notice = FinalSendNotice(m_report);
    return m_report;
}

SendNotice FinalSendNotice(const SendReport &report)
{
    const bool stopped = !report.refusal.isEmpty() || report.stoppedByUser;
    QString optOut;
    if (report.optedOut > 0)
        optOut = QStringLiteral("\r\n") + OptOutExclusionText(report.optedOut) +
                 (report.optOutFiles.isEmpty()
                      ? QString()
                      : QStringLiteral("，号码保存在：") + report.optOutFiles.join(QStringLiteral("、")));
    if (!stopped && report.failedNumbers == 0 && report.unknownNumbers == 0 && report.notSentNumbers == 0)
        return {false, QStringLiteral("发送成功！") + optOut};
    QString text;
    if (!report.refusal.isEmpty())
        text = QStringLiteral("发送已停止：") + report.refusal + QStringLiteral("。\r\n");
    else if (report.stoppedByUser)
        text = QStringLiteral("发送已停止。\r\n");
    if (stopped || report.unknownNumbers > 0)
        text += QStringLiteral("成功 %1 个号码，失败 %2 个，结果未知 %3 个，未发送 %4 个。\r\n")
                    .arg(report.acceptedNumbers)
                    .arg(report.failedNumbers)
                    .arg(report.unknownNumbers)
                    .arg(report.notSentNumbers);
    if (report.unknownNumbers > 0)
        text += QStringLiteral("%1 个号码的发送结果未知，可能已经发出，已记入发送失败的短信（结果未知），"
                               "不会自动重发，请核对后再决定是否重新发送。\r\n")
                    .arg(report.unknownNumbers);
    return {true, text + QStringLiteral("到短信管理中检查发送失败的短信！") + optOut};
}
