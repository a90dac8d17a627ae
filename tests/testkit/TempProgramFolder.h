#pragma once

#include "DatabaseSettings.h"

#include <QString>
#include <QTemporaryDir>

// A throw-away installation: <root>/bin (the program folder, with version.dat), <root>/ini/config.ini,
// <root>/database/data.mdb (a copy of the shipped database), <root>/sendlist and <root>/update.
// ProgramFolder() points at its bin folder while it lives.
//
// With NELVO_TEST_STORE=QPSQL in the environment (the "_pg" twins of the database tests) the records live on
// the test cluster instead (scripts/pg-cluster.sh, its folder in NELVO_PG_CLUSTER_DIR): every folder gets a
// new empty database of its own, named in config.ini's [Database], and drops it at the end. data.mdb is
// still copied, as an installation keeps it, but nothing reads it.
class TempProgramFolder
{
public:
    enum Part
    {
        Config = 1,
        Database = 2,
        VersionFile = 4,
        Everything = 7
    };

    explicit TempProgramFolder(int parts = Everything);
    ~TempProgramFolder();
    TempProgramFolder(const TempProgramFolder &) = delete;
    TempProgramFolder &operator=(const TempProgramFolder &) = delete;

    bool isValid() const { return m_dir.isValid(); }
    QString root() const { return m_dir.path(); }
    QString bin() const { return root() + QStringLiteral("/bin/"); }
    QString configFile() const { return root() + QStringLiteral("/ini/config.ini"); }
    QString databaseFile() const { return root() + QStringLiteral("/database/data.mdb"); }
    QString sendlist() const { return root() + QStringLiteral("/sendlist/"); }
    // The store the folder's programs use: data.mdb, or its database on the test cluster.
    DatabaseSettings database() const;

    // Whether this run's tests keep their records on the test cluster.
    static bool OnServer();
    // A new empty database on the test cluster (the folder's own, or another desktop's: each folder gets
    // one); an invalid driver when the cluster cannot be reached.
    static DatabaseSettings NewServerDatabase();
    static void DropServerDatabase(const DatabaseSettings &database);
    // Writes `database` into the folder's config.ini as the store of every program started from it.
    void useDatabase(const DatabaseSettings &database);

    // Where the build keeps the shipped settings, database and product identity.
    static QString shippedDatabase();
    static QString shippedConfig();
    static QString shippedVersionFile();

private:
    QTemporaryDir m_dir;
    DatabaseSettings m_serverDatabase;
};
