/*
 * Keeps the recharges made from this client in the chargeHis table, changes a local user's sign-in
 * password in the user table, and writes the account password to config.ini. ChargeHistory reads a
 * whole account's recharges back as records. RecordCharge returns the record it stored with its
 * new key and stored time, so a caller can show the row without reading the table again.
 * DeleteChargeRecord removes a row by that same key.
 */
#include "AccountRecords.h"

#include "DataModule.h"
#include "IniFile.h"
#include "TgParams.h"

#include <QSqlQuery>
#include <QVariant>

QList<ChargeRecord> ChargeHistory(TdmData &data, const QString &accountCode)
{
    // Ordering by time and then by key keeps two recharges stored in the same second in the order
    // they were made.
    QSqlQuery query =
        data.Query(QStringLiteral("select 编号, sn, cardnum, balance, chargetime from chargeHis "
                                  "where sn = :pid order by chargetime, 编号"),
                   {{QStringLiteral(":pid"), accountCode}});
    QList<ChargeRecord> records;
    while (query.next()) {
        // Earlier versions stored -999 for a balance they could not read.
        std::optional<double> balance;
        // Both a NULL and the -999 marker read as no balance.
        if (!query.value(3).isNull() && query.value(3).toDouble() != -999.0)
            balance = query.value(3).toDouble();
        records.append({query.value(0).toLongLong(), query.value(1).toString(), query.value(2).toString(),
                        balance, DateTimeFromDb(query.value(4))});
    }
    return records;
}

ChargeRecord RecordCharge(TdmData &data, const QString &accountCode, const QString &cardNumber,
                          const std::optional<double> &balance, const QDateTime &when)
{
    QSqlQuery query = data.Query(
        QStringLiteral("insert into chargeHis (sn, cardnum, balance, chargetime) "
                       "values (:sn, :cardnum, :balance, :chargetime)"),
        {{QStringLiteral(":sn"), accountCode},
         {QStringLiteral(":cardnum"), cardNumber},
         {QStringLiteral(":balance"), balance ? QVariant(*balance) : QVariant(QMetaType(QMetaType::Double))},
         {QStringLiteral(":chargetime"), DbDateTime(when)}});
    // Stored to the second, shown as stored.
    const QDateTime stored = DateTimeFromDb(DbDateTime(when));
    return {query.lastInsertId().toLongLong(), accountCode, cardNumber, balance, stored};
}

void DeleteChargeRecord(TdmData &data, qint64 id)
{
    // An id that no longer exists deletes nothing and raises nothing.
    data.Query(QStringLiteral("delete from chargeHis where 编号 = :id"), {{QStringLiteral(":id"), id}});
}

int SetLocalPassword(TdmData &data, const QString &userName, const QString &newPassword)
{
    // user is quoted because it is an SQL keyword.
    QSqlQuery query =
        data.Query(QStringLiteral("update  \"user\"  set  defaultpwd = :userpwd\n"
                                  "where  defaultname =:username"),
                   {{QStringLiteral(":userpwd"), newPassword}, {QStringLiteral(":username"), userName}});
    // This is 0 when no user has that name, and more than 1 if several users share it.
    return query.numRowsAffected();
}

void KeepAccountPassword(const QString &password)
{
    IniWriteStr(ConfigIniPath(), QStringLiteral("Account"), QStringLiteral("AccountPwd"), password);
}
