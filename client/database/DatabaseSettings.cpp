/*
 * Reads config.ini's [Database] section into DatabaseSettings. The result is the SQLite file
 * unless a Driver other than QSQLITE is given; in that case the server fields are filled, with
 * defaults for host, port and name. Configured supplies the program's config path and data file,
 * and where formats either kind for messages.
 */
#include "DatabaseSettings.h"

#include "IniFile.h"
#include "ProgramFolder.h"
#include "TgParams.h"

#include <QDir>

QString DatabaseSettings::where() const
{
    if (driver == QLatin1String("QSQLITE"))
        return file;
    // For a server, for example localhost:5432/nelvodesk.
    return QStringLiteral("%1:%2/%3").arg(host).arg(port).arg(name);
}

DatabaseSettings DatabaseSettings::Sqlite(const QString &file)
{
    DatabaseSettings settings;
    settings.file = file;
    return settings;
}

DatabaseSettings DatabaseSettings::FromConfig(const QString &configFile, const QString &sqliteFile)
{
    DatabaseSettings settings = Sqlite(sqliteFile);
    const QString section = QStringLiteral("Database");
    // Upper-cased, so Driver=qpsql matches QPSQL in isServer; an empty or QSQLITE value keeps the
    // file settings.
    const QString driver = IniReadStr(configFile, section, QStringLiteral("Driver")).toUpper();
    if (driver.isEmpty() || driver == QLatin1String("QSQLITE"))
        return settings;
    settings.driver = driver;
    settings.host = IniReadStr(configFile, section, QStringLiteral("Host"));
    if (settings.host.isEmpty())
        settings.host = QStringLiteral("localhost");
    settings.port = IniReadInt(configFile, section, QStringLiteral("Port"), 5432);
    settings.name = IniReadStr(configFile, section, QStringLiteral("Name"));
    if (settings.name.isEmpty())
        settings.name = QStringLiteral("nelvodesk");
    settings.user = IniReadStr(configFile, section, QStringLiteral("User"));
    settings.password = IniReadStr(configFile, section, QStringLiteral("Password"));
    settings.sslMode = IniReadStr(configFile, section, QStringLiteral("SslMode"));
    const QString gssEncMode = IniReadStr(configFile, section, QStringLiteral("GssEncMode"));
    // Only a value that is written replaces the default "disable"; an empty one keeps it.
    if (!gssEncMode.isEmpty())
        settings.gssEncMode = gssEncMode;
    return settings;
}

DatabaseSettings DatabaseSettings::Configured()
{
    // Cleaned so that messages name the file as a person would look for it.
    const QString file =
        QDir::cleanPath(nelvo::resolvePath(nelvo::DataFolder() + QStringLiteral("database/data.mdb")));
    return FromConfig(ConfigIniPath(), file);
}
