#include "SendRecords.h"

#include "Clock.h"
#include "DataModule.h"
#include "NelvoError.h"
#include "NumberStore.h"
#include "SendListFiles.h"

#include <QCryptographicHash>
#include <QDir>
#include <QScopeGuard>
#include <QSqlError>
#include <QSqlQuery>
#include <QSysInfo>

namespace {

const QString kInsertRow = QStringLiteral(
    "insert into smssendlist "
    "(loginid,sendlist,sendtext,sendtime,schetime,listcount,committime,sequence,smsfolder,sendstatus)\n"
    "values(:Ploginid,:Psendlist,:Psendtext,:Psendtime,:Pschetime,:plistcount,:pcommittime,"
    ":psequence,:psmsfolder,:psendstatus)");

// The marks' table comes with the schema, which every connection brings up to date when it opens.

// The marks live in the database, which desktops may share; the journals live on each desktop's own disk,
// where two desktops can give journals the same name. A mark's key therefore names the desktop as well:
// a digest of the machine and of the folder its journals are in, so that it stays the same from one run
// to the next and needs nothing stored. Marks written before carry the journal's name alone.
QString desktopPrefix()
{
    const QString folder = SendListFolder();
    const QString canonical = QDir(folder).canonicalPath();
    const QByteArray who = QSysInfo::machineUniqueId() + '\n' + QSysInfo::machineHostName().toUtf8() + '\n' +
                           (canonical.isEmpty() ? folder : canonical).toUtf8();
    return QString::fromLatin1(QCryptographicHash::hash(who, QCryptographicHash::Sha1).toHex().left(16)) +
           QLatin1Char('/');
}

QString markKey(const QString &journal)
{
    return desktopPrefix() + journal;
}

// An empty text is stored as empty text; a null one would become NULL.
QString textValue(const QString &text)
{
    return text.isNull() ? QStringLiteral("") : text;
}

} // namespace

void WriteSendRecord(TdmData &data, const SendRecord &record)
{
    const NumberStore &numbers = *record.numbers;
    const QString when = DbDateTime(nelvo::now());
    const QVariant noTime{QMetaType(QMetaType::QString)};
    const bool keepSequence = record.accepted || record.outcomeUnknown;
    data.Query(
        kInsertRow,
        {{QStringLiteral(":Ploginid"), textValue(record.loginId)},
         {QStringLiteral(":Psendlist"), textValue(numbers.size() == 1 ? numbers.at(0) : record.numberFile)},
         {QStringLiteral(":Psendtext"), textValue(record.text)},
         {QStringLiteral(":Psendtime"), when},
         {QStringLiteral(":Pschetime"), textValue(record.scheduleTime)},
         {QStringLiteral(":plistcount"), double(numbers.size())},
         {QStringLiteral(":pcommittime"), record.accepted ? QVariant(when) : noTime},
         {QStringLiteral(":psequence"), textValue(keepSequence ? record.sequence : QString())},
         {QStringLiteral(":psmsfolder"), record.accepted ? 2 : 3},
         {QStringLiteral(":psendstatus"), record.accepted ? 1 : (record.outcomeUnknown ? 2 : 0)}});
}

void WriteSendRecord(TdmData &data, const SendRecord &record, const SendRecordMark &mark)
{
    WriteSendRecords(data, {{record, mark}});
}

void WriteSendRecords(TdmData &data, const QList<SendRecordRow> &rows)
{
    if (rows.isEmpty())
        return;
    QSqlDatabase db = data.conData();
    if (!db.transaction())
        throw nelvo::Error(db.lastError().text());
    auto rollback = qScopeGuard([&db] { db.rollback(); });
    for (const SendRecordRow &row : rows) {
        WriteSendRecord(data, row.record);
        data.Query(
            QStringLiteral("insert into sendjournal (journal, part, kind) values (:journal, :part, :kind)"),
            {{QStringLiteral(":journal"), markKey(row.mark.journal)},
             {QStringLiteral(":part"), row.mark.part},
             {QStringLiteral(":kind"), row.mark.kind}});
    }
    if (!db.commit())
        throw nelvo::Error(db.lastError().text());
    rollback.dismiss();
}

QMap<int, QSet<QString>> RecordedKinds(TdmData &data, const QString &journal)
{
    QSqlQuery query = data.Query(
        QStringLiteral("select part, kind from sendjournal where journal = :key or journal = :journal"),
        {{QStringLiteral(":key"), markKey(journal)}, {QStringLiteral(":journal"), journal}});
    QMap<int, QSet<QString>> kinds;
    while (query.next())
        kinds[query.value(0).toInt()].insert(query.value(1).toString());
    return kinds;
}

void ForgetRecordMarks(TdmData &data, const QString &journal)
{
    data.Query(QStringLiteral("delete from sendjournal where journal = :key or journal = :journal"),
               {{QStringLiteral(":key"), markKey(journal)}, {QStringLiteral(":journal"), journal}});
}

void ForgetOrphanRecordMarks(TdmData &data, const QStringList &existing)
{
    const QString prefix = desktopPrefix();
    QSqlQuery query = data.ExecuteText(QStringLiteral("select distinct journal from sendjournal"));
    QStringList orphans;
    while (query.next()) {
        const QString key = query.value(0).toString();
        // Another desktop's marks are that desktop's to forget. An unqualified mark on a server may be
        // one too, written before the keys named the desktop; only a file of our own is surely ours.
        const bool ours = key.startsWith(prefix) || (!key.contains(QLatin1Char('/')) && !data.IsServer());
        const QString journal = key.startsWith(prefix) ? key.mid(prefix.size()) : key;
        if (ours && !existing.contains(journal))
            orphans.append(journal);
    }
    for (const QString &journal : std::as_const(orphans))
        ForgetRecordMarks(data, journal);
}

QString SendRecordsProblem(TdmData &data)
{
    if (!data.Open())
        return data.OpenError();
    QSqlDatabase db = data.conData();
    if (!db.transaction())
        return QStringLiteral("数据库无法写入发送记录：") + db.lastError().text();
    QString problem;
    const QStringList trials = {
        QStringLiteral("insert into smssendlist (loginid,sendlist,sendtext,listcount,sendstatus,smsfolder) "
                       "values ('','','',0,0,3)"),
        QStringLiteral("insert into sendjournal (journal, part, kind) values ('', 0, '')")};
    for (const QString &trial : trials) {
        QSqlQuery query(db);
        if (!query.exec(trial)) {
            if (query.lastError().nativeErrorCode() != QLatin1String("5"))
                problem = QStringLiteral("数据库无法写入发送记录：") + query.lastError().text();
            break;
        }
    }
    db.rollback();
    return problem;
}
