/*
 * Applies a skin file's text as the application-wide style sheet; a file that cannot be opened
 * clears any style sheet instead.
 */
#include "SkinEngine.h"

#include <QApplication>
#include <QFile>

namespace SkinEngine {

bool LoadAndActivate(const QString &file)
{
    QFile skin(file);
    if (!skin.open(QIODevice::ReadOnly)) {
        SwitchOff();
        return false;
    }
    qApp->setStyleSheet(QString::fromUtf8(skin.readAll()));
    return true;
}

void SwitchOff()
{
    qApp->setStyleSheet(QString());
}

} // namespace SkinEngine
