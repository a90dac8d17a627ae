#include "NelvoApplication.h"
#include "ProgramFolder.h"
#include "QtPrompts.h"
#include "SingleInstance.h"
#include "uUpdateMain.h"

#include <QFileInfo>
#include <QIcon>
#include <QLibraryInfo>
#include <QLocale>
#include <QTranslator>

int main(int argc, char **argv)
{
    NelvoApplication app(argc, argv);
    QApplication::setApplicationDisplayName(QString());
    // Two updaters of one program folder would download into the same file and run the package twice; the
    // window of the first stays above the others, so the second simply leaves.
    SingleInstanceLock instance(QStringLiteral("Nelvopatch ") + ProgramFolder());
    if (instance.alreadyRunning())
        return 0;
    // Qt's own texts (standard buttons, context menus) speak Chinese like the rest of the window.
    QTranslator qtTexts;
    if (qtTexts.load(QLocale(QLocale::Chinese, QLocale::China), QStringLiteral("qtbase"), QStringLiteral("_"),
                     QLibraryInfo::path(QLibraryInfo::TranslationsPath)))
        QApplication::installTranslator(&qtTexts);
    nelvo::installPrompts(std::make_unique<QtPrompts>());

    const QString iconFile = nelvo::resolvePath(ProgramFolder() + QStringLiteral("sms.ico"));
    if (QFileInfo::exists(iconFile))
        QApplication::setWindowIcon(QIcon(iconFile));

    TfrmUpdateMain form;
    form.show();
    return QApplication::exec();
}
