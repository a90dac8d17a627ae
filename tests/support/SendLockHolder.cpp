// Holds the send lock of a database from a process of its own, so that tests see what another program
// sending from the same database does to theirs. Prints "locked" once it holds the lock and keeps it
// until its standard input ends.
#include "SendLock.h"

#include <QCoreApplication>

#include <cstdio>

int main(int argc, char *argv[])
{
    QCoreApplication app(argc, argv);
    QCoreApplication::setApplicationName(QStringLiteral("sendlock_holder"));
    if (argc != 2)
        return 2;
    SendLock lock(QString::fromLocal8Bit(argv[1]));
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
