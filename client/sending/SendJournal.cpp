/*
 * Keeps an append-only file for one send, one compact JSON record per line: a header, then part,
 * plan, go, answer, settle, stop, session and file records. Create writes the header under a
 * ".new" name, takes an flock on it and renames it once the header is synced; Claim reopens an
 * interrupted journal, cuts off a torn tail, settles every unanswered request and records a new
 * session. During a send Planned writes a request's numbers, Going makes them durable and starts a
 * background sync of its "go" record that the next Going, Stopped, FileWritten, Sync or Finish
 * waits for. m_written and m_durable count the bytes written and the bytes known to be on the
 * disk; Finish unlinks the file.
 */
#include "SendJournal.h"

#include "Clock.h"
#include "DiskSync.h"
#include "JournalFile.h"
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

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <fcntl.h>
#include <future>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

namespace {

const QString kSuffix = QStringLiteral(".journal");
// A journal is made under this name and renamed once its header is on the disk and it is locked, so that
// nobody looking for interrupted sends ever finds a half-made one.
const QString kUnfinishedSuffix = QStringLiteral(".new");

// strerror reads errno, so this must run before any other call can change it; Create calls it
// before QFile::remove for that reason.
QString systemError()
{
    return QString::fromLocal8Bit(std::strerror(errno));
}

// Compact JSON escapes newlines inside strings, so each record is exactly one line, which parse
// relies on to find record ends.
QByteArray line(const QJsonObject &record)
{
    return QJsonDocument(record).toJson(QJsonDocument::Compact) + '\n';
}

// write may take fewer bytes than asked; the loop goes on from where it stopped and retries on
// EINTR, and returns false on any other error with what was already written left in the file.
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

// Reads until read returns 0 at the end of the file, appending in 64 KiB pieces.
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

// Tells a restart of the machine, after which what was written but not yet on the disk may be gone.
QString bootId()
{
    // Empty when the file cannot be opened; Claim then counts the boot as different.
    QFile file(QStringLiteral("/proc/sys/kernel/random/boot_id"));
    return file.open(QIODevice::ReadOnly) ? QString::fromLatin1(file.readAll().trimmed()) : QString();
}

bool readHeader(const QJsonObject &record, SendJournal::Header &header)
{
    // Any record that is not a header returns false, which ends parse at the first line.
    if (record.value(QStringLiteral("t")).toString() != QLatin1String("header"))
        return false;
    header.loginId = record.value(QStringLiteral("loginid")).toString();
    header.scheduleTime = record.value(QStringLiteral("schedule")).toString();
    // A personalised send names its texts "texts", so that a program that knows only sends of one list
    // takes its journal for damaged rather than send every text to every number.
    const bool sliced = record.contains(QStringLiteral("slices"));
    for (const QJsonValue &part :
         record.value(sliced ? QStringLiteral("texts") : QStringLiteral("parts")).toArray())
        header.parts.append(part.toString());
    for (const QJsonValue &slice : record.value(QStringLiteral("slices")).toArray()) {
        const QJsonArray range = slice.toArray();
        // A missing or non-numeric bound reads as -1 and fails the check below.
        header.slices.append({qsizetype(range.at(0).toDouble(-1)), qsizetype(range.at(1).toDouble(-1))});
    }
    header.batchSize = record.value(QStringLiteral("batch")).toInt();
    header.beforeSendFile = record.value(QStringLiteral("beforesend")).toString();
    header.recipients = qsizetype(record.value(QStringLiteral("recipients")).toDouble());
    header.recipientsDigest = record.value(QStringLiteral("digest")).toString().toLatin1();
    // Example: recipients 10 with slices [0,4] and [4,6] passes; a slice [4,7] ends at 11 and
    // rejects the header.
    if (sliced) {
        if (header.slices.size() != header.parts.size())
            return false;
        for (const auto &[first, count] : std::as_const(header.slices))
            if (first < 0 || count < 0 || first + count > header.recipients)
                return false;
    }
    // An unsliced header needs only at least one part and a batch size of 1 or more.
    return !header.parts.isEmpty() && header.batchSize >= 1;
}

// A planned request while the journal is read: what was written of it.
struct ReadBatch
{
    SendJournal::Batch batch;
    // went: a "go" record was read; settled: an "answer" or "settle" record was.
    bool went = false;
    bool settled = false;
};

struct ReadJournal
{
    SendJournal::Contents contents;
    QList<ReadBatch> batches;
    // Keyed by the record's id so later records find their batch.
    QMap<int, qsizetype> index; // id -> position in batches
    QString boot;               // of the program that wrote last
    qsizetype good = 0;         // bytes of complete records
    bool headerFound = false;
};

// Reads the records up to the first that is incomplete or damaged: the write a crash cut short.
ReadJournal parse(const QByteArray &bytes)
{
    ReadJournal read;
    qsizetype &good = read.good;
    // A last line with no "\n" is the write a crash cut short; it stays outside good.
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
        const int id = record.value(QStringLiteral("id")).toInt(-1);
        // Looked up before the type is known; a plan whose id is already known, or a go, answer or
        // settle for an unknown id, matches no branch and ends the read at the final else.
        ReadBatch *batch = read.index.contains(id) ? &read.batches[read.index.value(id)] : nullptr;
        if (!read.headerFound) {
            if (!readHeader(record, read.contents.header))
                break;
            read.boot = record.value(QStringLiteral("boot")).toString();
            read.headerFound = true;
        } else if (type == QLatin1String("part")) {
            read.contents.sequences.insert(part, record.value(QStringLiteral("sequence")).toString());
        } else if (type == QLatin1String("plan") && id >= 0 && !batch) {
            read.index.insert(id, read.batches.size());
            // A new batch starts as Cancelled and unsettled; its later records change that.
            read.batches.append({{id, part, record.value(QStringLiteral("numbers")).toString(),
                                  SendJournal::Batch::State::Cancelled},
                                 false,
                                 false});
        } else if (type == QLatin1String("go") && batch) {
            batch->went = true;
        } else if (type == QLatin1String("answer") && batch) {
            batch->settled = true;
            // A later answer or settle for the same id overwrites the state read before.
            batch->batch.state = record.value(QStringLiteral("accepted")).toBool()
                                     ? SendJournal::Batch::State::Accepted
                                     : SendJournal::Batch::State::Failed;
        } else if (type == QLatin1String("settle") && batch) {
            batch->settled = true;
            batch->batch.state = record.value(QStringLiteral("unknown")).toBool()
                                     ? SendJournal::Batch::State::Unknown
                                     : SendJournal::Batch::State::Cancelled;
        } else if (type == QLatin1String("stop")) {
            read.contents.stopped = true;
            read.contents.stopReason = record.value(QStringLiteral("reason")).toString();
        } else if (type == QLatin1String("session")) {
            // Each claim writes a session record, so the boot kept is that of the last program
            // that took the journal up.
            read.boot = record.value(QStringLiteral("boot")).toString();
        } else if (type == QLatin1String("file")) {
            read.contents.files[part].insert(record.value(QStringLiteral("kind")).toString(),
                                             record.value(QStringLiteral("path")).toString());
        } else {
            // An unknown record type ends the read as damage would; Claim then truncates the file
            // at good, dropping it and everything after.
            break;
        }
        // good moves past the newline only once the record has been taken in.
        good = end + 1;
    }
    return read;
}

} // namespace

// The result of the background sync started by Going, and covers, the byte count written when it
// started, which is on the disk once it succeeds.
struct SendJournal::WriteThrough
{
    std::future<bool> done;
    qint64 covers = 0;
};

SendJournal::SendJournal(int fd, QString path) : m_fd(fd), m_path(std::move(path)) {}

SendJournal::~SendJournal()
{
    // Waits for the background sync so it never runs on a descriptor already closed; closing drops
    // the flock.
    if (m_writeThrough)
        m_writeThrough->done.wait();
    if (m_fd >= 0)
        ::close(m_fd);
}

QString SendJournal::Folder()
{
    const QString folder = SendListFolder() + QStringLiteral("journal/");
    // mkpath also succeeds when the folder already exists.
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
    // The stem is the time to the millisecond plus the process id; a clash adds "_2", "_3" and so
    // on.
    const QString stem = nelvo::now().toString(QStringLiteral("yyyyMMddhhmmsszzz")) + QLatin1Char('-') +
                         QString::number(QCoreApplication::applicationPid());
    QString name;
    int fd = -1;
    for (int attempt = 1; fd < 0; ++attempt) {
        name = stem + (attempt == 1 ? QString() : QLatin1Char('_') + QString::number(attempt));
        // O_EXCL never opens an existing file; any error but EEXIST, or the thousandth clash, goes
        // to journalfile::Fail.
        fd = ::open(QFile::encodeName(folder + name + kUnfinishedSuffix).constData(),
                    O_CREAT | O_EXCL | O_RDWR | O_APPEND | O_CLOEXEC, 0644);
        if (fd < 0 && (errno != EEXIST || attempt >= 1000))
            journalfile::Fail(QStringLiteral("无法建立发送日志 "), folder + name + kUnfinishedSuffix);
    }
    const QString unfinished = folder + name + kUnfinishedSuffix;
    const QString path = folder + name + kSuffix;
    // From here the journal owns fd, so a raise below closes it through the destructor.
    auto journal = std::unique_ptr<SendJournal>(new SendJournal(fd, unfinished));

    QJsonArray parts;
    for (const QString &part : header.parts)
        parts.append(part);
    QJsonObject record{{"t", "header"},
                       {"loginid", header.loginId},
                       {"schedule", header.scheduleTime},
                       {"batch", header.batchSize},
                       {"beforesend", header.beforeSendFile},
                       {"recipients", double(header.recipients)},
                       {"digest", QString::fromLatin1(header.recipientsDigest)},
                       {"boot", bootId()}};
    // No slices writes "parts"; slices write "texts" and "slices", which readHeader tells apart by
    // "slices".
    if (header.slices.isEmpty()) {
        record.insert(QStringLiteral("parts"), parts);
    } else {
        QJsonArray slices;
        for (const auto &[first, count] : header.slices)
            slices.append(QJsonArray{double(first), double(count)});
        record.insert(QStringLiteral("texts"), parts);
        record.insert(QStringLiteral("slices"), slices);
    }
    const QByteArray headerLine = line(record);
    // The lock is taken and the header synced before the rename, and the folder synced after it,
    // so a file with the ".journal" name always has its header on the disk; any failure removes
    // the ".new" file and raises.
    if (::flock(fd, LOCK_EX) != 0 || !writeAll(fd, headerLine) || !SyncToDisk(fd) ||
        ::rename(QFile::encodeName(unfinished).constData(), QFile::encodeName(path).constData()) != 0 ||
        !SyncFolder(folder)) {
        const QString error = systemError();
        QFile::remove(unfinished);
        throw nelvo::Error(QStringLiteral("无法建立发送日志 ") + QDir::toNativeSeparators(path) +
                           QStringLiteral("（") + error + QStringLiteral("）"));
    }
    // The path changes to the final name only once the rename has succeeded.
    journal->m_path = path;
    journal->m_claimed.header = header;
    // The header is both written and on the disk.
    journal->m_written = journal->m_durable = headerLine.size();
    return journal;
}

QStringList SendJournal::Waiting()
{
    return journalfile::Waiting(Folder(), kSuffix, kUnfinishedSuffix);
}

std::unique_ptr<SendJournal> SendJournal::Claim(const QString &path)
{
    const int fd = journalfile::OpenClaimed(path, O_RDWR | O_APPEND);
    // Empty when OpenClaimed fails, which the header's declaration describes as held elsewhere or
    // gone.
    if (fd < 0)
        return {};
    auto journal = std::unique_ptr<SendJournal>(new SendJournal(fd, path));

    QByteArray bytes;
    if (!readAll(fd, bytes))
        journalfile::Fail(QStringLiteral("无法读取发送日志 "), path);
    ReadJournal read = parse(bytes);
    if (!read.headerFound) {
        // Kept for whoever wants to look, but out of the way of every later start.
        QFile::rename(path, path + QStringLiteral(".damaged"));
        throw nelvo::Error(QStringLiteral("发送日志已损坏，已改名为 ") +
                           QDir::toNativeSeparators(path + QStringLiteral(".damaged")));
    }
    // What follows must come after the last complete record, not a torn one.
    if (read.good < bytes.size() && ::ftruncate(fd, read.good) != 0)
        journalfile::Fail(QStringLiteral("无法修复发送日志 "), path);
    journal->m_written = journal->m_durable = read.good;

    // Requests left without an answer are settled once and for all, so that no later look judges them
    // again under other circumstances. Without a restart of the machine everything written is there: a
    // request without its "go" never left. After one, it may have left with the record lost.
    const QString boot = bootId();
    // An empty boot id on this side counts as a restart.
    const bool sameBoot = !boot.isEmpty() && boot == read.boot;
    QByteArray settlements;
    for (ReadBatch &batch : read.batches) {
        // m_nextId moves past every id read, so later plans never reuse one.
        journal->m_nextId = std::max(journal->m_nextId, batch.batch.id + 1);
        if (!batch.settled) {
            // Example: on the same boot, a plan without its "go" becomes Cancelled and one with it
            // Unknown; after a restart both become Unknown, since the "go" may not have reached
            // the disk.
            const bool unknown = batch.went || !sameBoot;
            batch.batch.state = unknown ? Batch::State::Unknown : Batch::State::Cancelled;
            settlements += line({{"t", "settle"}, {"id", batch.batch.id}, {"unknown", unknown}});
        }
        read.contents.batches.append(batch.batch);
    }
    // The session record carries this boot, so a later claim compares against this program; it is
    // synced before Claim returns.
    journal->write(settlements + line({{"t", "session"}, {"boot", boot}}));
    journal->writeThroughNow();
    journal->m_claimed = std::move(read.contents);
    return journal;
}

void SendJournal::write(const QByteArray &lines)
{
    // Also fails once Finish has closed the descriptor.
    if (m_fd < 0 || !writeAll(m_fd, lines))
        journalfile::Fail(QStringLiteral("无法写入发送日志 "), m_path);
    m_written += lines.size();
}

void SendJournal::joinWriteThrough()
{
    if (!m_writeThrough)
        return;
    // get() waits for the sync; the WriteThrough is dropped before Fail, so a raise leaves none
    // behind.
    const bool done = m_writeThrough->done.get();
    const qint64 covers = m_writeThrough->covers;
    m_writeThrough.reset();
    if (!done)
        journalfile::Fail(QStringLiteral("无法写入发送日志 "), m_path);
    // max keeps a value that a synchronous sync may already have raised further.
    m_durable = std::max(m_durable, covers);
}

void SendJournal::writeThroughNow()
{
    joinWriteThrough();
    // Syncs only when bytes were written since the last known durable point.
    if (m_durable < m_written) {
        if (!SyncToDisk(m_fd))
            journalfile::Fail(QStringLiteral("无法写入发送日志 "), m_path);
        m_durable = m_written;
    }
}

void SendJournal::BeginPart(int part, const QString &sequence)
{
    // Held in m_pending, not written, until Planned, Stopped or Sync writes it.
    m_pending += line({{"t", "part"}, {"part", part}, {"sequence", sequence}});
}

int SendJournal::Planned(int part, const QString &numbers)
{
    const int id = m_nextId++;
    // The part's sequence goes out in the same write as the plan, and m_planEnds keeps the offset
    // the plan ends at.
    write(m_pending + line({{"t", "plan"}, {"id", id}, {"part", part}, {"numbers", numbers}}));
    m_pending.clear();
    m_planEnds.insert(id, m_written);
    return id;
}

void SendJournal::Going(int id)
{
    joinWriteThrough();
    // Planned during the request before, the numbers are on the disk by now; the first of a run is not.
    if (m_planEnds.take(id) > m_durable)
        writeThroughNow();
    write(line({{"t", "go"}, {"id", id}}));
    // On the disk while the gateway library holds the request, waited for before the next one leaves.
    const int fd = m_fd;
    // Covers the "go" record just written; the next call that joins waits for it.
    m_writeThrough.reset(new WriteThrough{SyncToDiskInBackground(fd), m_written});
}

void SendJournal::Answered(int id, Batch::State state)
{
    // An outcome nobody knows is written as the settlement a crash would have made, which every reader of
    // journals understands.
    if (state == Batch::State::Unknown || state == Batch::State::Cancelled)
        write(line({{"t", "settle"}, {"id", id}, {"unknown", state == Batch::State::Unknown}}));
    else
        write(line({{"t", "answer"}, {"id", id}, {"accepted", state == Batch::State::Accepted}}));
}

void SendJournal::Stopped(const QString &reason)
{
    // Writes any part begun but not yet planned, then waits for every write to reach the disk.
    write(m_pending + line({{"t", "stop"}, {"reason", reason}}));
    m_pending.clear();
    writeThroughNow();
}

void SendJournal::FileWritten(int part, const QString &kind, const QString &path)
{
    write(line({{"t", "file"}, {"part", part}, {"kind", kind}, {"path", path}}));
    // Synced before returning, so a file is named as complete only once the record of it is
    // durable.
    writeThroughNow();
}

void SendJournal::Sync()
{
    // With nothing pending this writes no bytes and only makes earlier writes durable.
    write(m_pending);
    m_pending.clear();
    writeThroughNow();
}

void SendJournal::Finish()
{
    joinWriteThrough();
    // The background sync is joined first; a file already gone is accepted.
    if (::unlink(QFile::encodeName(m_path).constData()) != 0 && errno != ENOENT)
        journalfile::Fail(QStringLiteral("无法删除发送日志 "), m_path);
    SyncFolder(QFileInfo(m_path).absolutePath());
    ::close(m_fd);
    // Later writes now fail, and the destructor does not close it again.
    m_fd = -1;
}

QByteArray SendListDigest(const QString &path)
{
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly))
        return {};
    // The SHA-1 of the whole file as hex; empty when the file cannot be opened or read.
    QCryptographicHash hash(QCryptographicHash::Sha1);
    if (!hash.addData(&file))
        return {};
    return hash.result().toHex();
}
