#pragma once

#include <QDateTime>
#include <QList>
#include <QString>

class TdmData;

// One recharge made from this client, as chargeHis keeps it.
struct ChargeRecord
{
    qint64 id = 0;
    QString accountCode;
    QString cardNumber;
    double balance = 0; // the balance the service reported right after; -999 when that question failed
    QDateTime chargeTime;
};

// The recharges of one account, oldest first. Database errors raise nelvo::Error.
QList<ChargeRecord> ChargeHistory(TdmData &data, const QString &accountCode);
// Stores a recharge and returns it with its key.
ChargeRecord RecordCharge(TdmData &data, const QString &accountCode, const QString &cardNumber,
                          double balance, const QDateTime &when);
void DeleteChargeRecord(TdmData &data, qint64 id);

// Sets the sign-in password of a local user; the number of rows changed (0 when there is no such user).
int SetLocalPassword(TdmData &data, const QString &userName, const QString &newPassword);

// The account password the service accepted, in force for the run and kept in config.ini for the next.
// Raises nelvo::Error when config.ini cannot be written; the run uses the new password all the same.
void KeepAccountPassword(const QString &password);
