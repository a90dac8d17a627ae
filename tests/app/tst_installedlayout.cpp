#include "DataModule.h"
#include "FakeServiceProcess.h"

#include <QDirIterator>
#include <QProcess>
#include <QSqlQuery>
#include <QtTest>

#include <grp.h>
#include <sys/stat.h>
#include <unistd.h>

namespace {

// Ordinary users to run the installed programs as, when the test runs as root; the second has no entry in
// the password file, as a user from a directory service may not.
constexpr uid_t firstUser = 65534;
constexpr uid_t secondUser = 65533;

// What the install folder holds, to see that running the programs changed nothing in it.
QStringList snapshot(const QString &root)
{
    QStringList entries;
    QDirIterator it(root, QDir::AllEntries | QDir::Hidden | QDir::System | QDir::NoDotAndDotDot,
                    QDirIterator::Subdirectories);
    while (it.hasNext()) {
        const QFileInfo info(it.next());
        entries << QStringLiteral("%1 %2 %3 %4")
                       .arg(info.filePath())
                       .arg(info.size())
                       .arg(info.lastModified().toMSecsSinceEpoch())
                       .arg(int(info.permissions()));
    }
    entries.sort();
    return entries;
}

mode_t modeOf(const QString &path)
{
    struct stat st = {};
    if (::stat(QFile::encodeName(path).constData(), &st) != 0)
        return 0;
    return st.st_mode & 07777;
}

bool giveTo(const QString &path, uid_t uid)
{
    return ::chown(QFile::encodeName(path).constData(), uid, uid) == 0;
}

} // namespace

// The programs run from a copy of the program folder that the user may not write, as the package installs
// it under /opt, and keep everything they write in the user's own data folder.
class TestInstalledLayout : public QObject
{
    Q_OBJECT

    QTemporaryDir m_scratch;
    FakeServiceProcess m_service;

    static bool asRoot() { return geteuid() == 0; }

    QString installRoot() const { return m_scratch.filePath(QStringLiteral("opt/nelvodesk")); }
    QString bin() const { return installRoot() + QStringLiteral("/bin/"); }

    void setInstallModes(bool readOnly)
    {
        const auto set = [readOnly](const QFileInfo &info) {
            const bool executable = info.isDir() || info.isExecutable();
            ::chmod(QFile::encodeName(info.filePath()).constData(),
                    (executable ? 0555 : 0444) | (readOnly ? 0 : 0200));
        };
        if (!QFileInfo::exists(installRoot()))
            return;
        set(QFileInfo(installRoot()));
        QDirIterator it(installRoot(), QDir::AllEntries | QDir::NoDotAndDotDot, QDirIterator::Subdirectories);
        while (it.hasNext())
            set(QFileInfo(it.next()));
    }

    // A copy of the built program folder without what earlier runs of it left there. Without root an
    // unmarked copy is made read-only; as root it belongs to root and the programs run as someone else.
    void install(bool marked)
    {
        const QString dist = qEnvironmentVariable("NELVO_DIST_DIR");
        QVERIFY(QFileInfo(dist + QStringLiteral("/bin/Nelvodesk")).isExecutable());
        setInstallModes(false);
        QDir(installRoot()).removeRecursively();
        QDir().mkpath(bin());
        for (const QFileInfo &file : QDir(dist + QStringLiteral("/bin")).entryInfoList(QDir::Files))
            if (file.fileName() != QLatin1String("log.log"))
                QVERIFY(QFile::copy(file.filePath(), bin() + file.fileName()));
        for (const char *shipped : {"ini/config.ini", "database/data.mdb"}) {
            const QString name = QString::fromLatin1(shipped);
            QDir().mkpath(QFileInfo(installRoot() + QLatin1Char('/') + name).path());
            QVERIFY(QFile::copy(dist + QLatin1Char('/') + name, installRoot() + QLatin1Char('/') + name));
        }
        if (marked) {
            QFile marker(bin() + QStringLiteral("per-user-data"));
            QVERIFY(marker.open(QIODevice::WriteOnly));
        }
        setInstallModes(!marked);
    }

    // A home of its own for `uid`, with a runtime folder as a session would give it.
    QProcessEnvironment userEnvironment(const QString &name, uid_t uid, bool explicitDataHome)
    {
        const QString home = m_scratch.filePath(QStringLiteral("home-") + name);
        QDir().mkpath(home + QStringLiteral("/run"));
        ::chmod(QFile::encodeName(home + QStringLiteral("/run")).constData(), 0700);
        if (asRoot()) {
            giveTo(home, uid);
            giveTo(home + QStringLiteral("/run"), uid);
        }
        // One temporary folder for all users, as /tmp is: what one user leaves there the other sees.
        const QString sharedTemp = m_scratch.filePath(QStringLiteral("tmp"));
        QDir().mkpath(sharedTemp);
        ::chmod(QFile::encodeName(sharedTemp).constData(), 01777);
        QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
        env.insert(QStringLiteral("TMPDIR"), sharedTemp);
        env.insert(QStringLiteral("HOME"), home);
        env.insert(QStringLiteral("XDG_RUNTIME_DIR"), home + QStringLiteral("/run"));
        if (explicitDataHome)
            env.insert(QStringLiteral("XDG_DATA_HOME"), home + QStringLiteral("/data"));
        else
            env.remove(QStringLiteral("XDG_DATA_HOME"));
        env.insert(QStringLiteral("QT_QPA_PLATFORM"), QStringLiteral("offscreen"));
        env.insert(QStringLiteral("NELVOGATE_HOST"), m_service.host());
        env.insert(QStringLiteral("NELVOGATE_PORT"), QString::number(m_service.port()));
        env.insert(QStringLiteral("NELVO_SERVICE_HOST"), m_service.host());
        env.insert(QStringLiteral("NELVO_SERVICE_PORT"), QString::number(m_service.port()));
        return env;
    }

    static QString dataFolderIn(const QProcessEnvironment &env)
    {
        const QString dataHome =
            env.value(QStringLiteral("XDG_DATA_HOME"),
                      env.value(QStringLiteral("HOME")) + QStringLiteral("/.local/share"));
        return dataHome + QStringLiteral("/Nelvodesk/");
    }

    // `mask`: the user's umask; 0 lets every file the program creates without explicit modes be shared.
    static void runAs(QProcess &process, uid_t uid, mode_t mask = 022)
    {
        process.setChildProcessModifier([uid, mask] {
            ::umask(mask);
            if (uid == geteuid())
                return;
            if (::setgroups(0, nullptr) != 0 || ::setresgid(uid, uid, uid) != 0 ||
                ::setresuid(uid, uid, uid) != 0)
                ::_exit(120);
        });
    }

    void checkOwnDataFolder(const QString &data)
    {
        QCOMPARE(modeOf(data), mode_t(0700));
        for (const char *folder : {"ini", "database", "sendlist", "update", "Log"})
            QCOMPARE(modeOf(data + QString::fromLatin1(folder)), mode_t(0700));
        QCOMPARE(modeOf(data + QStringLiteral("ini/config.ini")), mode_t(0600));
        QVERIFY(QFileInfo(data + QStringLiteral("database/data.mdb")).size() > 0);
    }

private Q_SLOTS:
    void initTestCase()
    {
        QVERIFY(m_scratch.isValid());
        // Other users must be able to reach the install folder and their homes inside the scratch folder.
        ::chmod(QFile::encodeName(m_scratch.path()).constData(), 0755);
        QVERIFY(m_service.start());
    }
    void cleanupTestCase() { setInstallModes(false); }

    void nelvosendWritesOnlyIntoTheUsersDataFolder_data()
    {
        QTest::addColumn<bool>("marked");
        QTest::addColumn<bool>("explicitDataHome");
        QTest::newRow("folder the user may not write, XDG_DATA_HOME set") << false << true;
        QTest::newRow("folder the user may not write, default data home") << false << false;
        // The package's marker keeps even a user who could write there (root) out of the install folder.
        QTest::newRow("folder marked as an installation") << true << true;
    }
    void nelvosendWritesOnlyIntoTheUsersDataFolder()
    {
        QFETCH(bool, marked);
        QFETCH(bool, explicitDataHome);
        install(marked);
        const QStringList before = snapshot(installRoot());
        // A marked folder is run by whoever runs the test (root may write it); the other as an ordinary user.
        const uid_t uid = (marked || !asRoot()) ? geteuid() : firstUser;
        static int run = 0;
        const QProcessEnvironment env = userEnvironment(QString::number(++run), uid, explicitDataHome);

        QProcess nelvosend;
        nelvosend.setProcessEnvironment(env);
        nelvosend.setWorkingDirectory(env.value(QStringLiteral("HOME")));
        runAs(nelvosend, uid);
        nelvosend.start(bin() + QStringLiteral("nelvosend"),
                        {QStringLiteral("--text"), QStringLiteral("装好的程序"), QStringLiteral("--to"),
                         QStringLiteral("13800138000")});
        QVERIFY(nelvosend.waitForFinished(120000));
        QVERIFY2(nelvosend.exitCode() == 0, nelvosend.readAllStandardError().constData());

        const QString data = dataFolderIn(env);
        checkOwnDataFolder(data);
        QVERIFY(!QDir(data + QStringLiteral("sendlist")).isEmpty(QDir::Files));
        // The gateway library's log too: it would write beside itself, in the installation.
        QVERIFY(QFileInfo(data + QStringLiteral("Log/log.log")).size() > 0);
        {
            TdmData records(data + QStringLiteral("database/data.mdb"));
            QSqlQuery sent =
                records.Query(QStringLiteral("select sendtext from smssendlist order by 编号 desc"));
            QVERIFY(sent.next());
            QCOMPARE(sent.value(0).toString(), QStringLiteral("装好的程序"));
        }
        QCOMPARE(snapshot(installRoot()), before);
    }

    // Two users start the client at once: each reaches the sign-in with data of their own, which the other
    // may not enter, and neither's instance sends the other away.
    void twoUsersRunTheClientSideBySide()
    {
        if (!asRoot())
            QSKIP("needs root to act as two ordinary users");
        install(false);
        const QStringList before = snapshot(installRoot());
        const QProcessEnvironment first = userEnvironment(QStringLiteral("first"), firstUser, true);
        const QProcessEnvironment second = userEnvironment(QStringLiteral("second"), secondUser, false);
        QProcess clients[2];
        const QProcessEnvironment *envs[2] = {&first, &second};
        const uid_t users[2] = {firstUser, secondUser};
        for (int i = 0; i < 2; ++i) {
            clients[i].setProcessEnvironment(*envs[i]);
            clients[i].setWorkingDirectory(envs[i]->value(QStringLiteral("HOME")));
            // The first user's umask shares whatever is not made private on purpose (a lock file in a
            // common folder would then be the second user's to take as well).
            runAs(clients[i], users[i], i == 0 ? 0 : 022);
            clients[i].start(bin() + QStringLiteral("Nelvodesk"));
            QVERIFY(clients[i].waitForStarted());
            // The data folder is made after the instance lock is taken: the second starts once the first
            // holds it.
            QTRY_VERIFY_WITH_TIMEOUT(
                QFileInfo::exists(dataFolderIn(*envs[i]) + QStringLiteral("database/data.mdb")), 60000);
        }
        for (QProcess &client : clients)
            QCOMPARE(client.state(), QProcess::Running);
        for (const QProcessEnvironment *env : envs)
            checkOwnDataFolder(dataFolderIn(*env));
        for (QProcess &client : clients) {
            client.kill();
            client.waitForFinished();
        }
        QCOMPARE(snapshot(installRoot()), before);
    }
};

QTEST_GUILESS_MAIN(TestInstalledLayout)
#include "tst_installedlayout.moc"
