/*
 * Writes a folder's messages to a workbook. It reads every outstanding key first so no row is
 * missed, writes a title row, then one row per number line of each message, and saves to the path.
 */
#include "FolderExport.h"

#include "FolderMessages.h"
#include "Workbook.h"

void ExportFolderMessages(FolderMessages &messages, const QString &path)
{
    messages.FetchAll();
    nelvo::Workbook workbook;
    nelvo::Worksheet &sheet = workbook.sheet(1);
    const QStringList titles{QStringLiteral("短信类型"), QStringLiteral("发送或接收时间"),
                             QStringLiteral("号码实名"), QStringLiteral("手机号码"), QStringLiteral("内容")};
    for (int column = 0; column < titles.size(); ++column)
        sheet.setText(1, column + 1, titles.at(column));
    // Numbers keep their leading zeros as text.
    sheet.setColumnFormat(QStringLiteral("D:D"), QStringLiteral("@"));
    // Row 1 holds the titles, and each message ends with a skipped row. For messages with 2 and 1
    // number lines, they fill rows 2–3 and 5, leaving rows 4 and 6 empty.
    int row = 1;
    for (int i = 0; i < messages.rowCount(); ++i) {
        const StoredMessage message = messages.Row(i);
        for (const QString &number : NumberLines(message)) {
            ++row;
            sheet.setText(row, 4, number);
            sheet.setText(row, 1, message.smstype);
            sheet.setText(row, 2, message.committime);
            sheet.setText(row, 3, message.name);
            sheet.setText(row, 5, message.sendtext);
        }
        ++row;
    }
    workbook.saveAs(path);
}
