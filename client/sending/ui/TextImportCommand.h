#pragma once

#include <QString>
#include <QStringList>

class RecipientListModel;
class TLogMgr;

// The window's side of the text import, through the prompts.

// The notice about rejected tokens: saves them and asks whether to open the file in the text editor.
void ReportRejectedTokens(const QStringList &rejected);

// The text-import command ("文本导入") for the file the user chose: the import and the notice. It shows the
// busy cursor while it reads; the caller refreshes nothing else: the list signals its new count.
void ImportTextFileCommand(RecipientListModel &list, const QString &path, TLogMgr *log);
