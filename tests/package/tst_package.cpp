/*
 * Builds the Debian package once in initTestCase with the source tree's make-deb.sh and takes the
 * .deb path from the script's last output line. The package is then unpacked with dpkg-deb -x into
 * m_tree and listed with dpkg-deb -c into m_listing. Every later slot reads those two instead of
 * building again. The slots check the listed paths and modes and the absence of files left by
 * runs, then the icon sizes, the desktop and metainfo validators, the menu entry's keys, lintian
 * errors and the Depends field.
 */
#include <QDir>
#include <QImage>
#include <QProcess>
#include <QSettings>
#include <QTemporaryDir>
#include <QtTest>

namespace {

// Outcome of one process. exitCode stays -1 when the process did not finish normally. out holds
// stdout and stderr merged.
struct Run
{
    int exitCode = -1;
    QString out;
};

// Waits up to 600000 ms, ten minutes, which leaves room for a whole package build. A time-out or
// abnormal exit still returns the output read so far, so callers can show it in their failure
// message.
Run run(const QString &program, const QStringList &arguments)
{
    QProcess process;
    process.setProcessChannelMode(QProcess::MergedChannels);
    process.start(program, arguments);
    if (!process.waitForFinished(600000) || process.exitStatus() != QProcess::NormalExit)
        return {-1, QString::fromUtf8(process.readAll())};
    return {process.exitCode(), QString::fromUtf8(process.readAll())};
}

// Names both the desktop entry file and the metainfo file.
const QString appId = QStringLiteral("cn.nelvodesk.Nelvodesk");

} // namespace

// ./package's work on this build: the package, what it holds, and what Debian's tools say of it.
class TestPackage : public QObject
{
    Q_OBJECT

    QTemporaryDir m_out;
    // Full path of the built .deb, used by dpkg-deb, lintian and the Depends check.
    QString m_deb;
    QString m_tree; // the package unpacked with dpkg -x
    // One line per package entry from dpkg-deb -c, with empty lines dropped.
    QStringList m_listing;

private Q_SLOTS:
    void initTestCase()
    {
        // A failure here fails the whole test case, since every slot needs the files made below.
        QVERIFY(m_out.isValid());
        const Run made =
            run(qEnvironmentVariable("NELVO_SOURCE_DIR") + QStringLiteral("/scripts/make-deb.sh"),
                {qEnvironmentVariable("NELVO_BUILD_DIR"), m_out.path()});
        QVERIFY2(made.exitCode == 0, qPrintable(made.out));
        // The script must print the .deb path last. Trimming drops the trailing newline, so
        // section(-1) yields that line and not an empty one.
        m_deb = made.out.trimmed().section(QLatin1Char('\n'), -1);
        // The file name must look like the package name, a three-part version such as 1.2.3, and
        // amd64.
        QVERIFY2(QFileInfo(m_deb).fileName().contains(
                     QRegularExpression(QStringLiteral("^nelvodesk_[0-9]+\\.[0-9]+\\.[0-9]+_amd64\\.deb$"))),
                 qPrintable(m_deb));
        m_tree = m_out.filePath(QStringLiteral("tree"));
        QCOMPARE(run(QStringLiteral("dpkg-deb"), {QStringLiteral("-x"), m_deb, m_tree}).exitCode, 0);
        const Run listing = run(QStringLiteral("dpkg-deb"), {QStringLiteral("-c"), m_deb});
        QCOMPARE(listing.exitCode, 0);
        m_listing = listing.out.split(QLatin1Char('\n'), Qt::SkipEmptyParts);
    }

    // Each row pairs a path written as dpkg-deb -c prints it (leading ./, and " -> target" for
    // links) with the permission string its line must start with.
    void holds_data()
    {
        QTest::addColumn<QString>("path");
        QTest::addColumn<QString>("mode"); // as dpkg-deb -c lists it
        // Programs need the execute bits; the other files get mode 644.
        for (const char *program : {"Nelvodesk", "Nelvopatch", "nelvosend"})
            QTest::newRow(program) << QStringLiteral("./opt/nelvodesk/bin/") + QString::fromLatin1(program)
                                   << QStringLiteral("-rwxr-xr-x");
        for (const char *file : {"bin/libnelvogate.so", "bin/version.dat", "bin/sms.ico", "bin/skin0.skn",
                                 "bin/per-user-data", "ini/config.ini", "database/data.mdb"})
            QTest::newRow(file) << QStringLiteral("./opt/nelvodesk/") + QString::fromLatin1(file)
                                << QStringLiteral("-rw-r--r--");
        QTest::newRow("nelvodesk on PATH")
            << QStringLiteral("./usr/bin/nelvodesk -> /opt/nelvodesk/bin/Nelvodesk")
            << QStringLiteral("lrwxrwxrwx");
        QTest::newRow("nelvosend on PATH")
            << QStringLiteral("./usr/bin/nelvosend -> /opt/nelvodesk/bin/nelvosend")
            << QStringLiteral("lrwxrwxrwx");
        QTest::newRow("menu entry") << QStringLiteral("./usr/share/applications/") + appId +
                                           QStringLiteral(".desktop")
                                    << QStringLiteral("-rw-r--r--");
        QTest::newRow("metainfo") << QStringLiteral("./usr/share/metainfo/") + appId +
                                         QStringLiteral(".metainfo.xml")
                                  << QStringLiteral("-rw-r--r--");
        // One PNG per hicolor size folder. The size is in the row name, so each failing row can be
        // told apart.
        for (const int size : {16, 22, 24, 32, 48, 64, 128, 256})
            QTest::newRow(qPrintable(QStringLiteral("icon %1").arg(size)))
                << QStringLiteral("./usr/share/icons/hicolor/%1x%1/apps/nelvodesk.png").arg(size)
                << QStringLiteral("-rw-r--r--");
        for (const char *page : {"nelvodesk", "nelvosend"})
            QTest::newRow(page)
                << QStringLiteral("./usr/share/man/man1/%1.1.gz").arg(QString::fromLatin1(page))
                << QStringLiteral("-rw-r--r--");
        QTest::newRow("copyright") << QStringLiteral("./usr/share/doc/nelvodesk/copyright")
                                   << QStringLiteral("-rw-r--r--");
    }
    void holds()
    {
        QFETCH(QString, path);
        QFETCH(QString, mode);
        QStringList found;
        // Matching " " + path at the line end skips longer paths that only end in the same text.
        for (const QString &line : std::as_const(m_listing))
            if (line.endsWith(QLatin1Char(' ') + path))
                found << line;
        // Exactly one matching line: a path listed twice fails as well as a missing one.
        QVERIFY2(found.size() == 1, qPrintable(path));
        // After the mode, the owner and group must both be root.
        QVERIFY2(found.constFirst().startsWith(mode + QStringLiteral(" root/root")),
                 qPrintable(found.constFirst()));
    }

    // Only the shipped starting point goes in: not what runs of the build left in the program folder.
    void leavesOutWhatRunsWrote()
    {
        // Any line naming a Log folder, log.log, a sendlist folder or a .bak file fails, and the
        // failure shows that line.
        for (const QString &line : std::as_const(m_listing)) {
            QVERIFY2(!line.contains(QStringLiteral("/Log/")) && !line.contains(QStringLiteral("log.log")) &&
                         !line.contains(QStringLiteral("/sendlist/")) &&
                         !line.contains(QStringLiteral(".bak")),
                     qPrintable(line));
        }
    }

    // Checks three of the eight sizes. A missing or unreadable file loads as a null image of size
    // 0x0 and fails the comparison.
    void iconsHaveTheirSizes()
    {
        for (const int size : {16, 48, 256}) {
            const QImage icon(m_tree +
                              QStringLiteral("/usr/share/icons/hicolor/%1x%1/apps/nelvodesk.png").arg(size));
            QCOMPARE(icon.size(), QSize(size, size));
        }
    }

    // Arguments starting with usr/ are relative to the unpacked tree, and passesTheValidators
    // makes them absolute.
    void passesTheValidators_data()
    {
        QTest::addColumn<QString>("program");
        QTest::addColumn<QStringList>("arguments");
        QTest::newRow("desktop-file-validate")
            << QStringLiteral("desktop-file-validate")
            << QStringList{QStringLiteral("usr/share/applications/") + appId + QStringLiteral(".desktop")};
        // --no-net keeps appstreamcli from checking anything online.
        QTest::newRow("appstreamcli")
            << QStringLiteral("appstreamcli")
            << QStringList{QStringLiteral("validate"), QStringLiteral("--no-net"),
                           QStringLiteral("usr/share/metainfo/") + appId + QStringLiteral(".metainfo.xml")};
    }
    void passesTheValidators()
    {
        QFETCH(QString, program);
        QFETCH(QStringList, arguments);
        // QFETCH gives a local copy, so rewriting it in place leaves the data row unchanged.
        for (QString &argument : arguments)
            if (argument.startsWith(QLatin1String("usr/")))
                argument = m_tree + QLatin1Char('/') + argument;
        const Run checked = run(program, arguments);
        QVERIFY2(checked.exitCode == 0, qPrintable(checked.out));
    }

    void theMenuEntryNamesTheProgram()
    {
        // Read in INI form. Exec and Icon must match the /usr/bin link and the hicolor icon name.
        QSettings entry(m_tree + QStringLiteral("/usr/share/applications/") + appId +
                            QStringLiteral(".desktop"),
                        QSettings::IniFormat);
        entry.beginGroup(QStringLiteral("Desktop Entry"));
        QCOMPARE(entry.value(QStringLiteral("Name")).toString(), QStringLiteral("Nelvodesk"));
        QCOMPARE(entry.value(QStringLiteral("Name[zh_CN]")).toString(), QStringLiteral("短信通"));
        QCOMPARE(entry.value(QStringLiteral("Exec")).toString(), QStringLiteral("nelvodesk"));
        QCOMPARE(entry.value(QStringLiteral("Icon")).toString(), QStringLiteral("nelvodesk"));
        QCOMPARE(entry.value(QStringLiteral("StartupWMClass")).toString(), QStringLiteral("Nelvodesk"));
    }

    void lintianFindsNoError()
    {
        // --allow-root lets lintian run when the tests run as root. Only lines starting with "E: "
        // count, so warnings and notes pass.
        const Run checked = run(QStringLiteral("lintian"), {QStringLiteral("--allow-root"), m_deb});
        QStringList errors;
        for (const QString &line : checked.out.split(QLatin1Char('\n')))
            if (line.startsWith(QLatin1String("E: ")))
                errors << line;
        QVERIFY2(errors.isEmpty(), qPrintable(errors.join(QLatin1Char('\n'))));
        // A nonzero exit passes only when no error tag appears anywhere in the output.
        QVERIFY2(checked.exitCode == 0 || !checked.out.contains(QLatin1String("E: ")),
                 qPrintable(checked.out));
    }

    // What the binaries link, as dpkg-shlibdeps reads it, and the database driver they load by name.
    void dependsOnWhatTheProgramsLoad_data()
    {
        QTest::addColumn<QString>("package");
        for (const char *package : {"libc6", "libstdc++6", "libqt6core6", "libqt6gui6", "libqt6widgets6",
                                    "libqt6network6", "libqt6sql6", "libqt6dbus6", "libqt6sql6-sqlite"})
            QTest::newRow(package) << QString::fromLatin1(package);
    }
    void dependsOnWhatTheProgramsLoad()
    {
        QFETCH(QString, package);
        // dpkg-deb -f prints only the Depends field's value.
        const Run depends =
            run(QStringLiteral("dpkg-deb"), {QStringLiteral("-f"), m_deb, QStringLiteral("Depends")});
        QCOMPARE(depends.exitCode, 0);
        // Entries are split on ", ", and each entry's first word is the package name. "libc6 (>=
        // 2.34)" yields "libc6", so a version constraint does not block the match.
        const QStringList entries = depends.out.trimmed().split(QStringLiteral(", "));
        bool found = false;
        for (const QString &entry : entries)
            found = found || entry.section(QLatin1Char(' '), 0, 0) == package;
        QVERIFY2(found, qPrintable(depends.out));
    }
};

QTEST_GUILESS_MAIN(TestPackage)
#include "tst_package.moc"
