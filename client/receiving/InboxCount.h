#pragma once

#include <QString>

class TdmData;

// Messages of an account's inbox (folder 1) not read yet; -1 when the database cannot be asked now.
int UnreadInboxCount(TdmData &data, const QString &loginId);
