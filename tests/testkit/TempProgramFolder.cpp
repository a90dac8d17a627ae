/*
 * Builds a throw-away program folder from the shipped files and, when the run keeps its records on
 * the test cluster, gives it a database of its own there. The constructor creates the folder tree,
 * copies the requested parts and points the program folder at bin. Only then does it create the
 * server database and write it into config.ini. The destructor drops that database and clears the
 * program folder. All cluster work goes through a short-lived connection to the postgres
 * maintenance database.
 */
#include "TempProgramFolder.h"

#include "IniFile.h"
#include "ProgramFolder.h"

#include <QCoreApplication>
#include <QDateTime>
#include <QDir>
#include <QFile>
#include <QSqlDatabase>
#include <QSqlError>
#include <QSqlQuery>

#include <atomic>

QString TempProgramFolder::shippedDatabase()
{
    return QStringLiteral(NELVO_SHIPPED_DIR "/data.mdb");
}

QString TempProgramFolder::shippedConfig()
{
    return QStringLiteral(NELVO_RESOURCES_DIR "/config.ini");
}

QString TempProgramFolder::shippedVersionFile()
{
    return QStringLiteral(NELVO_RESOURCES_DIR "/version.dat");
}

bool TempProgramFolder::OnServer()
{
    // Any other value, or none, keeps the records in data.mdb.
    return qEnvironmentVariable("NELVO_TEST_STORE").compare(QLatin1String("QPSQL"), Qt::CaseInsensitive) == 0;
}

namespace {

// Runs `sql` on the cluster's maintenance database; the message of the failure otherwise.
QString onCluster(const DatabaseSettings &cluster, const QString &sql)
{
    const QString name = QStringLiteral("testkit_cluster");
    QString error;
    {
        QSqlDatabase db = QSqlDatabase::addDatabase(QStringLiteral("QPSQL"), name);
        db.setHostName(cluster.host);
        db.setPort(cluster.port);
        db.setUserName(cluster.user);
        db.setDatabaseName(QStringLiteral("postgres"));
        if (!db.open()) {
            error = db.lastError().text();
        } else {
            QSqlQuery query(db);
            if (!query.exec(sql))
                error = query.lastError().text();
        }
        db.close();
    }
    QSqlDatabase::removeDatabase(name);
    return error;
}

} // namespace

DatabaseSettings TempProgramFolder::NewServerDatabase()
{
    // Shared by every call in the process, so two folders made in the same millisecond still get
    // different names.
    static std::atomic<int> counter{0};
    DatabaseSettings database;
    database.driver = QStringLiteral("QPSQL");
    database.host = QStringLiteral("127.0.0.1");
    database.user = QStringLiteral("nelvo");
    QFile portFile(qEnvironmentVariable("NELVO_PG_CLUSTER_DIR") + QStringLiteral("/port"));
    if (!portFile.open(QIODevice::ReadOnly)) {
        qWarning("The test cluster is not running: %s", qPrintable(portFile.fileName()));
        // Marks the settings unusable with a driver name that is not QPSQL, instead of returning a
        // half-filled server entry.
        database.driver = QStringLiteral("QPSQL_CLUSTER_NOT_RUNNING");
        return database;
    }
    database.port = QString::fromLatin1(portFile.readAll()).trimmed().toInt();
    // With pid 4242, clock 1000 ms and counter 3 this gives t4242_1000_3. The leading letter
    // matters because the name goes into CREATE DATABASE unquoted.
    database.name = QStringLiteral("t%1_%2_%3")
                        .arg(QCoreApplication::applicationPid())
                        .arg(QDateTime::currentMSecsSinceEpoch())
                        .arg(counter++);
    const QString error = onCluster(database, QStringLiteral("CREATE DATABASE %1").arg(database.name));
    if (!error.isEmpty()) {
        qWarning("No test database: %s", qPrintable(error));
        database.driver = QStringLiteral("QPSQL_CLUSTER_NOT_RUNNING");
    }
    return database;
}

void TempProgramFolder::DropServerDatabase(const DatabaseSettings &database)
{
    // Skips stores that are not on a server, so every destructor may call it; WITH (FORCE) also
    // ends sessions still connected, so the drop does not wait on them.
    if (database.isServer())
        onCluster(database, QStringLiteral("DROP DATABASE IF EXISTS %1 WITH (FORCE)").arg(database.name));
}

void TempProgramFolder::useDatabase(const DatabaseSettings &database)
{
    const QString section = QStringLiteral("Database");
    IniWriteStr(configFile(), section, QStringLiteral("Driver"), database.driver);
    IniWriteStr(configFile(), section, QStringLiteral("Host"), database.host);
    IniWriteInt(configFile(), section, QStringLiteral("Port"), database.port);
    IniWriteStr(configFile(), section, QStringLiteral("Name"), database.name);
    IniWriteStr(configFile(), section, QStringLiteral("User"), database.user);
}

DatabaseSettings TempProgramFolder::database() const
{
    // Follows the environment, not whether this folder was built with a Database part.
    if (OnServer())
        return m_serverDatabase;
    return DatabaseSettings::Sqlite(databaseFile());
}

TempProgramFolder::TempProgramFolder(int parts)
{
    const QDir root(m_dir.path());
    // Every folder is made whatever parts are asked for, so a test without a config still finds
    // ini/.
    for (const char *folder : {"bin", "ini", "database", "sendlist", "update"})
        root.mkpath(QString::fromLatin1(folder));
    if (parts & Config)
        QFile::copy(shippedConfig(), configFile());
    if (parts & Database)
        QFile::copy(shippedDatabase(), databaseFile());
    if (parts & VersionFile)
        QFile::copy(shippedVersionFile(), bin() + QStringLiteral("version.dat"));
    // Copies of read-only sources must stay writable, as an installed program folder is.
    for (const QString &file : {configFile(), databaseFile(), bin() + QStringLiteral("version.dat")})
        QFile::setPermissions(file,
                              QFile::ReadOwner | QFile::WriteOwner | QFile::ReadGroup | QFile::ReadOther);
    nelvo::setProgramFolder(bin());
    // Without a Database part nothing is created on the cluster. Without a Config part the new
    // database exists but no config.ini names it, and the destructor drops it either way.
    if (OnServer() && (parts & Database)) {
        m_serverDatabase = NewServerDatabase();
        if (parts & Config)
            useDatabase(m_serverDatabase);
    }
}

TempProgramFolder::~TempProgramFolder()
{
    DropServerDatabase(m_serverDatabase);
    nelvo::setProgramFolder(QString());
}
