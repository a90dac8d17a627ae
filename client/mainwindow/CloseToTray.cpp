#include "CloseToTray.h"

#include "IniFile.h"
#include "NelvoError.h"
#include "Prompts.h"

const QString KeepInTrayQuestion = QStringLiteral(
    "关闭窗口后是否在系统托盘中继续自动接收短信？\n（以后不再询问；要退出请用托盘菜单中的“退出”）");

namespace {
const QString section = QStringLiteral("Tray");
const QString key = QStringLiteral("KeepReceiving");
} // namespace

bool KeepReceivingInTray(bool autoReceiving, bool trayAvailable, const QString &configFile)
{
    // Without a tray a hidden window could not be brought back.
    if (!autoReceiving || !trayAvailable)
        return false;
    const int remembered = IniReadInt(configFile, section, key, -1);
    if (remembered == 0 || remembered == 1)
        return remembered == 1;
    const bool keep = AskYesNo(KeepInTrayQuestion) == mrYes;
    try {
        IniWriteInt(configFile, section, key, keep ? 1 : 0);
    } catch (const nelvo::Error &) {
        // Settings that cannot be written cost only the memory of the answer: it is asked again next time.
    }
    return keep;
}
