/*
 * Answers whether a send-list file contains a number. Each file is parsed into sorted numeric keys
 * plus a sorted list of other entries, and the result is cached under the file's resolved path.
 * file() reuses a cached entry while the file's size and modification time are unchanged;
 * otherwise it reads the file again. makeRoom evicts files from the front of m_use, the least
 * recently used, until the new file's count fits under MaxCachedNumbers. Lists normalises the
 * number the same way lines are normalised, then binary-searches the matching container.
 */
#include "SendListIndex.h"

#include "OptOutList.h"
#include "ProgramFolder.h"

#include <QFile>
#include <QFileInfo>
#include <QStringDecoder>

#include <algorithm>
#include <optional>

namespace {

// "1" before the digits keeps leading zeros apart: 0139… and 139… are different numbers.
std::optional<quint64> keyOf(QByteArrayView digits)
{
    // The limit of 18 digits keeps the key, with its leading 1, within 19 digits, well inside
    // quint64. For example, "0139" becomes 10139 and "139" becomes 1139.
    if (digits.isEmpty() || digits.size() > 18)
        return std::nullopt;
    quint64 key = 1;
    for (const char c : digits) {
        if (c < '0' || c > '9')
            return std::nullopt;
        key = key * 10 + quint64(c - '0');
    }
    return key;
}

QByteArrayView withoutCountryCode(QByteArrayView number)
{
    // The prefix is stripped only when digits follow it, so a bare "+86" stays as it is and fails
    // keyOf.
    for (const QByteArrayView prefix : {QByteArrayView("+86"), QByteArrayView("0086")})
        if (number.startsWith(prefix) && number.size() > prefix.size())
            return number.sliced(prefix.size());
    return number;
}

} // namespace

SendListIndex &SendListIndex::Shared()
{
    static SendListIndex index;
    return index;
}

bool SendListIndex::Lists(const QString &path, const QString &number)
{
    const QString kept = OptOutList::Normalise(number);
    if (kept.isEmpty())
        return false;
    const File *listed = file(path);
    if (!listed)
        return false;
    // Characters outside Latin-1 turn into '?', which is no digit.
    if (const std::optional<quint64> key = keyOf(kept.toLatin1()))
        return std::binary_search(listed->keys.begin(), listed->keys.end(), *key);
    // A number that does not reduce to a key can only match a non-numeric line.
    return std::binary_search(listed->others.begin(), listed->others.end(), kept);
}

const SendListIndex::File *SendListIndex::file(const QString &path)
{
    const QString resolved = nelvo::resolvePath(path);
    const QFileInfo info(resolved);
    if (!info.isFile())
        return nullptr;
    const auto cached = m_files.constFind(resolved);
    // On a cache hit the path moves to the end of m_use, which marks it as most recently used.
    if (cached != m_files.cend() && cached->size == info.size() && cached->modified == info.lastModified()) {
        m_use.removeOne(resolved);
        m_use.append(resolved);
        return &*cached;
    }
    QFile in(resolved);
    if (!in.open(QIODevice::ReadOnly))
        return nullptr;
    ++m_filesRead;
    File read;
    read.size = info.size();
    read.modified = info.lastModified();
    // Lines of a send-list file are numbers in the local code page, CR LF; digits are plain ASCII there,
    // and only other lines (text from an address book) need decoding.
    const QByteArray bytes = in.readAll();
    // The reserve is an estimate of one key per 13 bytes, for example 11 digits plus CR LF.
    read.keys.reserve(size_t(bytes.size() / 13));
    QStringDecoder local("GB18030");
    qsizetype start = 0;
    while (start < bytes.size()) {
        qsizetype end = bytes.indexOf('\n', start);
        if (end < 0)
            end = bytes.size();
        // trimmed() removes the CR of a CR LF line ending along with any surrounding spaces.
        const QByteArrayView line = QByteArrayView(bytes).sliced(start, end - start).trimmed();
        start = end + 1;
        if (line.isEmpty())
            continue;
        // Plain digit lines are keyed straight from the bytes; only lines that fail this are
        // decoded and normalised.
        if (const std::optional<quint64> key = keyOf(withoutCountryCode(line))) {
            read.keys.push_back(*key);
            continue;
        }
        const QString kept = OptOutList::Normalise(local.decode(line));
        if (const std::optional<quint64> key = keyOf(kept.toLatin1()))
            read.keys.push_back(*key);
        else if (!kept.isEmpty())
            read.others.append(kept);
    }
    std::sort(read.keys.begin(), read.keys.end());
    read.others.sort();
    // A stale entry for the same path is removed before makeRoom runs, so its old count is not
    // charged against the new read.
    if (cached != m_files.cend()) {
        m_cached -= cached->count();
        m_files.remove(resolved);
        m_use.removeOne(resolved);
    }
    // If this file alone exceeds MaxCachedNumbers, makeRoom empties the cache and stops, and the
    // file is still stored.
    makeRoom(read.count());
    m_cached += read.count();
    m_use.append(resolved);
    // The returned pointer is used only until the next call, because a later insert or erase in
    // m_files can move the entries.
    return &*m_files.insert(resolved, std::move(read));
}

void SendListIndex::makeRoom(qsizetype needed)
{
    while (!m_use.isEmpty() && m_cached + needed > MaxCachedNumbers) {
        const auto oldest = m_files.find(m_use.takeFirst());
        // A path in m_use without a cached entry is simply dropped from the queue.
        if (oldest == m_files.end())
            continue;
        m_cached -= oldest->count();
        m_files.erase(oldest);
    }
}
