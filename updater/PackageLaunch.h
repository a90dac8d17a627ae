#pragma once

#include <QString>

namespace updater {

// How a downloaded package is started on this system.
enum class PackageKind
{
    Program,       // .run, .sh, .AppImage, or any ELF or "#!" file: made executable and run directly
    SystemPackage, // .deb, .rpm: handed to the desktop's software installer
    Other          // anything else: opened with the desktop's handler for it
};

// By the name first, then by the first bytes of the file.
PackageKind KindOfPackage(const QString &path);

// Makes the package executable by its owner and starts it on its own, in its folder; false when either
// failed. The package outlives the updater.
bool StartProgramPackage(const QString &path);

} // namespace updater
