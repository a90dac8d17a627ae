#include "ProgramFolder.h"

#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QMutex>
#include <QSet>
#include <QStandardPaths>

#include <unistd.h>

namespace {

QString &overriddenFolder()
{
    static QString folder;
    return folder;
}

QString withSlash(QString folder)
{
    if (!folder.endsWith(QLatin1Char('/')))
        folder += QLatin1Char('/');
    return folder;
}

// The package marks its program folder so that even an administrator, who may write there, gets a data
// folder of their own instead of changing the files every user starts from.
const QString perUserMarker = QStringLiteral("per-user-data");
const QFile::Permissions ownerOnlyFolder = QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner;
const QFile::Permissions ownerOnlyFile = QFile::ReadOwner | QFile::WriteOwner;

bool keepsDataBesideBin(const QString &programFolder)
{
    if (QFileInfo::exists(programFolder + perUserMarker))
        return false;
    const QString root = QDir::cleanPath(programFolder + QStringLiteral(".."));
    return ::access(QFile::encodeName(root).constData(), W_OK) == 0;
}

void makeOwnFolder(const QString &path)
{
    if (!QFileInfo(path).isDir())
        QDir().mkdir(path, ownerOnlyFolder);
}

// The installation's files are a start only: once copied they belong to the user and are never replaced.
void copyShippedFile(const QString &shipped, const QString &target)
{
    if (QFileInfo::exists(target) || !QFileInfo(shipped).isFile())
        return;
    if (QFile::copy(shipped, target))
        QFile::setPermissions(target, ownerOnlyFile);
}

// Failures are left to the first reader or writer of each file, which names the file it wanted.
void prepareUserDataFolder(const QString &dataFolder, const QString &programFolder)
{
    static QMutex lock;
    static QSet<QString> prepared;
    const QMutexLocker locker(&lock);
    if (prepared.contains(dataFolder))
        return;
    prepared.insert(dataFolder);

    QDir().mkpath(QDir::cleanPath(dataFolder + QStringLiteral("..")));
    makeOwnFolder(dataFolder);
    for (const char *folder : {"ini", "database", "sendlist", "update", "Log"})
        makeOwnFolder(dataFolder + QString::fromLatin1(folder));
    // The gateway library would log beside itself, in the installation; it reads this before its first
    // request, and the programs it starts inherit it.
    qputenv("NELVOGATE_LOG_DIR", QFile::encodeName(dataFolder + QStringLiteral("Log")));
    const QString shipped = programFolder + QStringLiteral("../");
    copyShippedFile(nelvo::resolvePath(shipped + QStringLiteral("ini/config.ini")),
                    dataFolder + QStringLiteral("ini/config.ini"));
    copyShippedFile(nelvo::resolvePath(shipped + QStringLiteral("database/data.mdb")),
                    dataFolder + QStringLiteral("database/data.mdb"));
}

} // namespace

QString ProgramFolder()
{
    if (!overriddenFolder().isEmpty())
        return overriddenFolder();
    if (QCoreApplication::instance())
        return withSlash(QCoreApplication::applicationDirPath());
    return withSlash(
        QFileInfo(QStringLiteral("/proc/self/exe")).canonicalFilePath().section(QLatin1Char('/'), 0, -2));
}

namespace nelvo {

QString DataFolderOf(const QString &programFolder)
{
    const QString bin = withSlash(programFolder);
    if (keepsDataBesideBin(bin))
        return bin + QStringLiteral("../");
    const QString dataFolder =
        withSlash(QStandardPaths::writableLocation(QStandardPaths::GenericDataLocation)) +
        QStringLiteral("Nelvodesk/");
    prepareUserDataFolder(dataFolder, bin);
    return dataFolder;
}

QString DataFolder()
{
    return DataFolderOf(ProgramFolder());
}

QString LogFolder()
{
    const QString bin = ProgramFolder();
    return keepsDataBesideBin(bin) ? bin + QStringLiteral("Log") : DataFolder() + QStringLiteral("Log");
}

void setProgramFolder(const QString &folder)
{
    overriddenFolder() = folder.isEmpty() ? QString() : withSlash(QDir::cleanPath(folder));
}

QString resolvePath(const QString &path)
{
    QString unixPath = path;
    unixPath.replace(QLatin1Char('\\'), QLatin1Char('/'));
    const bool trailingSlash = unixPath.endsWith(QLatin1Char('/'));
    const QStringList parts = unixPath.split(QLatin1Char('/'));

    QString result = unixPath.startsWith(QLatin1Char('/')) ? QStringLiteral("/") : QString();
    bool matching = true; // once a component is missing, nothing below it can exist
    for (const QString &part : parts) {
        if (part.isEmpty())
            continue;
        QString chosen = part;
        if (matching && part != QLatin1String(".") && part != QLatin1String("..")) {
            const QDir dir(result.isEmpty() ? QStringLiteral(".") : result);
            if (!dir.exists(part)) {
                chosen.clear();
                const QStringList entries =
                    dir.entryList(QDir::AllEntries | QDir::Hidden | QDir::System | QDir::NoDotAndDotDot);
                for (const QString &entry : entries) {
                    if (entry.compare(part, Qt::CaseInsensitive) == 0) {
                        chosen = entry;
                        break;
                    }
                }
                if (chosen.isEmpty()) {
                    chosen = part;
                    matching = false;
                }
            }
        }
        if (!result.isEmpty() && !result.endsWith(QLatin1Char('/')))
            result += QLatin1Char('/');
        result += chosen;
    }
    if (trailingSlash && !result.endsWith(QLatin1Char('/')))
        result += QLatin1Char('/');
    return result;
}

} // namespace nelvo
