#pragma once

#include <QString>

namespace updater {

// The file name of a package address: the text after its last "/" (the whole address when it has none),
// at most 1000 characters, with its percent-encoding undone.
QString PackageNameFromUrl(const QString &url);

// Whether `name` names a file inside the update folder and nothing else: not empty, not "." or "..",
// no "/", "\" or NUL in it.
bool IsSafePackageName(const QString &name);

} // namespace updater
