#pragma once

#include <QDateTime>
#include <QHash>
#include <QList>
#include <QString>
#include <QStringList>

#include <vector>

// Which numbers the send-list file of a multi-number send holds, for finding the sends that reached one
// number. A file is read once and kept as sorted keys while it is unchanged (same size and time), so the
// next conversation looks numbers up without reading it again; the least recently used files go when
// more than MaxCachedNumbers numbers are kept. Only the window thread uses it.
class SendListIndex
{
public:
    static constexpr qsizetype MaxCachedNumbers = 4'000'000;

    static SendListIndex &Shared();

    // Whether the file lists the number (both compared as OptOutList::Normalise keeps them); false for a
    // file that is missing or cannot be read.
    bool Lists(const QString &path, const QString &number);

    // Files read from the disk so far (a file read again after it changed counts again).
    int FilesRead() const { return m_filesRead; }

private:
    struct File
    {
        QDateTime modified;
        qint64 size = 0;
        std::vector<quint64> keys; // digit strings of up to 18 digits
        QStringList others;        // anything else, sorted
        qsizetype count() const { return qsizetype(keys.size()) + others.size(); }
    };

    const File *file(const QString &path);
    void makeRoom(qsizetype needed);

    QHash<QString, File> m_files;
    QList<QString> m_use; // most recent last
    qsizetype m_cached = 0;
    int m_filesRead = 0;
};
