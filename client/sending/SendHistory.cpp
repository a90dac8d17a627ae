/*
 * Lists an account's accepted sends from the local database and brings the numbers of a chosen
 * history row back into the recipient list. QuerySendHistory binds the account, whole-day bounds
 * and a LIKE pattern built by KeywordPattern. ImportSendHistoryNumbers takes either the single
 * number stored in the row or every line of the number file it names. HistoryImportMessage turns a
 * result that added nothing into the text the window shows.
 */
#include "SendHistory.h"

#include "DataModule.h"
#include "LocalCodec.h"
#include "NumberStore.h"
#include "ProgramFolder.h"
#include "RecipientListModel.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>

namespace {

// Only rows with smstype '发送' and sendstatus 1 are listed; lower() on both sides makes the keyword
// match case-insensitive, and "escape '!'" pairs with the escaping done by KeywordPattern.
const char *const HistoryStatement =
    "select committime, schetime, sendtext, sendlist, listcount, '提交成功' as success from smssendlist "
    "where smstype='发送' and loginid=:pid and sendtime>=:pStartTime and sendtime<=:pEndTime "
    "and sendstatus = 1 and lower(sendtext) like lower(:pSendText) escape '!' order by committime desc";

} // namespace

QString KeywordPattern(const QString &keyword)
{
    QString escaped;
    escaped.reserve(keyword.size() + 2);
    escaped += QLatin1Char('%');
    // Example: "50%_off" becomes "%50!%!_off%", so its "%" and "_" match only themselves; an empty
    // keyword gives "%%", which matches every text.
    for (const QChar c : keyword) {
        if (c == QLatin1Char('!') || c == QLatin1Char('%') || c == QLatin1Char('_'))
            escaped += QLatin1Char('!');
        escaped += c;
    }
    escaped += QLatin1Char('%');
    return escaped;
}

QSqlQuery QuerySendHistory(TdmData &data, const QString &loginId, const SendHistoryFilter &filter)
{
    // The start is 00:00:00 of startDate and the end 23:59:59 of endDate, so both dates count
    // whole; the same date for both gives one day.
    return data.Query(
        QString::fromUtf8(HistoryStatement),
        {{QStringLiteral(":pid"), loginId},
         {QStringLiteral(":pStartTime"), DbDateTime(QDateTime(filter.startDate, QTime(0, 0, 0)))},
         {QStringLiteral(":pEndTime"), DbDateTime(QDateTime(filter.endDate, QTime(23, 59, 59)))},
         {QStringLiteral(":pSendText"), KeywordPattern(filter.keyword)}});
}

HistoryImportResult ImportSendHistoryNumbers(RecipientListModel &list, double listCount,
                                             const QString &sendList)
{
    using Kind = HistoryImportResult::Kind;
    HistoryImportResult result;
    // Checked before any file is touched; AddBulk below can still refuse, and that case is
    // reported the same way.
    if (list.IsSending()) {
        result.kind = Kind::ListBusy;
        return result;
    }
    NumberStore numbers;
    // Only a count of exactly 1 reads sendList as the number; a blank number adds nothing and
    // still reports Added with added 0.
    if (listCount == 1) {
        // A send to one number stores the number itself instead of a file.
        const QString number = sendList.trimmed();
        if (!number.isEmpty())
            numbers.append(number);
    } else {
        result.file = nelvo::resolvePath(sendList);
        QFile file(result.file);
        if (!QFileInfo(file).isFile()) {
            result.kind = Kind::MissingFile;
            return result;
        }
        if (!file.open(QIODevice::ReadOnly)) {
            result.kind = Kind::Unreadable;
            return result;
        }
        const QByteArray bytes = file.readAll();
        // readAll can stop short on a read error, so the device's error is checked after it.
        if (file.error() != QFileDevice::NoError) {
            result.kind = Kind::Unreadable;
            return result;
        }
        // Numbers taken from the operator's number library are stored masked and cannot be sent again.
        if (bytes.contains('*')) {
            result.kind = Kind::Masked;
            return result;
        }
        const QString text = nelvo::decodeLocal(bytes);
        // Trimming each line also drops the "\r" of CRLF lines, and blank lines are skipped.
        for (QStringView line : QStringView(text).split(u'\n')) {
            line = line.trimmed();
            if (!line.isEmpty())
                numbers.append(line);
        }
    }
    // Counted before numbers is moved into AddBulk.
    result.added = numbers.size();
    if (!list.AddBulk(std::move(numbers), RecipientListModel::Limit::Keep)) {
        // A refused list reports added 0, so the result never claims numbers that were not taken.
        result.kind = Kind::ListBusy;
        result.added = 0;
    }
    return result;
}

QString HistoryImportMessage(const HistoryImportResult &result)
{
    using Kind = HistoryImportResult::Kind;
    const QString file = QDir::toNativeSeparators(result.file);
    switch (result.kind) {
    case Kind::Added:
    case Kind::ListBusy:
        return QString();
    case Kind::Masked:
        return QStringLiteral("刚才的历史记录中包含从号码库中获取的号码，由于号码被隐藏，无法二次引用。");
    case Kind::MissingFile:
        return QStringLiteral("号码文件“%1”已经不存在，无法导入这次发送的号码！").arg(file);
    case Kind::Unreadable:
        return QStringLiteral("无法读取号码文件“%1”，请确认它没有被其他程序占用！").arg(file);
    }
    // Reached only for a value outside the enumeration.
    return QString();
}
