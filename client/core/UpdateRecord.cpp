/*
 * Keeps the updater's record in config.ini and settles it at the next start. RecordStartedUpdate
 * sets isComplete to 0 and stores the package name, the version parsed from it and the asking
 * version. ConfirmInstalledUpdate compares the running version against that record. When the
 * update took, it deletes the package file and sets isComplete back to 1.
 */
#include "UpdateRecord.h"

#include "IniFile.h"

#include <QDir>
#include <QFile>
#include <QRegularExpression>
#include <QVersionNumber>

namespace nelvo {

namespace {

const QString application = QStringLiteral("Application");

// A name from the settings file may only name a file of the update folder.
bool isPlainFileName(const QString &name)
{
    // Rejects empty names, the dot names, path separators and NUL, so the later removal stays
    // inside the update folder.
    return !name.isEmpty() && name != QLatin1String(".") && name != QLatin1String("..") &&
           !name.contains(QLatin1Char('/')) && !name.contains(QLatin1Char('\\')) && !name.contains(QChar(0));
}

} // namespace

QString VersionInPackageName(const QString &packageName)
{
    // The number must start the text or follow a character that is neither digit nor dot, and it
    // needs at least one dot: "nelvodesk_2.1.0_amd64.deb" yields "2.1.0", and "64" alone never
    // matches.
    static const QRegularExpression version(QStringLiteral("(?:^|[^0-9.])(\\d+(?:\\.\\d+)+)"));
    const QRegularExpressionMatch match = version.match(packageName);
    return match.hasMatch() ? match.captured(1) : QString();
}

void RecordStartedUpdate(const QString &configFile, const QString &packageName, const QString &askingVersion)
{
    IniWriteStr(configFile, application, QStringLiteral("isComplete"), QStringLiteral("0"));
    IniWriteStr(configFile, application, QStringLiteral("UpdateFile"), packageName);
    IniWriteStr(configFile, application, QStringLiteral("UpdateVersion"), VersionInPackageName(packageName));
    IniWriteStr(configFile, application, QStringLiteral("UpdateFrom"), askingVersion);
}

bool ConfirmInstalledUpdate(const QString &configFile, const QString &updateFolder,
                            const QString &runningVersion)
{
    // A flag that reads as no value counts as complete, so without a started record nothing is
    // confirmed or removed.
    if (IniReadFlag(configFile, application, QStringLiteral("isComplete")).value_or(true))
        return false;
    const QVersionNumber running = QVersionNumber::fromString(runningVersion);
    const QString offered = IniReadStr(configFile, application, QStringLiteral("UpdateVersion"));
    const QString from = IniReadStr(configFile, application, QStringLiteral("UpdateFrom"));
    bool installed = false;
    // Example: with UpdateVersion 2.1.0, running 2.1.0 counts as installed; without it and with
    // UpdateFrom 2.0.5, running must be above 2.0.5.
    if (!offered.isEmpty())
        installed = running >= QVersionNumber::fromString(offered);
    else if (!from.isEmpty())
        installed = running > QVersionNumber::fromString(from);
    // A record without either (an older updater's) cannot tell; the updater offers the package again.
    if (!installed || running.isNull())
        return false;
    const QString package = IniReadStr(configFile, application, QStringLiteral("UpdateFile"));
    if (isPlainFileName(package))
        QFile::remove(QDir(updateFolder).filePath(package));
    // The record is closed even when the package file could not be removed.
    IniWriteStr(configFile, application, QStringLiteral("isComplete"), QStringLiteral("1"));
    return true;
}

} // namespace nelvo
