/*
 * Keeps each recvSMS reply in its own file until Remove deletes it, so a reply still waits on disk
 * if the program ends before its messages are stored. Reserve creates a uniquely named ".part"
 * file and allocates ReservedBytes on disk ahead of a request. Keep writes the entry as compact
 * JSON into that reservation, cuts the file to size, syncs it and renames it to ".reply". Waiting
 * reads both kinds in name order: it skips the current reservation, deletes empty reservations and
 * renames unreadable files to ".unstored" through SetAside. Failures leave their text in m_error.
 */
#include "ReplySpool.h"

#include "Clock.h"
#include "DataModule.h"
#include "DiskSync.h"
#include "NelvoError.h"
#include "SendListFiles.h"

#include <QDir>
#include <QFile>
#include <QJsonDocument>
#include <QJsonObject>

#include <cstring>
#include <fcntl.h>

namespace {

const QString replySuffix = QStringLiteral(".reply");
// A reply being written: it becomes a ".reply" only once it is whole on the disk.
const QString partSuffix = QStringLiteral(".part");
const QString asideSuffix = QStringLiteral(".unstored");

// The fetched time is written as DbDateTime text, and decodeEntry reads it back with
// DateTimeFromDb.
QByteArray encodeEntry(const ReplySpool::Entry &entry)
{
    return QJsonDocument(QJsonObject{{QStringLiteral("loginid"), entry.loginId},
                                     {QStringLiteral("fetched"), DbDateTime(entry.fetched)},
                                     {QStringLiteral("reply"), entry.reply}})
        .toJson(QJsonDocument::Compact);
}

enum class Content
{
    Reply,
    Empty, // a reservation the program left behind when it ended: no reply was written into it
    Unreadable
};

Content decodeEntry(QByteArray bytes, ReplySpool::Entry &entry)
{
    // A reply written into a reservation whose end was not cut off yet is followed by zeros.
    while (bytes.endsWith('\0'))
        bytes.chop(1);
    if (bytes.isEmpty())
        return Content::Empty;
    QJsonParseError error{};
    const QJsonDocument document = QJsonDocument::fromJson(bytes, &error);
    if (error.error != QJsonParseError::NoError || !document.isObject())
        return Content::Unreadable;
    const QJsonObject object = document.object();
    entry.loginId = object.value(QStringLiteral("loginid")).toString();
    entry.fetched = DateTimeFromDb(object.value(QStringLiteral("fetched")).toString());
    entry.reply = object.value(QStringLiteral("reply")).toString();
    // A "reply" key and a valid fetched time are required; a missing loginid only leaves the login
    // id empty.
    return object.contains(QStringLiteral("reply")) && entry.fetched.isValid() ? Content::Reply
                                                                               : Content::Unreadable;
}

QString systemError(int code)
{
    return QString::fromLocal8Bit(std::strerror(code));
}

} // namespace

ReplySpool::ReplySpool(QString folder) : m_folder(std::move(folder))
{
    // The trailing slash lets file names be appended directly. An empty folder stays empty so that
    // ensureFolder can pick the default.
    if (!m_folder.isEmpty() && !m_folder.endsWith(QLatin1Char('/')))
        m_folder += QLatin1Char('/');
}

ReplySpool::~ReplySpool()
{
    // A reservation that Keep never used is deleted with the spool.
    if (!m_reserved.isEmpty())
        QFile::remove(m_reserved);
}

bool ReplySpool::fail(const QString &what, const QString &reason)
{
    // The function always returns false, so callers can set the error text and fail in one
    // statement.
    m_error = what + QStringLiteral("：") + reason;
    return false;
}

bool ReplySpool::ensureFolder()
{
    if (m_folder.isEmpty()) {
        try {
            m_folder = SendListFolder() + QStringLiteral("received/");
        } catch (const nelvo::Error &error) {
            m_error = error.text();
            return false;
        }
    }
    if (!QDir().mkpath(m_folder))
        return fail(QStringLiteral("无法创建文件夹"), QDir::toNativeSeparators(m_folder));
    return true;
}

QString ReplySpool::nextName() const
{
    // The time orders the replies of different runs; the number those kept within one millisecond.
    const QString stamp = nelvo::now().toString(QStringLiteral("yyyyMMddhhmmsszzz"));
    int last = 0;
    const QStringList taken = QDir(m_folder).entryList({stamp + QStringLiteral("_*")}, QDir::Files);
    for (const QString &name : taken)
        last = qMax(last, name.mid(stamp.size() + 1, 6).toInt());
    return stamp + QStringLiteral("_%1").arg(last + 1, 6, 10, QLatin1Char('0'));
}

bool ReplySpool::Reserve()
{
    m_error.clear();
    // An existing reservation is reused while its file is still there. If the file is gone, a new
    // reservation is made.
    if (!m_reserved.isEmpty() && QFile::exists(m_reserved))
        return true;
    m_reserved.clear();
    if (!ensureFolder())
        return false;
    QString path;
    QFile file;
    for (int attempt = 0;; ++attempt) {
        path = m_folder + nextName() + partSuffix;
        file.setFileName(path);
        // NewOnly fails when the name is taken, and the loop then tries a fresh name. It gives up
        // when opening fails for another reason, or after 101 tries.
        if (file.open(QIODevice::WriteOnly | QIODevice::NewOnly))
            break;
        if (!QFile::exists(path) || attempt >= 100)
            return fail(QStringLiteral("无法写入文件") + QDir::toNativeSeparators(path), file.errorString());
    }
    // Blocks on the disk, not a sparse promise: a full disk says so now, before the service hands out
    // messages that would then have nowhere to go.
    const int result = ::posix_fallocate(file.handle(), 0, ReservedBytes);
    if (result != 0 || !SyncToDisk(file)) {
        const QString reason = result != 0 ? systemError(result) : file.errorString();
        file.remove();
        return fail(QStringLiteral("无法写入文件") + QDir::toNativeSeparators(path), reason);
    }
    m_reserved = path;
    return true;
}

bool ReplySpool::Keep(Entry &entry)
{
    entry.file.clear();
    if (!Reserve())
        return false;
    const QString part = m_reserved;
    // The reservation is used up before writing, so the next Reserve makes a fresh one whether or
    // not this write succeeds.
    m_reserved.clear();
    QFile file(part);
    const QByteArray bytes = encodeEntry(entry);
    // The file is opened without truncation so the reply goes into the already allocated blocks.
    // The resize then cuts off the unused zeros.
    const bool written = file.open(QIODevice::ReadWrite) && file.write(bytes) == bytes.size() &&
                         file.resize(bytes.size()) && SyncToDisk(file);
    const QString reason = file.errorString();
    file.close();
    if (!written) {
        QFile::remove(part);
        return fail(QStringLiteral("无法写入文件") + QDir::toNativeSeparators(part), reason);
    }
    for (int attempt = 0; attempt < 100; ++attempt) {
        const QString path = m_folder + nextName() + replySuffix;
        if (QFile::rename(part, path)) {
            SyncFolder(m_folder);
            entry.file = path;
            return true;
        }
        // The rename is retried with a new name only when the target name was taken in the
        // meantime; any other failure stops the retries.
        if (!QFile::exists(path))
            break;
    }
    // Whole and on the disk under its writing name: the next run still finds it.
    entry.file = part;
    SyncFolder(m_folder);
    return true;
}

QList<ReplySpool::Entry> ReplySpool::Waiting()
{
    m_error.clear();
    QList<Entry> waiting;
    if (!ensureFolder())
        return waiting;
    const QStringList names = QDir(m_folder).entryList(
        {QStringLiteral("*") + replySuffix, QStringLiteral("*") + partSuffix}, QDir::Files, QDir::Name);
    QStringList unreadable;
    for (const QString &name : names) {
        const QString path = m_folder + name;
        // The current reservation is skipped; it holds no reply yet.
        if (path == m_reserved)
            continue;
        QFile file(path);
        Entry entry;
        entry.file = path;
        if (!file.open(QIODevice::ReadOnly)) {
            unreadable << QDir::toNativeSeparators(path) + QStringLiteral("（") + file.errorString() +
                              QStringLiteral("）");
            continue;
        }
        switch (decodeEntry(file.readAll(), entry)) {
        case Content::Reply:
            waiting << entry;
            break;
        case Content::Empty:
            // Empty reservations left by a run that ended are deleted.
            file.remove();
            break;
        case Content::Unreadable: {
            // An unreadable file is renamed so it is not reported again on every run. It is
            // reported by its new name, or by its old path if the rename failed.
            const QString aside = SetAside(entry);
            unreadable << QDir::toNativeSeparators(aside.isEmpty() ? path : aside);
            break;
        }
        }
    }
    if (!unreadable.isEmpty())
        m_error = QStringLiteral("无法读取暂存的短信文件：") + unreadable.join(QStringLiteral("，"));
    return waiting;
}

bool ReplySpool::Remove(const Entry &entry)
{
    // An entry without a file, such as one whose Keep failed, has nothing to delete and counts as
    // removed.
    if (entry.file.isEmpty())
        return true;
    QFile file(entry.file);
    if (!file.remove())
        return fail(QStringLiteral("无法删除文件") + QDir::toNativeSeparators(entry.file),
                    file.errorString());
    SyncFolder(m_folder);
    return true;
}

QString ReplySpool::SetAside(const Entry &entry)
{
    if (entry.file.isEmpty())
        return {};
    // Both "x.reply" and "x.part" become "x.unstored". An empty string is returned when the rename
    // fails.
    QString stem = entry.file;
    if (stem.endsWith(replySuffix))
        stem.chop(replySuffix.size());
    else if (stem.endsWith(partSuffix))
        stem.chop(partSuffix.size());
    const QString aside = stem + asideSuffix;
    if (!QFile::rename(entry.file, aside))
        return {};
    SyncFolder(m_folder);
    return aside;
}
