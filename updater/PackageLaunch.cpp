#include "PackageLaunch.h"

#include <QFile>
#include <QFileInfo>
#include <QProcess>

namespace updater {

PackageKind KindOfPackage(const QString &path)
{
    const QString suffix = QFileInfo(path).suffix().toLower();
    if (suffix == QLatin1String("deb") || suffix == QLatin1String("rpm"))
        return PackageKind::SystemPackage;
    if (suffix == QLatin1String("run") || suffix == QLatin1String("sh") ||
        suffix == QLatin1String("appimage"))
        return PackageKind::Program;
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly))
        return PackageKind::Other;
    const QByteArray head = file.read(4);
    if (head == QByteArray("\x7f"
                           "ELF",
                           4) ||
        head.startsWith("#!"))
        return PackageKind::Program;
    return PackageKind::Other;
}

bool StartProgramPackage(const QString &path)
{
    // A download arrives without its execute bit; a desktop would open such a file in its text editor.
    QFile file(path);
    if (!file.setPermissions(file.permissions() | QFileDevice::ExeOwner | QFileDevice::ReadOwner))
        return false;
    return QProcess::startDetached(path, {}, QFileInfo(path).absolutePath());
}

} // namespace updater
