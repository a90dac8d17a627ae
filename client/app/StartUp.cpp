#include "StartUp.h"

#include "ApplicationTitle.h"
#include "DataModule.h"
#include "GeneralErrorHandler.h"
#include "IniFile.h"
#include "InterruptedSendAtStart.h"
#include "ProgramFolder.h"
#include "Prompts.h"
#include "SingleInstance.h"
#include "TgParams.h"
#include "UpdateRecord.h"
#include "uit_Login.h"
#include "uit_ScreenPop.h"
#include "uit_mainform.h"

#include <QApplication>
#include <QFileInfo>
#include <QIcon>
#include <QLineEdit>

int RunNelvodesk(bool showSplash)
{
    const QString softname =
        IniReadStr(VersionDatPath(), QStringLiteral("version"), QStringLiteral("softname"));
    nelvo::setApplicationTitle(QString());

    SingleInstanceLock instance(softname);
    if (instance.alreadyRunning()) {
        nelvo::prompts().message(QStringLiteral("提示"), softname + QStringLiteral("已经运行！"),
                                 nelvo::Prompts::Icon::Information);
        return 0;
    }

    // A missing or broken icon costs only the icon.
    const QString iconFile = nelvo::resolvePath(ProgramFolder() + QStringLiteral("sms.ico"));
    if (QFileInfo::exists(iconFile))
        QApplication::setWindowIcon(QIcon(iconFile));

    gParams = TgParams{};
    auto *mainForm = new TfrmMainForm;
    // The main window has said why the server cannot be reached. Going on without it would leave the user
    // a window whose every command fails; a local file instead would split the records.
    if (mainForm->dmData()->IsServer() && !mainForm->dmData()->IsOpen()) {
        delete mainForm;
        return 1;
    }

    // The package an update started has done its work once this is its version: not offered again.
    nelvo::RunShowingErrors([] {
        nelvo::ConfirmInstalledUpdate(ConfigIniPath(),
                                      nelvo::resolvePath(nelvo::DataFolder() + QStringLiteral("update")),
                                      gParams.Version);
    });

    if (showSplash) {
        TfrmScreenPop splash;
        splash.exec();
    }

    // The start runs outside the event loop: what a step raises (settings that cannot be written) is shown
    // as the general error handler would, and the start goes on.
    nelvo::RunShowingErrors([mainForm] { mainForm->StoreChannelLength(); });

    bool signedIn = false;
    {
        TdmData *data = mainForm->dmData();
        TfrmLogin login([data](const QString &user) { return StoredPassword(*data, user); });
        login.edtLoginID->setText(gParams.clientuser);
        login.exec();
        signedIn = login.SignedIn;
    }

    int exitCode = 0;
    if (signedIn) {
        // The rest of an interrupted send goes before the main window shows: its compose page puts its own
        // question once it is up, and automatic receiving starts with it; neither belongs in the middle of
        // that question or of the send that follows it.
        nelvo::RunShowingErrors([mainForm] {
            RecoverInterruptedSendsAtStart(mainForm, *mainForm->webInterFace(), *mainForm->dmData());
        });
        if (!nelvo::RunShowingErrors([mainForm] { mainForm->FormShow(); }) && !mainForm->isVisible())
            mainForm->showMaximized();
        exitCode = QApplication::exec();
    }
    delete mainForm;
    return exitCode;
}
