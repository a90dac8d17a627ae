#pragma once

#include <QDate>
#include <QList>
#include <QSet>
#include <QSqlQuery>
#include <QString>

#include <array>
#include <cstdint>

class TdmData;

// Spreadsheet messages: one number and a text of its own per row. Imported rows wait in folder 4 of
// smssendlist ("pending") until a send files them as sent (folder 2) or as outcome unknown (folder 3).

// The statement of the empty template the user fills in: titles "手机号码" and "短信内容", no rows.
extern const QString kMessageTemplateSql;

// What the import makes of one row of a filled file.
struct MessageRowCheck
{
    enum class Kind
    {
        Accepted,
        Skipped, // no number: nothing said, as for an empty line
        Rejected
    };
    Kind kind = Kind::Skipped;
    QString number; // without the blanks around it
    QString text;   // line breaks as CR LF, as measured and sent
    QString reason; // the log line of a rejected row
};

// The length against the number's carrier limit comes first, so that a long text with a bad number
// reports the length. `lengths` are the characters a message may hold per carrier class, as the gateway
// reported them for the account.
MessageRowCheck CheckMessageRow(int sheetRow, const QString &numberCell, const QString &textCell,
                                const std::array<int32_t, 4> &lengths);

// "yyyy-MM-dd hh:mm:00" from the date and the hour and minute items: this window's scheduled time form.
QString RowScheduleTimeText(const QDate &date, const QString &hour, const QString &minute);

struct PendingRow
{
    qint64 id = 0; // 编号
    QString number;
    QString text;
    int folder = 4; // where it waits: 4, or 3 for a single-number failure of the compose window
};

// Appends pending rows of one account with one prepared statement (an import writes 100,000 of them).
class PendingRowWriter
{
public:
    PendingRowWriter(TdmData &data, const QString &loginId);
    // Returns the new row's 编号; raises nelvo::Error when the database refuses.
    qint64 Append(const QString &number, const QString &text);

private:
    QSqlQuery m_insert;
    QString m_loginId;
};

// Rows equal to one being sent already: the same account, number and text, pending (folder 4, or a
// single-number failure of the compose window), or sent or of unknown outcome in the last
// kRecentRowDays days. A file imported a second time would otherwise send every row again.
constexpr int kRecentRowDays = 3;
class RecentRowMatcher
{
public:
    // Raises nelvo::Error when the database refuses.
    RecentRowMatcher(TdmData &data, const QString &loginId);
    bool Matches(const QString &number, const QString &text) const;

private:
    static QString key(const QString &number, const QString &text);
    QSet<QString> m_rows;
};
// "第2、5行" with the first rows named and the rest counted, for a message about many rows.
QString SheetRowList(const QList<int> &rows);

// The rows the window shows and sends, in the order they were imported: the account's unsent
// single-number rows (which include single-number failures of the compose window's sends).
QList<PendingRow> LoadPendingRows(TdmData &data, const QString &loginId);
// Those of `ids` that are still unsent, in the order given.
QList<PendingRow> LoadUnsentRows(TdmData &data, const QList<qint64> &ids);
// Deletes those of `ids` that are still unsent, in one transaction; returns how many went. Raises
// nelvo::Error (and deletes nothing) when the database refuses.
int DeleteUnsentRows(TdmData &data, const QList<qint64> &ids);
