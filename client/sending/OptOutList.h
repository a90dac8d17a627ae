#pragma once

#include "NumberStore.h"

#include <QList>
#include <QSet>
#include <QString>
#include <QStringList>

class TdmData;

// One number that asked for no more messages, as the 退订名单 window shows it.
struct OptOutEntry
{
    QString number;
    QString when;   // yyyy-MM-dd hh:mm:ss
    QString source; // the received text, "手工添加" or "导入"
};

// The opt-out list of one account: numbers that no send of that account may reach. Numbers come from
// received answers, the user's hand or an import; only the user takes one out again. Statements are
// plain SQL with bound values, for SQLite and PostgreSQL alike. Failures raise nelvo::Error.
class OptOutList
{
public:
    static const QString kManual;   // "手工添加"
    static const QString kImported; // "导入"

    OptOutList(TdmData &data, const QString &loginId);

    // The number as kept: blanks, "-" and a leading +86/0086 go, so that "+86 139-0013-9000" and
    // "13900139000" are one entry. Empty when nothing of a number is left.
    static QString Normalise(const QString &number);

    // Puts the number on the list unless it is there already; true when it was added. Runs inside the
    // caller's transaction when there is one (the receive run files answer and opt-out together).
    bool Add(const QString &number, const QString &source);
    // Takes the numbers off the list; returns how many were on it.
    int Remove(const QStringList &numbers);
    qsizetype Count();
    bool Contains(const QString &number);
    // Those of `numbers` (as kept) that are listed, asked in a few statements however many there are.
    QSet<QString> ListedAmong(const QStringList &numbers);
    // Entries whose number contains `part` (all for an empty one), by number, at most `limit`.
    QList<OptOutEntry> Find(const QString &part, int limit = 1000);
    // Every listed number, sorted, ready to be taken out of a recipient list.
    NumberStore Numbers();

    // The statement and values that list the entries for an export, newest state.
    QString ExportSql() const;
    QList<std::pair<QString, QVariant>> ExportParams() const;

private:
    TdmData &m_data;
    QString m_loginId;
};

// What a send took out of its recipients because they opted out, and where their numbers were written.
struct OptOutExclusion
{
    NumberStore numbers;
    QString file; // a send-list file "…optout.txt" beside the failed numbers; empty when none went
    qsizetype count() const { return numbers.size(); }
};

// "已排除退订号码 N 个", as the confirmation and the final message say it.
QString OptOutExclusionText(qsizetype count);

// Takes out of a sorted recipient store, and returns in order, every number on `listed` (the account's
// list, sorted), also one written another way than the list keeps it: with the country code ("+86…",
// "0086…"), blanks or dashes (Normalise).
NumberStore TakeOptedOut(NumberStore &recipients, const NumberStore &listed);

// Takes the listed numbers out of a sorted recipient store and writes them to their file. Raises
// nelvo::Error when the list cannot be read or the file cannot be written; nothing has gone out then.
OptOutExclusion ExcludeOptedOut(TdmData &data, const QString &loginId, NumberStore &recipients);
