#pragma once

#include <QDateTime>
#include <QList>
#include <QString>

#include <optional>

class TdmData;

// One recharge made from this client, as chargeHis keeps it.
struct ChargeRecord
{
    qint64 id = 0;
    QString accountCode;
    QString cardNumber;
    std::optional<double> balance; // the balance the service reported right after; none when that failed
    QDateTime chargeTime;
};

// The recharges of one account, oldest first. Database errors raise nelvo::Error.
QList<ChargeRecord> ChargeHistory(TdmData &data, const QString &accountCode);
// Stores a recharge and returns it with its key.
ChargeRecord RecordCharge(TdmData &data, const QString &accountCode, const QString &cardNumber,
                          const std::optional<double> &balance, const QDateTime &when);
void DeleteChargeRecord(TdmData &data, qint64 id);

// Sets the sign-in password of a local user; the number of rows changed (0 when there is no such user).
int SetLocalPassword(TdmData &data, const QString &userName, const QString &newPassword);

// Keeps the account password the service accepted in config.ini for the next run; the window puts it in
// force for this one. Raises nelvo::Error when config.ini cannot be written.
void KeepAccountPassword(const QString &password);
