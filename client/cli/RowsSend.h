#pragma once

struct SendArguments;
class TdmData;

// nelvosend --rows: the workbook's rows checked as the spreadsheet messages window imports them, stored
// as that window's pending rows, then sent one request a row and filed as the window files them.
// Returns the exit code.
int SendWorkbookRows(const SendArguments &arguments, TdmData &data);
