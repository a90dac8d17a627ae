#pragma once

#include <QString>

// What the updater leaves in config.ini ([Application]) about a package it started, and how the client
// learns at its next start that the package was installed.
//   isComplete    0 while a started package is not known to be installed
//   UpdateFile    the package's file name in the update folder
//   UpdateVersion the version the package brings, when its name tells it ("nelvodesk_2.1.0_amd64.deb")
//   UpdateFrom    the version that asked for the update
namespace nelvo {

// The version number in a package name ("2.1.0" of "Nelvodesk-2.1.0.run"); empty when it has none.
QString VersionInPackageName(const QString &packageName);

// Records a package that is about to run. Raises nelvo::Error when config.ini cannot be written.
void RecordStartedUpdate(const QString &configFile, const QString &packageName, const QString &askingVersion);

// At the client's start: when a started package is recorded and `runningVersion` is the version it brought
// or newer (newer than the one that asked, when the package's version is not known), the update is done:
// isComplete goes back to 1 and the package file is removed from `updateFolder`. True when that happened.
bool ConfirmInstalledUpdate(const QString &configFile, const QString &updateFolder,
                            const QString &runningVersion);

} // namespace nelvo
