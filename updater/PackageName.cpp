#include "PackageName.h"

#include <QUrl>

namespace updater {

QString PackageNameFromUrl(const QString &url)
{
    const QString raw = url.mid(url.lastIndexOf(QLatin1Char('/')) + 1).left(1000);
    return QUrl::fromPercentEncoding(raw.toUtf8());
}

bool IsSafePackageName(const QString &name)
{
    return !name.isEmpty() && name != QLatin1String(".") && name != QLatin1String("..") &&
           !name.contains(QLatin1Char('/')) && !name.contains(QLatin1Char('\\')) &&
           !name.contains(QChar(u'\0'));
}

} // namespace updater
