#pragma once

#include <QDate>
#include <QSqlQuery>
#include <QString>

class RecipientListModel;
class TdmData;

// What the send history lists: the account's accepted sends between two dates (whole days) whose text
// contains the keyword, newest submission first.
struct SendHistoryFilter
{
    QDate startDate;
    QDate endDate;
    QString keyword; // matched literally; empty matches every text
};

// Runs the history statement with every value bound. Columns: committime, schetime, sendtext, sendlist,
// listcount, success ("提交成功"). Raises nelvo::Error with the database's message.
QSqlQuery QuerySendHistory(TdmData &data, const QString &loginId, const SendHistoryFilter &filter);

// The LIKE pattern of a keyword: its own "%", "_" and "!" escaped with "!", wrapped in "%".
QString KeywordPattern(const QString &keyword);

struct HistoryImportResult
{
    enum class Kind
    {
        Added,
        Masked,      // the number file holds masked numbers ("*"): nothing added
        MissingFile, // the number file is gone
        Unreadable,  // the number file cannot be read
        ListBusy     // a send owns the list
    };
    Kind kind = Kind::Added;
    qsizetype added = 0;
    QString file; // the number file, for the messages
};

// Takes the numbers of one history row back into the list: the number itself when the row went to one
// number, otherwise every line of its number file. The numbers were checked when they were first sent;
// they are not checked again and leave the one-message limit to the next recalculation.
HistoryImportResult ImportSendHistoryNumbers(RecipientListModel &list, double listCount,
                                             const QString &sendList);

// The texts the window shows for a result that added nothing; empty for Added.
QString HistoryImportMessage(const HistoryImportResult &result);
