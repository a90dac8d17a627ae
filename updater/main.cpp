#include "NelvoApplication.h"
#include "ProgramFolder.h"
#include "QtPrompts.h"
#include "SingleInstance.h"
#include "uUpdateMain.h"

#include <QFileInfo>
#include <QIcon>

int main(int argc, char **argv)
{
    NelvoApplication app(argc, argv);
    // Two updaters of one program folder would download into the same file and run the package twice; the
    // window of the first stays above the others, so the second simply leaves.
    SingleInstanceLock instance(QStringLiteral("Nelvopatch ") + ProgramFolder());
    if (instance.alreadyRunning())
        return 0;
    nelvo::installPrompts(std::make_unique<QtPrompts>());

    const QString iconFile = nelvo::resolvePath(ProgramFolder() + QStringLiteral("sms.ico"));
    if (QFileInfo::exists(iconFile))
        QApplication::setWindowIcon(QIcon(iconFile));

    TfrmUpdateMain form;
    form.show();
    return QApplication::exec();
}
