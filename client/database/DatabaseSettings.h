#pragma once

#include <QString>

// Where the records live: the program's own SQLite file (the default), or a PostgreSQL server that several
// desktops share. Read from config.ini's [Database] section by the one function below, so Nelvodesk,
// nelvosend and the maintenance commands always agree on the store.
struct DatabaseSettings
{
    QString driver = QStringLiteral("QSQLITE");
    QString file; // the SQLite file
    QString host;
    int port = 5432;
    QString name;
    QString user;
    QString password;
    QString sslMode;
    // Kerberos (GSS) encryption of the connection: libpq looks for Kerberos tickets on every connection
    // unless told not to, which costs each one milliseconds in an office that has none.
    QString gssEncMode = QStringLiteral("disable");

    bool isServer() const { return driver == QLatin1String("QPSQL"); }
    // "host:port/name" or the file, for messages.
    QString where() const;

    static DatabaseSettings Sqlite(const QString &file);
    // [Database] of `configFile`; without a Driver key (or Driver=QSQLITE) the SQLite file `sqliteFile`.
    // An unknown driver is kept as written so that opening it fails with a message rather than falling
    // back to a local file that would split the records.
    static DatabaseSettings FromConfig(const QString &configFile, const QString &sqliteFile);
    // The running program's choice: its config.ini and its data.mdb.
    static DatabaseSettings Configured();
};
