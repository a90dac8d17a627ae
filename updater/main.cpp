#include "NelvoApplication.h"
#include "ProgramFolder.h"
#include "QtPrompts.h"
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
