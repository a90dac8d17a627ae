#include "DatabaseCommands.h"

#include "Clock.h"
#include "DataModule.h"
#include "DatabaseMaintenance.h"
#include "NelvoError.h"
#include "Prompts.h"
#include "SendLock.h"
#include "ServerMaintenance.h"
#include "TgParams.h"

#include <QFileInfo>

namespace {

const QStringList kFilter{QStringLiteral("数据库文件 (*.mdb)")};
const QStringList kServerFilter{QStringLiteral("PostgreSQL 备份(*.backup)")};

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

// The records on a server: pg_dump's file, checked by reading it back before the user is told "成功".
void backupServer(TdmData &data)
{
    QString chosen = nelvo::prompts().saveFileName(QStringLiteral("备份"), kServerFilter, QString());
    if (chosen.isEmpty())
        return;
    const ServerJobResult result = BackupServerDatabase(data.Settings(), ServerBackupTargetName(chosen));
    if (result.ok)
        hint(QStringLiteral("短信数据库备份成功!"));
    else
        hint(withDetail(QStringLiteral("短信数据库备份失败!"), result.detail));
}

// A restore on a server replaces every desktop's records: a copy of the present ones is made first, beside
// the local database file, so that a wrong choice can be undone.
bool restoreServer(TdmData &data, const QString &chosen)
{
    if (const QString problem = ServerBackupProblem(data.Settings(), chosen); !problem.isEmpty()) {
        hint(withDetail(QStringLiteral("短信数据库恢复失败!"), problem), nelvo::Prompts::Icon::Warning);
        return false;
    }
    const QString safety = QFileInfo(data.Settings().file).absolutePath() + QStringLiteral("/") +
                           data.Settings().name + nelvo::now().toString(QStringLiteral("yyyyMMddhhmmss")) +
                           QStringLiteral(".backup");
    if (const ServerJobResult copy = BackupServerDatabase(data.Settings(), safety); !copy.ok) {
        hint(withDetail(QStringLiteral("在恢复短信数据库前，备份当前短信数据库失败!"), copy.detail));
        return false;
    }
    data.Close();
    const ServerJobResult result = RestoreServerDatabase(data.Settings(), chosen);
    data.Open();
    if (!result.ok) {
        hint(withDetail(QStringLiteral("短信数据库恢复失败!"),
                        result.detail + QStringLiteral("\n当前记录没有改变。")));
        return false;
    }
    try {
        KeepIdCountersAboveIds(data, gParams);
    } catch (const nelvo::Error &) {
        // The restored records are in; a counter left as it was only matters for a later new group.
    }
    hint(QStringLiteral("短信数据库恢复成功,稍后系统将自动关闭,请您手动重新打开!"));
    return true;
}

} // namespace

void BackupDatabaseCommand(TdmData &data)
{
    if (data.IsServer())
        return backupServer(data);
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
    const QString chosen =
        nelvo::prompts().openFileName(QStringLiteral("恢复"), data.IsServer() ? kServerFilter : kFilter);
    if (chosen.isEmpty())
        return false;
    if (!nelvo::prompts().question(QStringLiteral("提示"),
                                   QStringLiteral("是否用这个数据库覆盖当前使用的短信数据库?")))
        return false;
    // A send writes its rows as it goes; replacing the database under it would lose them.
    // Asked before this desktop takes its own lock, which the server would otherwise name. On a shared server
    // every desktop's records go back, so a send of any account stands in the way.
    if (const QString holder = SendLock::ServerSendHolder(data); !holder.isEmpty()) {
        hint(QStringLiteral("%1正在发送短信，请等发送结束后再恢复短信数据库。").arg(holder),
             nelvo::Prompts::Icon::Warning);
        return false;
    }
    SendLock sending(data, gParams.LoginID);
    if (!sending.tryLock() && sending.error().isEmpty()) {
        hint(QStringLiteral("%1正在发送短信，请等发送结束后再恢复短信数据库。")
                 .arg(sending.holder().isEmpty() ? QStringLiteral("另一个程序") : sending.holder()),
             nelvo::Prompts::Icon::Warning);
        return false;
    }
    if (data.IsServer())
        return restoreServer(data, chosen);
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
    if (data.IsServer()) {
        const ServerCompactResult result = CompactServerDatabase(data);
        if (!result.ok) {
            ShowWarning(withDetail(QStringLiteral("压缩/修复失败！"), result.detail));
            return;
        }
        ShowInfo(QStringLiteral("压缩/修复完毕！\n压缩前：%1，压缩后：%2")
                     .arg(fileSize(result.sizeBefore), fileSize(result.sizeAfter)));
        return;
    }
    const CompactResult result = CompactDatabase(data.DatabaseFile());
    if (!result.ok) {
        ShowWarning(withDetail(QStringLiteral("压缩/修复失败！数据库文件有错误，请用“恢复”换上一份备份。"),
                               result.detail));
        return;
    }
    ShowInfo(QStringLiteral("压缩/修复完毕！\n压缩前：%1，压缩后：%2")
                 .arg(fileSize(result.sizeBefore), fileSize(result.sizeAfter)));
}

bool MigrateToServerCommand(TdmData &data)
{
    if (!data.IsServer()) {
        hint(QStringLiteral(
                 "请先在 config.ini 的 [Database] 中指定数据库服务器（Driver=QPSQL、Host、Port、Name、"
                 "User、Password），重新打开本程序，再迁移。"),
             nelvo::Prompts::Icon::Warning);
        return false;
    }
    const QString file = data.Settings().file;
    if (!nelvo::prompts().question(
            QStringLiteral("提示"),
            QStringLiteral("是否把本机数据库 %1 的全部记录复制到服务器 %2？\n本机数据库保持不变。")
                .arg(file, data.Settings().where())))
        return false;
    const ServerJobResult result = MigrateToServer(file, data.Settings());
    if (!result.ok) {
        hint(withDetail(QStringLiteral("迁移失败，服务器上的数据库没有改变。"), result.detail),
             nelvo::Prompts::Icon::Warning);
        return false;
    }
    hint(QStringLiteral("迁移成功：%1\n稍后系统将自动关闭,请您手动重新打开!").arg(result.detail));
    return true;
}
