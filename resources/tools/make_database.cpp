// Builds the shipped database file from the program's own schema: make_database OUT.mdb
// The file is written beside OUT first and renamed, so an interrupted build never leaves half a database.
#include "Schema.h"

#include <QCoreApplication>
#include <QFile>
#include <QSqlDatabase>

#include <cstdio>

int main(int argc, char **argv)
{
    QCoreApplication app(argc, argv);
    if (argc != 2) {
        std::fprintf(stderr, "usage: make_database OUT.mdb\n");
        return 2;
    }
    const QString out = QString::fromLocal8Bit(argv[1]);
    const QString temp = out + QStringLiteral(".tmp");
    QFile::remove(temp);
    QString error;
    {
        QSqlDatabase db = QSqlDatabase::addDatabase(QStringLiteral("QSQLITE"), QStringLiteral("make"));
        db.setDatabaseName(temp);
        error = db.open() ? EnsureSchema(db) : QStringLiteral("cannot create ") + temp;
        db.close();
    }
    QSqlDatabase::removeDatabase(QStringLiteral("make"));
    if (!error.isEmpty()) {
        std::fprintf(stderr, "make_database: %s\n", qPrintable(error));
        return 1;
    }
    QFile::remove(out);
    if (!QFile::rename(temp, out)) {
        std::fprintf(stderr, "make_database: cannot write %s\n", qPrintable(out));
        return 1;
    }
    return 0;
}
