#include "DatabaseCommands.h"

#include "Clock.h"
#include "DataModule.h"
#include "DatabaseMaintenance.h"
#include "NelvoError.h"
#include "Prompts.h"
#include "SendLock.h"
#include "TgParams.h"

namespace {

const QStringList kFilter{QStringLiteral("数据库文件 (*.mdb)")};

void hint(const QString &text, nelvo::Prompts::Icon icon = nelvo::Prompts::Icon::Information)
{
    nelvo::prompts().message(QStringLiteral("提示"), text, icon);
}

QString withDetail(const QString &text, const QString &detail)
{
    return detail.isEmpty() ? text : text + QLatin1Char('\n') + detail;
}

// In KB below a megabyte, MB above, one decimal: the sizes a user compares before and after.
QString fileSize(qint64 bytes)
{
    constexpr double kilo = 1024.0;
    if (bytes < kilo * kilo)
        return QString::number(bytes / kilo, 'f', 1) + QStringLiteral(" KB");
    return QString::number(bytes / (kilo * kilo), 'f', 1) + QStringLiteral(" MB");
}

} // namespace

void BackupDatabaseCommand(TdmData &data)
{
    const QString chosen = nelvo::prompts().saveFileName(QStringLiteral("备份"), kFilter, QString());
    if (chosen.isEmpty())
        return;
    const BackupResult result = BackupDatabase(data.DatabaseFile(), chosen);
    switch (result.outcome) {
    case BackupResult::TargetIsDatabase:
        hint(QStringLiteral("您不能把数据库文件作为备份目标文件!"), nelvo::Prompts::Icon::Warning);
        break;
    case BackupResult::Done:
        hint(QStringLiteral("短信数据库备份成功!"));
        break;
    case BackupResult::Failed:
        hint(withDetail(QStringLiteral("短信数据库备份失败!"), result.detail));
        break;
    }
}

bool RestoreDatabaseCommand(TdmData &data)
{
    const QString chosen = nelvo::prompts().openFileName(QStringLiteral("恢复"), kFilter);
    if (chosen.isEmpty())
        return false;
    if (!nelvo::prompts().question(QStringLiteral("提示"),
                                   QStringLiteral("是否用这个数据库覆盖当前使用的短信数据库?")))
        return false;
    // A send writes its rows as it goes; replacing the database under it would lose them.
    SendLock sending(data.DatabaseFile());
    if (!sending.tryLock() && sending.error().isEmpty()) {
        hint(QStringLiteral("%1正在发送短信，请等发送结束后再恢复短信数据库。")
                 .arg(sending.holder().isEmpty() ? QStringLiteral("另一个程序") : sending.holder()),
             nelvo::Prompts::Icon::Warning);
        return false;
    }
    const RestoreResult result = RestoreDatabase(data, chosen, nelvo::now());
    switch (result.outcome) {
    case RestoreResult::SourceRefused:
        hint(withDetail(QStringLiteral("短信数据库恢复失败!"), result.detail), nelvo::Prompts::Icon::Warning);
        return false;
    case RestoreResult::SafetyCopyFailed:
        hint(withDetail(QStringLiteral("在恢复短信数据库前，备份当前短信数据库失败!"), result.detail));
        return false;
    case RestoreResult::ReplaceFailed:
        hint(withDetail(QStringLiteral("短信数据库恢复失败,数据库文件不可以为只读属性!"), result.detail));
        return false;
    case RestoreResult::Restored:
        break;
    }
    try {
        KeepIdCountersAboveIds(data, gParams);
    } catch (const nelvo::Error &) {
        // The restored file passed its checks; a counter left as it was only matters for a later new group.
    }
    hint(QStringLiteral("短信数据库恢复成功,稍后系统将自动关闭,请您手动重新打开!"));
    return true;
}

void CompactDatabaseCommand(TdmData &data)
{
    const CompactResult result = CompactDatabase(data.DatabaseFile());
    if (!result.ok) {
        ShowWarning(withDetail(QStringLiteral("压缩/修复失败！数据库文件有错误，请用“恢复”换上一份备份。"),
                               result.detail));
        return;
    }
    ShowInfo(QStringLiteral("压缩/修复完毕！\n压缩前：%1，压缩后：%2")
                 .arg(fileSize(result.sizeBefore), fileSize(result.sizeAfter)));
}
