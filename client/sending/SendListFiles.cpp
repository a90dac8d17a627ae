/*
 * Stores lists of numbers as text files in one folder under the data folder and reads them back.
 * SendListFolder resolves the folder and creates it on every call. WriteSendListFile gets the
 * folder from it, claims a free time-stamped name by exclusive creation, writes and syncs the
 * file, then syncs the folder. ReadSendListFile appends each non-empty line of a file, decoded
 * from the local code page, to the caller's store.
 */
#include "SendListFiles.h"

#include "Clock.h"
#include "DiskSync.h"
#include "LocalCodec.h"
#include "NelvoError.h"
#include "NumberStore.h"
#include "ProgramFolder.h"

#include <QDir>
#include <QFile>

QString SendListFolder()
{
    const QString folder = QDir::cleanPath(
        QDir(nelvo::resolvePath(nelvo::DataFolder() + QStringLiteral("sendlist/"))).absolutePath());
    if (!QDir().mkpath(folder))
        throw nelvo::Error(QStringLiteral("无法创建号码文件夹：") + QDir::toNativeSeparators(folder));
    return folder + QLatin1Char('/');
}

QString WriteSendListFile(const NumberStore &numbers, const QString &kind)
{
    const QString folder = SendListFolder();
    const QString stem = nelvo::now().toString(QStringLiteral("yyyyMMddhhmmss")) + kind;
    // The first attempt takes the bare stem and later ones add a suffix, so attempt 3 yields stem
    // + "_3.txt".
    for (int attempt = 1;; ++attempt) {
        const QString path = folder + stem +
                             (attempt == 1 ? QString() : QLatin1Char('_') + QString::number(attempt)) +
                             QStringLiteral(".txt");
        // Creating exclusively is what keeps two writers from picking the same free name.
        QFile file(path);
        if (!file.open(QIODevice::WriteOnly | QIODevice::NewOnly)) {
            // Only a name that is already taken is retried, up to suffix 9999. Any other open
            // failure, or a taken name at attempt 10000, is raised at once.
            if (QFile::exists(path) && attempt < 10000)
                continue;
            throw nelvo::Error(QStringLiteral("无法写入号码文件") + QDir::toNativeSeparators(path) +
                               QStringLiteral("：") + file.errorString());
        }
        // On the disk before anything refers to it: a journal, a row, the next request.
        if (!numbers.writeLocalLines(file) || !SyncToDisk(file)) {
            // The error text is read before remove() so the message reports the failed write. The
            // partial file is then deleted.
            const QString reason = file.errorString();
            file.remove();
            throw nelvo::Error(QStringLiteral("无法写入号码文件") + QDir::toNativeSeparators(path) +
                               QStringLiteral("：") + reason);
        }
        SyncFolder(folder);
        return path;
    }
}

bool ReadSendListFile(const QString &path, NumberStore &numbers, bool sorted)
{
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly))
        return false;
    const QByteArray bytes = file.readAll();
    // A read error after a successful open also returns false, and the store is left untouched
    // because nothing has been appended yet.
    if (file.error() != QFileDevice::NoError)
        return false;
    for (const QByteArray &line : bytes.split('\n')) {
        // Lines are split on LF and a trailing CR is dropped, so CR LF files read the same. Empty
        // lines, including the one after a final newline, are skipped.
        const QByteArray entry = line.endsWith('\r') ? line.chopped(1) : line;
        if (!entry.isEmpty())
            numbers.append(nelvo::decodeLocal(entry));
    }
    if (sorted)
        numbers.sort();
    return true;
}
