/*
 * Turns a stored message into the lines its number panel lists, and a stored schedule text into a
 * date and time.
 */
#include "StoredMessage.h"

#include "ProgramFolder.h"

#include <QFile>
#include <QTextStream>

QStringList NumberLines(const StoredMessage &message)
{
    // A count of one means sendlist holds the number itself; otherwise it names a number file,
    // resolved through nelvo::resolvePath.
    if (message.listcount == 1)
        return {message.sendlist};
    QFile file(nelvo::resolvePath(message.sendlist));
    if (message.sendlist.isEmpty() || !file.open(QIODevice::ReadOnly | QIODevice::Text))
        return {QStringLiteral("找不到号码文件")};
    QStringList lines;
    QTextStream in(&file);
    QString line;
    while (in.readLineInto(&line))
        lines << line;
    return lines;
}

std::optional<QDateTime> ParseStoredSchedule(const QString &schetime)
{
    const QString text = schetime.trimmed();
    // The forms are tried in order and the first that reads wins; only the dashed form takes a
    // one-digit hour.
    for (const char *form : {"yyyyMMddhhmmss", "yyyy-MM-dd hh:mm:ss", "yyyy-MM-dd h:mm:ss", "yyyyMMddhhmm"}) {
        const QDateTime when = QDateTime::fromString(text, QLatin1String(form));
        if (when.isValid())
            return when;
    }
    return std::nullopt;
}
