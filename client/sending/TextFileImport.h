#pragma once

#include <QString>
#include <QStringList>

class RecipientListModel;
class TLogMgr;

struct TextImportResult
{
    qsizetype added = 0;
    // Tokens that are not mobile numbers, in file order; empty tokens are no numbers at all and are left out.
    QStringList rejected;
    // Why reading stopped early; the numbers read before stay in the list.
    QString readError;
};

// Reads a text file of numbers into the list in one bulk step: lines (CR LF, LF or CR) in the local code
// page (UTF-8 when the file starts with its byte order mark), each cut at every "," front to back, each
// token trimmed; numbers that IsMobileNumber accepts join the list as AddMobile would add them, as does
// the number at the head of a token whose rest, after a blank or a tab, is a name without digits;
// every other non-empty token is rejected. A read error is written to `log`.
TextImportResult ImportNumberTextFile(RecipientListModel &list, const QString &path, TLogMgr *log);

// Where rejected tokens are saved: InputError.txt in the send-list folder. Raises nelvo::Error when that
// folder cannot be made.
QString RejectedTokensFile();
// Saves the rejected tokens there, one a line, replacing an older file; raises nelvo::Error naming the
// file when it cannot be written.
void SaveRejectedTokens(const QStringList &rejected);
// The window's notice: saves the tokens and asks whether to open the file in the text editor.
void ReportRejectedTokens(const QStringList &rejected);

// The text-import command ("文本导入") for the file the user chose: the import and the notice. It shows the
// busy cursor while it reads; the caller refreshes nothing else: the list signals its new count.
void ImportTextFileCommand(RecipientListModel &list, const QString &path, TLogMgr *log);
