#include "OrdinaryUser.h"

#include <QFile>

#include <filesystem>
#include <unistd.h>

namespace {
constexpr uid_t nobodyUser = 65534;
constexpr gid_t nobodyGroup = 65534;
} // namespace

OrdinaryUser::OrdinaryUser(const QString &folderTree)
{
    if (geteuid() != 0)
        return;
    namespace fs = std::filesystem;
    const fs::path root(QFile::encodeName(folderTree).toStdString());
    std::error_code error;
    if (::chown(root.c_str(), nobodyUser, nobodyGroup) != 0) {
        m_valid = false;
        return;
    }
    for (const fs::directory_entry &entry : fs::recursive_directory_iterator(root, error)) {
        if (::lchown(entry.path().c_str(), nobodyUser, nobodyGroup) != 0)
            m_valid = false;
    }
    // Real and effective ids both, since access() checks the real one; the saved ids stay root's.
    if (error || !m_valid || setresgid(nobodyGroup, nobodyGroup, 0) != 0 ||
        setresuid(nobodyUser, nobodyUser, 0) != 0) {
        m_valid = false;
        return;
    }
    m_switched = true;
}

OrdinaryUser::~OrdinaryUser()
{
    if (!m_switched)
        return;
    // The saved ids are still root's, so the way back is open.
    if (setresuid(0, 0, 0) != 0 || setresgid(0, 0, 0) != 0)
        std::abort();
}
