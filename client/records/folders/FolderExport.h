#pragma once

#include <QString>

class FolderMessages;

// Writes the shown messages to a workbook: titles in row 1, then for each message one row per number line
// (as the number panel shows them) and one empty row after it. The format follows the extension (.xls,
// .xlsx, .csv). Failures raise SpreadsheetError and leave no file behind.
void ExportFolderMessages(FolderMessages &messages, const QString &path);
