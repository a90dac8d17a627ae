#include "RowsSend.h"

#include "CommonHelpers.h"
#include "MessageRows.h"
#include "NelvoError.h"
#include "NelvoSend.h"
#include "RowSender.h"
#include "SendArguments.h"
#include "TgParams.h"
#include "Workbook.h"
#include "uit_DataBase.h"
#include "webService.h"

#include <QDir>
#include <QSqlError>

#include <cstdio>

namespace {

void say(const QString &text)
{
    std::printf("%s\n", qUtf8Printable(text));
    std::fflush(stdout);
}

void complain(const QString &text)
{
    std::fprintf(stderr, "nelvosend: %s\n", qUtf8Printable(text));
    std::fflush(stderr);
}

struct ImportedRows
{
    QList<qint64> ids;
    int rejected = 0;
};

// One transaction: a file is imported whole or not at all.
bool importRows(const nelvo::Worksheet &sheet, TdmData &data, ImportedRows &imported)
{
    QSqlDatabase db = data.conData();
    if (!db.transaction()) {
        complain(db.lastError().text());
        return false;
    }
    try {
        PendingRowWriter writer(data, gParams.LoginID);
        const int last = sheet.lastUsedCell().row;
        // A first row that is not a number holds the titles, as the exported template does.
        const int first = IsMobileNumber(sheet.text(1, 1)) ? 1 : 2;
        for (int row = first; row <= last; ++row) {
            const MessageRowCheck check =
                CheckMessageRow(row, sheet.text(row, 1), sheet.text(row, 2), gParams.SmsLengths);
            if (check.kind == MessageRowCheck::Kind::Skipped)
                continue;
            if (check.kind == MessageRowCheck::Kind::Rejected) {
                complain(check.reason);
                ++imported.rejected;
                continue;
            }
            imported.ids.append(writer.Append(check.number, check.text));
        }
    } catch (const nelvo::Error &error) {
        db.rollback();
        complain(QStringLiteral("无法保存待发送的短信：") + error.text());
        return false;
    }
    if (!db.commit()) {
        complain(QStringLiteral("无法保存待发送的短信：") + db.lastError().text());
        db.rollback();
        return false;
    }
    return true;
}

QString outcome(int result)
{
    if (result == 0)
        return QStringLiteral("成功");
    QString text;
    TwebInterFace::ResultText(result, text);
    return QStringLiteral("失败 %1 %2").arg(result).arg(text);
}

} // namespace

int SendWorkbookRows(const SendArguments &arguments, TdmData &data)
{
    nelvo::Workbook book;
    try {
        book = nelvo::Workbook::open(arguments.rowsFile);
    } catch (const nelvo::Error &error) {
        complain(QStringLiteral("无法读取文件 ") + arguments.rowsFile + QStringLiteral("：") + error.text());
        return BadUsage;
    }
    ImportedRows imported;
    if (!importRows(book.sheet(1), data, imported))
        return BadUsage;
    book.close();
    if (imported.ids.isEmpty()) {
        if (imported.rejected > 0) {
            say(QStringLiteral("没有可发送的短信：%1 行未导入").arg(imported.rejected));
            return SomeFailed;
        }
        complain(QStringLiteral("文件中没有短信：") + QDir::toNativeSeparators(arguments.rowsFile));
        return BadUsage;
    }
    say(QStringLiteral("导入 %1 行，%2 行未导入").arg(imported.ids.size()).arg(imported.rejected));

    TwebInterFace facade;
    RowSendOptions options;
    options.scheduleTime = arguments.scheduleTime;
    options.refreshBalance = false;
    options.waitForOtherSend = [](const QString &holder) {
        say((holder.isEmpty() ? QStringLiteral("另一个程序") : holder) +
            QStringLiteral("正在用同一个数据库发送短信，等待它发送结束……"));
    };
    options.progress = [](const RowSendProgress &progress) {
        if (progress.position > 0)
            say(QStringLiteral("第 %1/%2 条：%3 %4")
                    .arg(progress.position)
                    .arg(progress.maximum)
                    .arg(progress.number, outcome(progress.result)));
    };
    const RowSendReport report = RowSender(facade, data).SendRows(imported.ids, options);
    if (report.result == RowSendReport::Result::Refused) {
        complain(QStringLiteral("短信没有发送，已导入的行留在待发送的短信中"));
        return BadUsage;
    }
    if (report.result == RowSendReport::Result::RecordFailed)
        complain(QStringLiteral("发送记录无法保存，发送已停止：") + report.recordError);
    else if (!report.refusal.isEmpty())
        complain(QStringLiteral("发送已停止：") + report.refusal);
    say(QStringLiteral("共 %1 条：成功 %2 条，失败 %3 条（留在待发送的短信中），结果未知 %4 条")
            .arg(report.total)
            .arg(report.sent)
            .arg(report.failed)
            .arg(report.unknown));
    if (report.unknown > 0)
        complain(
            QStringLiteral("%1条短信的发送结果未知，可能已经发出，请到历史记录中核对").arg(report.unknown));
    const bool allAccepted = imported.rejected == 0 && report.result == RowSendReport::Result::Completed &&
                             report.sent == imported.ids.size();
    return allAccepted ? AllAccepted : SomeFailed;
}
