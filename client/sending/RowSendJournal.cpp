/*
 * Create writes the send's login id, schedule and row ids as compact JSON to a .rows.new file,
 * locks it, syncs it and renames it to .rows, then syncs the folder. The object keeps the
 * descriptor, and so the lock, until Finish or destruction. Waiting lists the .rows files no
 * program holds, and Claim opens one through journalfile::OpenClaimed and parses it back. A file
 * that does not parse is renamed .damaged before the error is raised.
 */
#include "RowSendJournal.h"

#include "Clock.h"
#include "DiskSync.h"
#include "JournalFile.h"
#include "NelvoError.h"
#include "SendJournal.h"

#include <QCoreApplication>
#include <QDateTime>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>

#include <cerrno>
#include <cstring>
#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

namespace {

const QString kSuffix = QStringLiteral(".rows");
const QString kUnfinished = QStringLiteral(".rows.new");

} // namespace

RowSendJournal::RowSendJournal(int fd, QString path) : m_fd(fd), m_path(std::move(path)) {}

RowSendJournal::~RowSendJournal()
{
    // After Finish the descriptor is already closed and set to -1, so it is not closed twice.
    if (m_fd >= 0)
        ::close(m_fd);
}

std::unique_ptr<RowSendJournal> RowSendJournal::Create(const Contents &contents)
{
    const QString folder = SendJournal::Folder();
    // The name is the time to the millisecond followed by the process id.
    const QString stem = nelvo::now().toString(QStringLiteral("yyyyMMddhhmmsszzz")) + QLatin1Char('-') +
                         QString::number(QCoreApplication::applicationPid());
    QJsonArray ids;
    for (const qint64 id : contents.ids)
        ids.append(double(id));
    const QByteArray bytes =
        QJsonDocument(
            QJsonObject{{"loginid", contents.loginId}, {"schedule", contents.scheduleTime}, {"ids", ids}})
            .toJson(QJsonDocument::Compact);
    // Written whole and locked under a name nobody looks for, then renamed: a look for interrupted sends
    // never finds half a journal.
    const QString unfinished = folder + stem + kUnfinished;
    const QString path = folder + stem + kSuffix;
    const int fd =
        ::open(QFile::encodeName(unfinished).constData(), O_CREAT | O_TRUNC | O_RDWR | O_CLOEXEC, 0644);
    if (fd < 0)
        journalfile::Fail(QStringLiteral("无法建立发送日志 "), unfinished);
    // The journal owns fd from here, so every exit below, raised errors included, closes it.
    auto journal = std::unique_ptr<RowSendJournal>(new RowSendJournal(fd, path));
    if (::flock(fd, LOCK_EX) != 0 || ::write(fd, bytes.constData(), size_t(bytes.size())) != bytes.size() ||
        !SyncToDisk(fd) ||
        ::rename(QFile::encodeName(unfinished).constData(), QFile::encodeName(path).constData()) != 0 ||
        !SyncFolder(folder)) {
        // errno is put back after the remove, so what follows sees the failed call's errno, not
        // the remove's.
        const int saved = errno;
        QFile::remove(unfinished);
        errno = saved;
        journalfile::Fail(QStringLiteral("无法建立发送日志 "), path);
    }
    // Contents are set only once the file is on the disk under its final name.
    journal->m_contents = contents;
    return journal;
}

QStringList RowSendJournal::Waiting()
{
    return journalfile::Waiting(SendJournal::Folder(), kSuffix, kUnfinished);
}

std::unique_ptr<RowSendJournal> RowSendJournal::Claim(const QString &path)
{
    const int fd = journalfile::OpenClaimed(path, O_RDWR);
    if (fd < 0)
        return {};
    auto journal = std::unique_ptr<RowSendJournal>(new RowSendJournal(fd, path));
    QFile file;
    // DontCloseHandle leaves fd, and so the lock, open with the journal after the QFile goes.
    if (!file.open(fd, QIODevice::ReadOnly, QFileDevice::DontCloseHandle))
        journalfile::Fail(QStringLiteral("无法读取发送日志 "), path);
    QJsonParseError error;
    const QJsonObject object = QJsonDocument::fromJson(file.readAll(), &error).object();
    if (error.error != QJsonParseError::NoError) {
        // The new name no longer ends in kSuffix.
        QFile::rename(path, path + QStringLiteral(".damaged"));
        throw nelvo::Error(QStringLiteral("发送日志已损坏，已改名为 ") +
                           QDir::toNativeSeparators(path + QStringLiteral(".damaged")));
    }
    journal->m_contents.loginId = object.value(QStringLiteral("loginid")).toString();
    journal->m_contents.scheduleTime = object.value(QStringLiteral("schedule")).toString();
    // A missing "ids" key yields an empty array, so no ids.
    for (const QJsonValue id : object.value(QStringLiteral("ids")).toArray())
        journal->m_contents.ids.append(qint64(id.toDouble()));
    return journal;
}

void RowSendJournal::Finish()
{
    // The file goes before the descriptor closes, so the lock is held until then; a file already
    // gone counts as done.
    if (::unlink(QFile::encodeName(m_path).constData()) != 0 && errno != ENOENT)
        journalfile::Fail(QStringLiteral("无法删除发送日志 "), m_path);
    // The folder sync's result is ignored.
    SyncFolder(QFileInfo(m_path).absolutePath());
    ::close(m_fd);
    m_fd = -1;
}
