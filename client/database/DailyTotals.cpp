#include "DailyTotals.h"

#include "Schema.h"

namespace {

// The expressions over one row of smssendlist, `r` naming it (new, old, or the table in the rebuild). They
// are written once for both stores and both kinds of trigger, so that a row is always taken away under the
// key it was added with.
struct RowTerms
{
    QString counted, loginid, sendday, kind, carrier, textlen, numbers;
};

RowTerms termsOf(const QString &r)
{
    RowTerms t;
    const QString received = r + QStringLiteral(".smstype = '接收'");
    t.counted = QStringLiteral("%1.sendtime IS NOT NULL AND (%2 OR (coalesce(%1.smsfolder, 0) <> 4 AND "
                               "%1.sendstatus IN (0, 1, 2)))")
                    .arg(r, received);
    // The account in lower case, compared byte for byte: as case-blind as smssendlist.loginid for the
    // account codes (ASCII), without PostgreSQL's ICU comparison for every key a trigger or a query meets.
    // The collation is named so that the server does not have to choose between the column's and that of
    // a trigger's record field.
    t.loginid = QStringLiteral("lower(coalesce(%1.loginid, '')) COLLATE \"binary\"").arg(r);
    t.sendday = QStringLiteral("substr(%1.sendtime, 1, 10)").arg(r);
    t.kind = QStringLiteral("CASE WHEN %2 THEN 3 ELSE %1.sendstatus END").arg(r, received);
    // CarrierClass in SQL: "0…" PHS, 131-133 Unicom, 189 Telecom, anything else Mobile. A row of one number
    // holds the number itself; a row of several names their file.
    t.carrier = QStringLiteral("CASE WHEN %2 THEN 0 WHEN coalesce(%1.listcount, 0) <> 1 THEN 4 "
                               "WHEN substr(%1.sendlist, 1, 1) = '0' THEN 3 "
                               "WHEN substr(%1.sendlist, 1, 3) IN ('131', '132', '133') THEN 0 "
                               "WHEN substr(%1.sendlist, 1, 3) = '189' THEN 2 ELSE 1 END")
                    .arg(r, received);
    t.textlen =
        QStringLiteral("CASE WHEN %2 THEN 0 ELSE coalesce(length(%1.sendtext), 0) END").arg(r, received);
    t.numbers = QStringLiteral("coalesce(%1.listcount, 0)").arg(r);
    return t;
}

QString keyOf(const RowTerms &t)
{
    return QStringLiteral("loginid = %1 AND sendday = %2 AND kind = %3 AND carrier = %4 AND textlen = %5")
        .arg(t.loginid, t.sendday, t.kind, t.carrier, t.textlen);
}

// PostgreSQL adds in one statement. SQLite would give an upsert inside a trigger a statement journal of
// its own, a temporary file per row written (a million rows took minutes); an insert that ignores an
// existing key and an update of the figures need none.
QString addRow(const RowTerms &t, bool server)
{
    if (server)
        return QStringLiteral(
                   "INSERT INTO smsdaytotal (loginid, sendday, kind, carrier, textlen, numbers, rowcount) "
                   "VALUES (%1, %2, %3, %4, %5, %6, 1) "
                   "ON CONFLICT (loginid, sendday, kind, carrier, textlen) DO UPDATE SET "
                   "numbers = smsdaytotal.numbers + excluded.numbers, "
                   "rowcount = smsdaytotal.rowcount + 1")
            .arg(t.loginid, t.sendday, t.kind, t.carrier, t.textlen, t.numbers);
    return QStringLiteral(
               "INSERT OR IGNORE INTO smsdaytotal (loginid, sendday, kind, carrier, textlen, numbers, "
               "rowcount) VALUES (%1, %2, %3, %4, %5, 0, 0); "
               "UPDATE smsdaytotal SET numbers = numbers + %6, rowcount = rowcount + 1 WHERE %7")
        .arg(t.loginid, t.sendday, t.kind, t.carrier, t.textlen, t.numbers, keyOf(t));
}

QString takeRow(const RowTerms &t)
{
    const QString key = keyOf(t);
    return QStringLiteral("UPDATE smsdaytotal SET numbers = numbers - %1, rowcount = rowcount - 1 WHERE %2; "
                          "DELETE FROM smsdaytotal WHERE %2 AND rowcount <= 0")
        .arg(t.numbers, key);
}

// The columns whose change can move a row between totals; marking a message read does not fire.
const QString kWatchedColumns =
    QStringLiteral("loginid, sendlist, sendtext, sendtime, listcount, smsfolder, smstype, sendstatus");

// Made anew at every schema change, as the server's are replaced: a changed definition takes effect.
QStringList sqliteTriggers()
{
    const RowTerms added = termsOf(QStringLiteral("new"));
    const RowTerms taken = termsOf(QStringLiteral("old"));
    const QString when[] = {QStringLiteral("AFTER INSERT"), QStringLiteral("AFTER DELETE"),
                            QStringLiteral("AFTER UPDATE OF ") + kWatchedColumns,
                            QStringLiteral("AFTER UPDATE OF ") + kWatchedColumns};
    const QString names[] = {QStringLiteral("smsdaytotal_insert"), QStringLiteral("smsdaytotal_delete"),
                             QStringLiteral("smsdaytotal_update_old"),
                             QStringLiteral("smsdaytotal_update_new")};
    const QString bodies[][2] = {{added.counted, addRow(added, false)},
                                 {taken.counted, takeRow(taken)},
                                 {taken.counted, takeRow(taken)},
                                 {added.counted, addRow(added, false)}};
    QStringList statements;
    for (int i = 0; i < 4; ++i)
        statements << QStringLiteral("DROP TRIGGER IF EXISTS %1").arg(names[i])
                   << QStringLiteral("CREATE TRIGGER %1 %2 ON smssendlist WHEN %3 BEGIN %4; END")
                          .arg(names[i], when[i], bodies[i][0], bodies[i][1]);
    return statements;
}

QStringList serverTriggers()
{
    const RowTerms added = termsOf(QStringLiteral("NEW"));
    const RowTerms taken = termsOf(QStringLiteral("OLD"));
    return {
        QStringLiteral(
            "CREATE OR REPLACE FUNCTION smsdaytotal_track() RETURNS trigger LANGUAGE plpgsql AS $body$\n"
            "BEGIN\n"
            "  IF TG_OP <> 'INSERT' THEN IF %1 THEN %2; END IF; END IF;\n"
            "  IF TG_OP <> 'DELETE' THEN IF %3 THEN %4; END IF; END IF;\n"
            "  RETURN NULL;\n"
            "END\n"
            "$body$")
            .arg(taken.counted, takeRow(taken), added.counted, addRow(added, true)),
        QStringLiteral("CREATE OR REPLACE TRIGGER smsdaytotal_track AFTER INSERT OR DELETE OR UPDATE OF %1 "
                       "ON smssendlist FOR EACH ROW EXECUTE FUNCTION smsdaytotal_track()")
            .arg(kWatchedColumns),
    };
}

} // namespace

QStringList DailyTotalStatements(const QSqlDatabase &db)
{
    const bool server = IsServerConnection(db);
    QStringList statements{
        QStringLiteral("CREATE TABLE IF NOT EXISTS smsdaytotal (loginid %1 COLLATE \"binary\", sendday %2, "
                       "kind INTEGER, "
                       "carrier INTEGER, textlen INTEGER, numbers DOUBLE PRECISION, rowcount INTEGER)")
            .arg(server ? QStringLiteral("VARCHAR") : QStringLiteral("VARCHAR(50)"),
                 server ? QStringLiteral("VARCHAR") : QStringLiteral("VARCHAR(10)")),
        QStringLiteral("CREATE UNIQUE INDEX IF NOT EXISTS smsdaytotal_key ON smsdaytotal "
                       "(loginid, sendday, kind, carrier, textlen)"),
    };
    statements << (server ? serverTriggers() : sqliteTriggers());
    // From scratch at every schema change: the totals are whatever the rows say.
    const RowTerms t = termsOf(QStringLiteral("smssendlist"));
    statements << QStringLiteral("DELETE FROM smsdaytotal")
               << QStringLiteral(
                      "INSERT INTO smsdaytotal (loginid, sendday, kind, carrier, textlen, numbers, rowcount) "
                      "SELECT %1, %2, %3, %4, %5, sum(%6), count(*) FROM smssendlist WHERE %7 "
                      "GROUP BY %1, %2, %3, %4, %5")
                      .arg(t.loginid, t.sendday, t.kind, t.carrier, t.textlen, t.numbers, t.counted);
    return statements;
}
