/*
 * Compares what the program recorded in smssendlist with what the fake gateway journal says it
 * accepted, keyed by message text and then by number. read expands each database row into its
 * numbers, reading list files for rows whose listcount is not 1. It also counts journal
 * acceptances per text and number. The query methods then count missing, duplicated or unmatched
 * pairs.
 */
#include "SendAudit.h"

#include "DataModule.h"

#include <QFile>
#include <QJsonArray>
#include <QSqlQuery>

SendAudit SendAudit::read(const DatabaseSettings &database, const QList<QJsonObject> &gatewayJournal)
{
    SendAudit audit;
    {
        // The database object lives only in this block, so its connection closes before the
        // journal is processed. If Open fails, recorded stays empty.
        TdmData data(database);
        if (data.Open()) {
            QSqlQuery query = data.ExecuteText(QStringLiteral(
                "select sendtext, sendlist, listcount, smsfolder, sendstatus from smssendlist"));
            while (query.next()) {
                const QString text = query.value(0).toString();
                const QString list = query.value(1).toString();
                // Column 3 is smsfolder and column 4 is sendstatus; every number of the row gets
                // this same pair.
                const Recorded row{query.value(3).toInt(), query.value(4).toInt()};
                QStringList numbers;
                // A listcount of 1 means sendlist holds the number itself; otherwise it is a path
                // to a file with one number per line.
                if (query.value(2).toInt() == 1) {
                    numbers.append(list);
                } else {
                    QFile file(list);
                    if (!file.open(QIODevice::ReadOnly)) {
                        // An unreadable list file is noted, and its row contributes no numbers.
                        audit.unreadableFiles.append(list);
                        continue;
                    }
                    // Lines are trimmed, so trailing CR characters and blank lines are dropped.
                    for (const QByteArray &line : file.readAll().split('\n'))
                        if (!line.trimmed().isEmpty())
                            numbers.append(QString::fromLatin1(line.trimmed()));
                }
                for (const QString &number : std::as_const(numbers))
                    audit.recorded[text][number].append(row);
            }
        }
    }

    // Each journal entry may carry several numbers, and each occurrence of a number adds one to
    // its text and number pair.
    for (const QJsonObject &entry : gatewayJournal)
        for (const QJsonValue &number : entry.value(QStringLiteral("numbers")).toArray())
            ++audit.accepted[entry.value(QStringLiteral("content")).toString()][number.toString()];
    return audit;
}

qsizetype SendAudit::missing(const QStringList &texts, const QStringList &numbers) const
{
    qsizetype count = 0;
    for (const QString &text : texts)
        for (const QString &number : numbers)
            count += recorded.value(text).value(number).isEmpty();
    return count;
}

qsizetype SendAudit::recordedTwice() const
{
    qsizetype count = 0;
    for (const auto &numbers : recorded)
        for (const auto &rows : numbers)
            count += rows.size() > 1;
    return count;
}

qsizetype SendAudit::acceptedTwice() const
{
    qsizetype count = 0;
    for (const auto &numbers : accepted)
        for (int times : numbers)
            count += times > 1;
    return count;
}

qsizetype SendAudit::count(int folder, int status) const
{
    qsizetype count = 0;
    for (const auto &numbers : recorded)
        for (const auto &rows : numbers)
            for (const Recorded &row : rows)
                count += row.folder == folder && row.status == status;
    return count;
}

qsizetype SendAudit::acceptedButNotAtGateway() const
{
    qsizetype count = 0;
    for (auto text = recorded.cbegin(); text != recorded.cend(); ++text)
        for (auto number = text->cbegin(); number != text->cend(); ++number)
            for (const Recorded &row : *number)
                count += row.folder == 2 && accepted.value(text.key()).value(number.key()) == 0;
    return count;
}
