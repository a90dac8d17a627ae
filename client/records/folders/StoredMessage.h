#pragma once

#include <QDateTime>
#include <QString>
#include <QStringList>
#include <QVariant>

#include <optional>

// One row of the folder query: a stored message, with the name of the contact its number belongs to.
struct StoredMessage
{
    qint64 id = 0; // 编号; 0 for a row that no longer exists
    QString smstype;
    QString committime;
    QString schetime;
    QString sendtext;
    int listcount = 0;
    QString name;
    QString sendlist;
    bool read = true;

    bool isReceived() const { return smstype == QStringLiteral("接收"); }
};

// The number panel's lines for a message: the one number, the lines of its number file, or
// "找不到号码文件" when that file is missing.
QStringList NumberLines(const StoredMessage &message);

// The date, hour and minute of a stored schedule, in either form the sending windows write: 14 digits
// "yyyyMMddhhmmss" (batch sending) or "yyyy-MM-dd hh:mm:00" (spreadsheet batches). Nothing for an empty or
// unreadable value.
std::optional<QDateTime> ParseStoredSchedule(const QString &schetime);
