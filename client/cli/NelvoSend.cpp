#include "NelvoSend.h"

#include "BatchSender.h"
#include "CommonHelpers.h"
#include "DataModule.h"
#include "IniFile.h"
#include "InterruptedSend.h"
#include "LogMgr.h"
#include "MessageComposer.h"
#include "NelvoError.h"
#include "NelvoHttp.h"
#include "OptOutList.h"
#include "PersonalisedSend.h"
#include "ProgramFolder.h"
#include "RecipientListModel.h"
#include "RowsSend.h"
#include "SendArguments.h"
#include "SendListFiles.h"
#include "SendRecords.h"
#include "ServerMaintenance.h"
#include "TextFileImport.h"
#include "TgParams.h"
#include "WorkbookNumbers.h"
#include "webService.h"

#include <QDir>
#include <QFileInfo>

#include <cstdio>

namespace {

int setupError(const QString &text)
{
    std::fprintf(stderr, "nelvosend: %s\n", qUtf8Printable(text));
    return BadUsage;
}

void say(const QString &text)
{
    std::printf("%s\n", qUtf8Printable(text));
    std::fflush(stdout);
}

// The run-state the main window would have set up: account, carrier lengths, online.
QString loadSettings()
{
    const QString config = QDir::cleanPath(nelvo::resolvePath(ConfigIniPath()));
    if (!QFileInfo::exists(config))
        return QStringLiteral("找不到配置文件 ") + config;
    if (const QString problem = IniFileProblem(config); !problem.isEmpty())
        return problem;
    LoadParamsFromConfig(gParams);
    if (gParams.LoginID.isEmpty())
        return QStringLiteral("配置文件中没有帐号（[Account] LoginID）：") + config;
    // The window asks the gateway at start and stores the answer; a scripted send uses what is stored.
    gParams.ChannelLength = ReadChannelLength();
    gParams.SmsLengths = CarrierLengths(gParams.ChannelLength);
    gParams.OnlineFlag = 1;
    return {};
}

// The engine's notices as the windows' boxes would caption them: warnings on stderr, the rest on stdout.
void tell(const SendNotice &notice)
{
    if (notice.isEmpty())
        return;
    std::FILE *out = notice.warning ? stderr : stdout;
    std::fprintf(out, "%s: %s\n", notice.warning ? "警示" : "信息", qUtf8Printable(notice.text));
    std::fflush(out);
}

// The account of config.ini, which loadSettings has read.
SendAccount configuredAccount()
{
    return {gParams.LoginID, gParams.AccountPwd};
}

void reportRejected(const QStringList &rejected)
{
    if (rejected.isEmpty())
        return;
    SaveRejectedTokens(rejected);
    std::fprintf(stderr, "nelvosend: %s\n",
                 qUtf8Printable(QStringLiteral("%1 个错误号码未导入，已保存到 %2")
                                    .arg(rejected.size())
                                    .arg(QDir::toNativeSeparators(RejectedTokensFile()))));
}

// `rejected` counts the file's entries that are not numbers: the send goes on without them, and the exit
// code says that not everything listed was sent.
QString fillList(const SendArguments &arguments, RecipientListModel &list, TLogMgr &log, qsizetype &rejected)
{
    if (arguments.numbersFile.isEmpty()) {
        NumberStore numbers;
        for (const QString &number : arguments.to)
            numbers.append(number);
        list.AddBulk(std::move(numbers));
        return {};
    }
    if (IsWorkbookFile(arguments.numbersFile)) {
        WorkbookNumbers read;
        try {
            read = ReadWorkbookNumbers(arguments.numbersFile);
        } catch (const nelvo::Error &error) {
            return QStringLiteral("无法读取号码文件 ") + arguments.numbersFile + QStringLiteral("：") +
                   error.text();
        }
        NumberStore numbers;
        for (const QString &number : std::as_const(read.numbers))
            numbers.append(number);
        list.AddBulk(std::move(numbers));
        reportRejected(read.rejected);
        rejected = read.rejected.size();
        return {};
    }
    if (IsUnreadableNumbersFile(arguments.numbersFile))
        return QStringLiteral("无法读取号码文件 ") + arguments.numbersFile +
               QStringLiteral("：不支持这种文件。nelvosend 可读取") + ReadableNumberFileKinds();
    const TextImportResult imported = ImportNumberTextFile(list, arguments.numbersFile, &log);
    if (!imported.readError.isEmpty())
        return QStringLiteral("无法读取号码文件 ") + arguments.numbersFile + QStringLiteral("：") +
               imported.readError;
    reportRejected(imported.rejected);
    rejected = imported.rejected.size();
    return {};
}

void printProgress(const SendProgress &progress)
{
    if (progress.stage == SendProgress::Stage::Filtering)
        say(progress.label);
    else if (progress.stage == SendProgress::Stage::Sending)
        say(QStringLiteral("第 %1/%2 条：%3/%4")
                .arg(progress.part)
                .arg(progress.parts)
                .arg(progress.position)
                .arg(progress.maximum));
}

void waitForOtherSend(const QString &holder)
{
    say((holder.isEmpty() ? QStringLiteral("另一个程序") : holder) +
        QStringLiteral("正在用同一个数据库发送短信，等待它发送结束……"));
}

// --resume and --abandon: every interrupted send not held by another program.
int recover(TdmData &data, bool resume)
{
    TwebInterFace facade({}, {}, ProxyToUse(gParams.UseProxy == 1));
    SendOptions options;
    options.account = configuredAccount();
    options.refreshBalance = false;
    options.progress = printProgress;
    options.waitForOtherSend = waitForOtherSend;
    RecoveryOptions recovery;
    // The option given is the answer: nobody is asked.
    recovery.choice = resume ? RecoveryChoice::Resume : RecoveryChoice::Abandon;
    recovery.tell = tell;
    const RecoveryResult result = RecoverInterruptedSends(facade, data, recovery, options);
    if (result.found == 0 && result.busy == 0 && !result.failed) {
        say(QStringLiteral("没有中断的发送。"));
        return AllAccepted;
    }
    if (result.busy > 0)
        std::fprintf(stderr, "nelvosend: %s\n",
                     qUtf8Printable(
                         QStringLiteral("%1 次中断的发送正由另一个程序处理，本次未处理。").arg(result.busy)));
    if (result.unknown > 0)
        std::fprintf(
            stderr, "nelvosend: %s\n",
            qUtf8Printable(QStringLiteral("%1 个号码的发送结果未知，可能已经发出，请到短信管理中核对。")
                               .arg(result.unknown)));
    if (result.optedOut > 0)
        ReportOptedOut(result.optedOut, result.optOutFiles);
    // A number that may or may not have gone out is no success a script may take for granted.
    if (result.failed || result.busy > 0 || result.unknown > 0 || result.optedOut > 0)
        return SomeFailed;
    return !resume || result.allRestAccepted ? AllAccepted : SomeFailed;
}

bool interruptedSendWaits()
{
    try {
        return InterruptedSend::AnyWaiting();
    } catch (const nelvo::Error &) {
        return false; // the send-list folder is unusable: the send itself says so
    }
}

} // namespace

void ReportOptedOut(qsizetype count, const QStringList &files)
{
    std::fprintf(stderr, "nelvosend: %s\n",
                 qUtf8Printable(OptOutExclusionText(count) + QStringLiteral("：")));
    for (const QString &file : files) {
        NumberStore numbers;
        if (ReadSendListFile(file, numbers))
            for (qsizetype i = 0; i < numbers.size(); ++i)
                std::fprintf(stderr, "%s\n", qUtf8Printable(numbers.at(i)));
        std::fprintf(stderr, "nelvosend: %s\n",
                     qUtf8Printable(QStringLiteral("号码保存在 ") + QDir::toNativeSeparators(file)));
    }
    std::fflush(stderr);
}

int RunNelvoSend(const QStringList &commandLine)
{
    SendArguments arguments;
    QString error;
    if (!ParseSendArguments(commandLine, arguments, error)) {
        std::fprintf(stderr, "nelvosend: %s\n\n%s", qUtf8Printable(error), qUtf8Printable(SendUsage()));
        return BadUsage;
    }
    error = loadSettings();
    if (!error.isEmpty())
        return setupError(error);
    if (arguments.migrateToServer) {
        const DatabaseSettings server = DatabaseSettings::Configured();
        const ServerJobResult result = MigrateToServer(server.file, server);
        if (!result.ok)
            return setupError(QStringLiteral("迁移失败，服务器上的数据库没有改变：") + result.detail);
        std::printf("%s\n", qUtf8Printable(QStringLiteral("迁移成功：") + result.detail));
        return AllAccepted;
    }
    if (!QFileInfo::exists(Tnelvohttp::DefaultLibraryFile()))
        return setupError(QStringLiteral("找不到网关组件 ") + Tnelvohttp::DefaultLibraryFile());
    TdmData data;
    if (!data.OpenError().isEmpty())
        return setupError(data.OpenError());
    // Before the first request: a send the database cannot record would go out all the same.
    if (const QString problem = SendRecordsProblem(data); !problem.isEmpty())
        return setupError(problem + QStringLiteral("\n短信没有发送。"));
    if (!arguments.rowsFile.isEmpty())
        return SendWorkbookRows(arguments, data);

    if (arguments.resume || arguments.abandon)
        return recover(data, arguments.resume);
    // A new send beside an interrupted one would leave the user two halves to reconcile.
    if (interruptedSendWaits())
        return setupError(QStringLiteral("上次发送在完成前中断。请先用 --resume 继续发送其余号码，"
                                         "或用 --abandon 把其余号码记为未发送，再开始新的发送。"));

    const QString config = ConfigIniPath();
    MessageComposer composer(gParams.SmsLengths, gParams.ChannelLength);
    composer.setContent(arguments.text);
    if (arguments.sign) {
        const QString signature = IniReadStr(config, QStringLiteral("SMS"), QStringLiteral("SMSSIGN"));
        if (signature.isEmpty())
            return setupError(QStringLiteral("没有保存的短信签名（[SMS] SMSSIGN），不能使用 --sign"));
        composer.setSignature(signature);
        composer.setUseSign(true);
    }
    composer.setMultiMode(arguments.split);
    composer.setPageNumbers(arguments.pageNumbers);

    TLogMgr log(10);
    RecipientListModel list(composer);
    qsizetype rejected = 0;
    try {
        error = fillList(arguments, list, log, rejected);
    } catch (const nelvo::Error &failure) {
        error = failure.text();
    }
    if (!error.isEmpty())
        return setupError(error);

    TwebInterFace facade({}, {}, ProxyToUse(gParams.UseProxy == 1));
    SendOptions options;
    options.account = configuredAccount();
    options.scheduleTime = arguments.scheduleTime;
    options.eashSendCount = IniReadInt(config, QStringLiteral("SMS"), QStringLiteral("EashSendCount"));
    // The balance shown after each part belongs to the window's status bar; a scripted send does not
    // pay a request per part for it.
    options.refreshBalance = false;
    // The command line is the confirmation: the question is printed with its answer, as a log of the run.
    options.confirm = [](const QString &question) {
        say(QStringLiteral("确认: ") + question + QStringLiteral(" 是"));
        return true;
    };
    options.preview = [](const QStringList &parts) {
        say(QStringLiteral("短信内容被拆分为 %1 条").arg(parts.size()));
        return true;
    };
    options.progress = printProgress;
    // A scheduled job would rather start late than not at all.
    options.waitForOtherSend = waitForOtherSend;

    // Address-book placeholders ({姓名}) make each number's text its own, equal texts going together.
    const SendReport report = UsesContactPlaceholders(composer.Content())
                                  ? SendPersonalised(facade, data, composer, list, options, StoredFallbacks())
                                  : BatchSender(facade, data).Send(composer, list, options);
    tell(report.notice);
    if (report.optedOut > 0)
        ReportOptedOut(report.optedOut, report.optOutFiles);
    if (report.reason == SendReport::Reason::AllOptedOut)
        return SomeFailed;
    if (report.result == SendReport::Result::Refused || report.result == SendReport::Result::Cancelled ||
        (report.result == SendReport::Result::Stopped && report.requests == 0))
        return setupError(QStringLiteral("短信没有发送"));

    say(QStringLiteral("号码 %1 个，%2 条内容，请求 %3 次：成功 %4 个号码次，失败 %5 个号码次（%6 批）")
            .arg(report.recipients)
            .arg(report.parts)
            .arg(report.requests)
            .arg(report.acceptedNumbers)
            .arg(report.failedNumbers)
            .arg(report.failedBatches));
    if (report.unknownNumbers > 0 || report.notSentNumbers > 0)
        say(QStringLiteral("结果未知 %1 个号码次，未发送 %2 个号码次")
                .arg(report.unknownNumbers)
                .arg(report.notSentNumbers));
    say(QStringLiteral("号码文件：") + QDir::toNativeSeparators(report.beforeSendFile));
    for (const QString &file : report.numberFiles)
        say(QStringLiteral("号码文件：") + QDir::toNativeSeparators(file));
    const bool allAccepted = report.result == SendReport::Result::Completed && report.failedNumbers == 0 &&
                             report.unknownNumbers == 0 && report.notSentNumbers == 0 && rejected == 0 &&
                             report.optedOut == 0;
    return allAccepted ? AllAccepted : SomeFailed;
}
