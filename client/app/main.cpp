#include "DesktopIdentity.h"
#include "NelvoApplication.h"
#include "QtPrompts.h"
#include "StartUp.h"

int main(int argc, char **argv)
{
    NelvoApplication app(argc, argv);
    // Lets the desktop match the windows, the tray icon and the notifications to the installed menu entry.
    QGuiApplication::setDesktopFileName(nelvo::desktopId());
    nelvo::installPrompts(std::make_unique<QtPrompts>());
    return RunNelvodesk();
}
