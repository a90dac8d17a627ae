#include "TextImportCommand.h"

#include "BusyIndicator.h"
#include "NelvoError.h"
#include "Prompts.h"
#include "TextFileImport.h"

#include <QDir>

void ReportRejectedTokens(const QStringList &rejected)
{
    if (rejected.isEmpty())
        return;
    try {
        SaveRejectedTokens(rejected);
    } catch (const nelvo::Error &error) {
        ShowWarning(error.text());
        return;
    }
    const QString path = RejectedTokensFile();
    const QString text =
        QStringLiteral("文件中手机号码已经成功导入，但部分错误号码无法导入\r\n这些号码被保存到") +
        QDir::toNativeSeparators(path) + QStringLiteral("。\r\n") +
        QStringLiteral("[确定]将打开错误号码文件，[取消]则不会打开。");
    if (nelvo::prompts().okCancel(QStringLiteral("提示"), text, nelvo::Prompts::Icon::Warning))
        nelvo::prompts().openInTextEditor(path);
}

void ImportTextFileCommand(RecipientListModel &list, const QString &path, TLogMgr *log)
{
    TextImportResult imported;
    {
        // A file of many numbers takes a moment to read and sort; the wait cursor says so, and is gone
        // again before the notice about rejected numbers asks anything.
        const nelvo::BusyScope busy;
        imported = ImportNumberTextFile(list, path, log);
    }
    ReportRejectedTokens(imported.rejected);
}
