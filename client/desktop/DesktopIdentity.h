#pragma once

#include <QString>

namespace nelvo {

// The name the desktop knows the client by: its .desktop file (without the suffix), its AppStream id.
inline QString desktopId()
{
    return QStringLiteral("cn.nelvodesk.Nelvodesk");
}

// The icon theme name the package installs the program's icon under.
inline QString desktopIconName()
{
    return QStringLiteral("nelvodesk");
}

} // namespace nelvo
