#include "SendJournal.h"

#include "Clock.h"
#include "DiskSync.h"
#include "NelvoError.h"
#include "SendListFiles.h"

#include <QCoreApplication>
#include <QCryptographicHash>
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

const QString kSuffix = QStringLiteral(".journal");
// A journal is made under this name and renamed once its header is on the disk and it is locked, so that
// nobody looking for interrupted sends ever finds a half-made one.
const QString kUnfinishedSuffix = QStringLiteral(".new");

QString systemError()
{
    return QString::fromLocal8Bit(std::strerror(errno));
}

[[noreturn]] void fail(const QString &what, const QString &path)
{
    throw nelvo::Error(what + QDir::toNativeSeparators(path) + QStringLiteral("（") + systemError() +
                       QStringLiteral("）"));
}

QByteArray line(const QJsonObject &record)
{
    return QJsonDocument(record).toJson(QJsonDocument::Compact) + '\n';
}

bool writeAll(int fd, const QByteArray &bytes)
{
    const char *data = bytes.constData();
    qsizetype left = bytes.size();
    while (left > 0) {
        const ssize_t written = ::write(fd, data, size_t(left));
        if (written < 0) {
            if (errno == EINTR)
                continue;
            return false;
        }
        data += written;
        left -= written;
    }
    return true;
}

bool readAll(int fd, QByteArray &bytes)
{
    char buffer[65536];
    for (;;) {
        const ssize_t got = ::read(fd, buffer, sizeof buffer);
        if (got < 0) {
            if (errno == EINTR)
                continue;
            return false;
        }
        if (got == 0)
            return true;
        bytes.append(buffer, got);
    }
}

bool sameFile(int fd, const QString &path)
{
    struct stat open = {};
    struct stat named = {};
    return ::fstat(fd, &open) == 0 && ::stat(QFile::encodeName(path).constData(), &named) == 0 &&
           open.st_dev == named.st_dev && open.st_ino == named.st_ino;
}

bool readHeader(const QJsonObject &record, SendJournal::Header &header)
{
    if (record.value(QStringLiteral("t")).toString() != QLatin1String("header"))
        return false;
    header.loginId = record.value(QStringLiteral("loginid")).toString();
    header.scheduleTime = record.value(QStringLiteral("schedule")).toString();
    for (const QJsonValue &part : record.value(QStringLiteral("parts")).toArray())
        header.parts.append(part.toString());
    header.batchSize = record.value(QStringLiteral("batch")).toInt();
    header.beforeSendFile = record.value(QStringLiteral("beforesend")).toString();
    header.recipients = qsizetype(record.value(QStringLiteral("recipients")).toDouble());
    header.recipientsDigest = record.value(QStringLiteral("digest")).toString().toLatin1();
    return !header.parts.isEmpty() && header.batchSize >= 1;
}

// Reads the records up to the first that is incomplete or damaged (the write a crash cut short); returns
// how many bytes they take.
qsizetype parse(const QByteArray &bytes, SendJournal::Contents &contents, bool &headerFound)
{
    headerFound = false;
    qsizetype good = 0;
    while (good < bytes.size()) {
        const qsizetype end = bytes.indexOf('\n', good);
        if (end < 0)
            break;
        QJsonParseError error{};
        const QJsonDocument document = QJsonDocument::fromJson(bytes.mid(good, end - good), &error);
        if (error.error != QJsonParseError::NoError || !document.isObject())
            break;
        const QJsonObject record = document.object();
        const QString type = record.value(QStringLiteral("t")).toString();
        const int part = record.value(QStringLiteral("part")).toInt();
        if (!headerFound) {
            if (!readHeader(record, contents.header))
                break;
            headerFound = true;
        } else if (type == QLatin1String("part")) {
            contents.sequences.insert(part, record.value(QStringLiteral("sequence")).toString());
        } else if (type == QLatin1String("submit")) {
            contents.batches.append({part, record.value(QStringLiteral("numbers")).toString(), false, false});
        } else if (type == QLatin1String("answer")) {
            if (contents.batches.isEmpty() || contents.batches.constLast().answered)
                break;
            contents.batches.last().answered = true;
            contents.batches.last().accepted = record.value(QStringLiteral("accepted")).toBool();
        } else if (type == QLatin1String("file")) {
            contents.files[part].insert(record.value(QStringLiteral("kind")).toString(),
                                        record.value(QStringLiteral("path")).toString());
        } else {
            break;
        }
        good = end + 1;
    }
    return good;
}

} // namespace

SendJournal::SendJournal(int fd, QString path) : m_fd(fd), m_path(std::move(path)) {}

SendJournal::~SendJournal()
{
    if (m_fd >= 0)
        ::close(m_fd);
}

QString SendJournal::Folder()
{
    const QString folder = SendListFolder() + QStringLiteral("journal/");
    if (!QDir().mkpath(folder))
        throw nelvo::Error(QStringLiteral("无法创建发送日志文件夹：") + QDir::toNativeSeparators(folder));
    return folder;
}

QString SendJournal::Name() const
{
    return QFileInfo(m_path).fileName();
}

std::unique_ptr<SendJournal> SendJournal::Create(const Header &header)
{
    const QString folder = Folder();
    const QString stem = nelvo::now().toString(QStringLiteral("yyyyMMddhhmmsszzz")) + QLatin1Char('-') +
                         QString::number(QCoreApplication::applicationPid());
    QString name;
    int fd = -1;
    for (int attempt = 1; fd < 0; ++attempt) {
        name = stem + (attempt == 1 ? QString() : QLatin1Char('_') + QString::number(attempt));
        fd = ::open(QFile::encodeName(folder + name + kUnfinishedSuffix).constData(),
                    O_CREAT | O_EXCL | O_RDWR | O_APPEND | O_CLOEXEC, 0644);
        if (fd < 0 && (errno != EEXIST || attempt >= 1000))
            fail(QStringLiteral("无法建立发送日志 "), folder + name + kUnfinishedSuffix);
    }
    const QString unfinished = folder + name + kUnfinishedSuffix;
    const QString path = folder + name + kSuffix;
    auto journal = std::unique_ptr<SendJournal>(new SendJournal(fd, unfinished));

    QJsonArray parts;
    for (const QString &part : header.parts)
        parts.append(part);
    const QJsonObject record{{"t", "header"},
                             {"loginid", header.loginId},
                             {"schedule", header.scheduleTime},
                             {"parts", parts},
                             {"batch", header.batchSize},
                             {"beforesend", header.beforeSendFile},
                             {"recipients", double(header.recipients)},
                             {"digest", QString::fromLatin1(header.recipientsDigest)}};
    if (::flock(fd, LOCK_EX) != 0 || !writeAll(fd, line(record)) || !SyncToDisk(fd) ||
        ::rename(QFile::encodeName(unfinished).constData(), QFile::encodeName(path).constData()) != 0 ||
        !SyncFolder(folder)) {
        const QString error = systemError();
        QFile::remove(unfinished);
        throw nelvo::Error(QStringLiteral("无法建立发送日志 ") + QDir::toNativeSeparators(path) +
                           QStringLiteral("（") + error + QStringLiteral("）"));
    }
    journal->m_path = path;
    journal->m_claimed.header = header;
    return journal;
}

QStringList SendJournal::Waiting()
{
    const QString folder = Folder();
    QStringList waiting;
    const QDir dir(folder);
    for (const QFileInfo &info : dir.entryInfoList(
             {QLatin1Char('*') + kSuffix, QLatin1Char('*') + kUnfinishedSuffix}, QDir::Files, QDir::Name)) {
        const int fd = ::open(QFile::encodeName(info.filePath()).constData(), O_RDONLY | O_CLOEXEC);
        if (fd < 0)
            continue;
        const bool free = ::flock(fd, LOCK_SH | LOCK_NB) == 0;
        ::close(fd);
        if (!free)
            continue;
        if (info.fileName().endsWith(kSuffix))
            waiting.append(info.filePath());
        else if (info.lastModified().secsTo(QDateTime::currentDateTime()) > 60)
            QFile::remove(info.filePath()); // a journal whose making a crash cut short: nothing was sent
    }
    return waiting;
}

std::unique_ptr<SendJournal> SendJournal::Claim(const QString &path)
{
    const int fd = ::open(QFile::encodeName(path).constData(), O_RDWR | O_APPEND | O_CLOEXEC);
    if (fd < 0) {
        if (errno == ENOENT)
            return {};
        fail(QStringLiteral("无法打开发送日志 "), path);
    }
    auto journal = std::unique_ptr<SendJournal>(new SendJournal(fd, path));
    if (::flock(fd, LOCK_EX | LOCK_NB) != 0) {
        if (errno == EWOULDBLOCK)
            return {};
        fail(QStringLiteral("无法锁定发送日志 "), path);
    }
    // Whoever held it before may have finished and removed it while we waited for the lock.
    if (!sameFile(fd, path))
        return {};

    QByteArray bytes;
    if (!readAll(fd, bytes))
        fail(QStringLiteral("无法读取发送日志 "), path);
    bool headerFound = false;
    const qsizetype good = parse(bytes, journal->m_claimed, headerFound);
    if (!headerFound) {
        // Kept for whoever wants to look, but out of the way of every later start.
        QFile::rename(path, path + QStringLiteral(".damaged"));
        throw nelvo::Error(QStringLiteral("发送日志已损坏，已改名为 ") +
                           QDir::toNativeSeparators(path + QStringLiteral(".damaged")));
    }
    // What the resumed send writes must follow the last complete record, not a torn one.
    if (good < bytes.size() && (::ftruncate(fd, good) != 0 || !SyncToDisk(fd)))
        fail(QStringLiteral("无法修复发送日志 "), path);
    return journal;
}

void SendJournal::append(const QByteArray &lines, bool writeThrough)
{
    if (m_fd < 0 || !writeAll(m_fd, lines) || (writeThrough && !SyncToDisk(m_fd)))
        fail(QStringLiteral("无法写入发送日志 "), m_path);
}

void SendJournal::BeginPart(int part, const QString &sequence)
{
    m_pending += line({{"t", "part"}, {"part", part}, {"sequence", sequence}});
}

void SendJournal::Submitting(int part, const QString &numbers)
{
    const QByteArray lines = m_pending + line({{"t", "submit"}, {"part", part}, {"numbers", numbers}});
    append(lines, true);
    m_pending.clear();
}

void SendJournal::Answered(bool accepted)
{
    append(line({{"t", "answer"}, {"accepted", accepted}}), false);
}

void SendJournal::FileWritten(int part, const QString &kind, const QString &path)
{
    append(line({{"t", "file"}, {"part", part}, {"kind", kind}, {"path", path}}), true);
}

void SendJournal::Sync()
{
    append(m_pending, true);
    m_pending.clear();
}

void SendJournal::Finish()
{
    if (::unlink(QFile::encodeName(m_path).constData()) != 0 && errno != ENOENT)
        fail(QStringLiteral("无法删除发送日志 "), m_path);
    SyncFolder(QFileInfo(m_path).absolutePath());
    ::close(m_fd);
    m_fd = -1;
}

QByteArray SendListDigest(const QString &path)
{
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly))
        return {};
    QCryptographicHash hash(QCryptographicHash::Sha1);
    if (!hash.addData(&file))
        return {};
    return hash.result().toHex();
}
