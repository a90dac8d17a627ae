// Holds the send lock of a database from a process of its own, so that tests see what another program
// sending from the same database does to theirs. Prints "locked" once it holds the lock and keeps it
// until its standard input ends. With "--program-folder BIN ACCOUNT" it is a desktop of that program folder:
// the lock of ACCOUNT in the store its config.ini names (on a server, the server's lock).
#include "DataModule.h"
#include "ProgramFolder.h"
#include "SendLock.h"

#include <QCoreApplication>

#include <cstdio>
#include <memory>

int main(int argc, char *argv[])
{
    QCoreApplication app(argc, argv);
    QCoreApplication::setApplicationName(QStringLiteral("sendlock_holder"));
    std::unique_ptr<TdmData> data;
    std::unique_ptr<SendLock> held;
    if (argc == 4 && QByteArray(argv[1]) == "--program-folder") {
        nelvo::setProgramFolder(QString::fromLocal8Bit(argv[2]));
        data = std::make_unique<TdmData>();
        held = std::make_unique<SendLock>(*data, QString::fromLocal8Bit(argv[3]));
    } else if (argc == 2) {
        held = std::make_unique<SendLock>(QString::fromLocal8Bit(argv[1]));
    } else {
        return 2;
    }
    SendLock &lock = *held;
    if (!lock.tryLock()) {
        std::fprintf(stderr, "%s\n", qUtf8Printable(lock.error().isEmpty() ? lock.holder() : lock.error()));
        return 1;
    }
    std::printf("locked\n");
    std::fflush(stdout);
    while (std::getchar() != EOF) {
    }
    return 0;
}
