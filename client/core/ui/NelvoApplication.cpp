#include "NelvoApplication.h"

#include "BusyIndicator.h"
#include "GeneralErrorHandler.h"
#include "NelvoError.h"
#include "QtTranslations.h"

#include <QThread>

NelvoApplication::NelvoApplication(int &argc, char **argv) : QApplication(argc, argv)
{
    // Captions are exactly the system's texts: an empty display name keeps the toolkit from appending
    // one to every dialog's caption.
    setApplicationDisplayName(QString());
    // Qt's own texts (input boxes, file dialogs, context menus) speak Chinese like the rest.
    InstallQtChineseTexts(m_qtTexts);
    // Waits on the servers show the wait cursor, restored however the wait ends. Only waits of the window
    // thread touch the cursor; a question asked in the background leaves it alone.
    nelvo::setBusyIndicator([](bool busy) {
        if (QThread::currentThread() != QCoreApplication::instance()->thread())
            return;
        if (busy)
            QApplication::setOverrideCursor(QCursor(Qt::WaitCursor));
        else
            QApplication::restoreOverrideCursor();
    });
}

NelvoApplication::~NelvoApplication()
{
    nelvo::setBusyIndicator({});
}

// The last resort: window commands show their own errors where they end (WindowCommand); what an event
// handler outside a command raises is still shown rather than ending the program.
bool NelvoApplication::notify(QObject *receiver, QEvent *event)
{
    QString text;
    try {
        return QApplication::notify(receiver, event);
    } catch (const nelvo::Error &error) {
        text = error.text();
    } catch (const std::exception &error) {
        text = QString::fromLocal8Bit(error.what());
    }
    nelvo::ShowGeneralError(text);
    return false;
}
