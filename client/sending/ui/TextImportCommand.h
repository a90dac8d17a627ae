#pragma once

#include <QStringList>

class RecipientListModel;
class TLogMgr;

// The window's side of the text import, through the prompts.

// The notice about rejected tokens: saves them and asks whether to open the file in the text editor.
void ReportRejectedTokens(const QStringList &rejected);

// The text-import command ("文本导入"): the file choice, the import and the notice. The caller shows
// the busy cursor and refreshes nothing else: the list signals its new count.
void ImportTextFileCommand(RecipientListModel &list, TLogMgr *log);
