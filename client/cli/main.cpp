// nelvosend: sends one message to a list of numbers from a script or a scheduled job, the way the
// compose window's send button does.
#include "NelvoSend.h"

#include <QCoreApplication>

#include <sys/prctl.h>

int main(int argc, char *argv[])
{
    // The gateway library pauses before every request: the system's default slack of 50 µs on each of
    // those sleeps adds up over a send of thousands of requests.
    prctl(PR_SET_TIMERSLACK, 1UL);
    QCoreApplication app(argc, argv);
    QCoreApplication::setApplicationName(QStringLiteral("nelvosend"));
    return RunNelvoSend(QCoreApplication::arguments());
}
