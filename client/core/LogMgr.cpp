/*
 * Appends one line per message to a log file named by the current date. Write drops messages above
 * the level limit, makes sure the log folder exists, and formats the line with a timestamp, level
 * and module name. The line is encoded with the local code page and appended under a lock.
 */
#include "LogMgr.h"

#include "Clock.h"
#include "CommonHelpers.h"
#include "LocalCodec.h"
#include "ProgramFolder.h"

#include <QDir>
#include <QFile>

QString TLogMgr::FormatLine(const QDateTime &when, int level, const QString &module, const QString &text)
{
    return QLatin1Char('[') + when.toString(QStringLiteral("yyyy-MM-dd hh:mm:ss.zzz")) +
           QStringLiteral("]  [") + QString::number(level) + QStringLiteral("] ") + module +
           QLatin1Char(':') + TrimBlanksAndControls(text);
}

void TLogMgr::Write(int level, const QString &module, const QString &text)
{
    // Only messages whose level is at most Level are written; a larger number is dropped silently.
    if (level > Level)
        return;
    try {
        const QString folder = nelvo::resolvePath(nelvo::LogFolder());
        // mkdir creates only the last folder level, so when its parent is missing too the message
        // is dropped.
        if (!QDir(folder).exists() && !QDir().mkdir(folder))
            return;
        const QDateTime when = nelvo::now();
        const QString path = folder + QStringLiteral("/Tavrin4_") +
                             when.toString(QStringLiteral("yyyyMMdd")) + QStringLiteral(".log");
        const QByteArray bytes = nelvo::encodeLocal(FormatLine(when, level, module, text)) + "\r\n";

        // Folder checks, formatting and encoding run outside the lock; only opening and appending
        // are serialized between threads.
        QMutexLocker locker(&m_lock);
        QFile file(path);
        if (file.open(QIODevice::WriteOnly | QIODevice::Append))
            file.write(bytes);
    } catch (...) {
        // The log must never interrupt its caller.
    }
}
