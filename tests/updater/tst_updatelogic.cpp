/*
 * Tests the updater's pieces against a fake package service that runs as a separate process: how a
 * package file is classified, how its name is taken from a URL, how proxy settings are read, how
 * the size query and the download behave under each fault the service can be told to produce, and
 * how clients started from a folder are found and stopped. The service starts once for the whole
 * case. init puts its package back to no fault, no redirects and 307200 bytes before every test,
 * so a fault set by one row never carries into the next.
 */
#include "ClientProcesses.h"
#include "FakeServiceProcess.h"
#include "HttpProxy.h"
#include "PackageLaunch.h"
#include "PackageName.h"
#include "PackageTransfer.h"

#include <QCryptographicHash>
#include <QDir>
#include <QFile>
#include <QStandardPaths>
#include <QTemporaryDir>
#include <QtTest>

#include <csignal>
#include <unistd.h>

using namespace updater;

namespace {

// A program that waits, copied under the client's name, so /proc/<pid>/exe names the copy.
bool placeWaitingProgram(const QString &path)
{
    // QFile::copy does not create folders, so the parent is made first.
    QDir().mkpath(QFileInfo(path).path());
    const QString sleep = QStandardPaths::findExecutable(QStringLiteral("sleep"));
    // Fails when no sleep is found on the PATH or the copy fails. The execute and read bits for
    // everyone let any user run the copy, which the test with another user needs.
    return !sleep.isEmpty() && QFile::copy(sleep, path) &&
           QFile::setPermissions(path, QFile::permissions(path) | QFile::ExeOwner | QFile::ExeGroup |
                                           QFile::ExeOther | QFile::ReadOther | QFile::ReadGroup);
}

QUrl packageUrl(const FakeServiceProcess &service, const QString &name = QStringLiteral("setup.run"))
{
    return QUrl(QStringLiteral("http://127.0.0.1:%1/update/%2").arg(service.port()).arg(name));
}

} // namespace

class TestUpdateLogic : public QObject
{
    Q_OBJECT
    FakeServiceProcess m_service;

private Q_SLOTS:
    void initTestCase() { QVERIFY(m_service.start()); }
    void init()
    {
        // sizeQuery and download send no size of their own, and their rows expect the 307200 set
        // here.
        m_service.control(QStringLiteral("package"),
                          QUrlQuery{{QStringLiteral("fault"), QStringLiteral("none")},
                                    {QStringLiteral("redirects"), QStringLiteral("0")},
                                    {QStringLiteral("size"), QStringLiteral("307200")}});
    }

    // How a package starts: by its name, else by its first bytes.
    void kindOfPackage_data()
    {
        QTest::addColumn<QString>("name");
        QTest::addColumn<QByteArray>("content");
        QTest::addColumn<int>("kind");
        const int program = int(PackageKind::Program);
        const int system = int(PackageKind::SystemPackage);
        const int other = int(PackageKind::Other);
        // Several rows with a suffix carry empty or plain-word content, so only the name can place
        // them.
        QTest::newRow(".run") << "setup.run" << QByteArray("binary") << program;
        QTest::newRow(".sh") << "setup.sh" << QByteArray("echo") << program;
        QTest::newRow(".AppImage") << "Nelvodesk-x86_64.AppImage" << QByteArray() << program;
        QTest::newRow(".deb") << "nelvodesk_2.0.0_amd64.deb" << QByteArray("!<arch>\n") << system;
        // The suffix is upper case, so the match must ignore case.
        QTest::newRow(".RPM") << "nelvodesk-2.0.0.x86_64.RPM" << QByteArray() << system;
        // No suffix here, so the kind rests on the leading bytes written to the file.
        QTest::newRow("ELF without a suffix") << "Nelvodesk-setup"
                                              << QByteArray("\x7f"
                                                            "ELF\x02\x01",
                                                            6)
                                              << program;
        QTest::newRow("script without a suffix") << "update" << QByteArray("#!/bin/sh\nexit 0\n") << program;
        QTest::newRow("zip") << "update.zip" << QByteArray("PK\x03\x04") << other;
        QTest::newRow("text") << "notes.txt" << QByteArray("hello") << other;
    }
    void kindOfPackage()
    {
        QFETCH(QString, name);
        QFETCH(QByteArray, content);
        QFETCH(int, kind);
        // Each row writes its content into a real file, since the classifier gets only a path.
        QTemporaryDir dir;
        QFile file(dir.filePath(name));
        QVERIFY(file.open(QIODevice::WriteOnly));
        file.write(content);
        file.close();
        QCOMPARE(int(KindOfPackage(file.fileName())), kind);
    }

    void packageName_data()
    {
        QTest::addColumn<QString>("url");
        QTest::addColumn<QString>("name");
        QTest::addColumn<bool>("safe");
        // Each row gives the percent-decoded name PackageNameFromUrl must return and whether
        // IsSafePackageName must accept it.
        QTest::newRow("plain") << "http://h/update/setup.run"
                               << "setup.run" << true;
        QTest::newRow("no slash") << "setup.run"
                                  << "setup.run" << true;
        QTest::newRow("encoded Chinese") << "http://h/u/%E5%8D%87%E7%BA%A7.run"
                                         << "升级.run" << true;
        // From here on each name must be rejected: empty, a lone dot, two dots, or one that holds
        // a slash, backslash or NUL once decoded.
        QTest::newRow("ends in slash") << "http://h/update/"
                                       << "" << false;
        QTest::newRow("dot") << "http://h/update/."
                             << "." << false;
        // Mixed-case escapes still decode to two dots.
        QTest::newRow("encoded dot dot") << "http://h/update/%2e%2E"
                                         << ".." << false;
        QTest::newRow("encoded slash") << "http://h/update/..%2Fbin%2FNelvodesk"
                                       << "../bin/Nelvodesk" << false;
        QTest::newRow("encoded backslash") << "http://h/update/a%5Cb.run"
                                           << "a\\b.run" << false;
        QTest::newRow("encoded NUL") << "http://h/update/a%00.run"
                                     << QStringLiteral("a") + QChar(u'\0') + ".run" << false;
    }
    void packageName()
    {
        QFETCH(QString, url);
        QFETCH(QString, name);
        QFETCH(bool, safe);
        QCOMPARE(PackageNameFromUrl(url), name);
        QCOMPARE(IsSafePackageName(PackageNameFromUrl(url)), safe);
    }

    void proxySettings_data()
    {
        QTest::addColumn<QString>("ip");
        QTest::addColumn<QString>("port");
        QTest::addColumn<QString>("host");
        QTest::addColumn<int>("portNumber");
        QTest::addColumn<bool>("rejected");
        // A blank ip means no proxy at all, so the bad port is not reported.
        QTest::newRow("none") << "  "
                              << "abc"
                              << "" << 0 << false;
        QTest::newRow("trimmed") << " 10.0.0.1 "
                                 << " 3128 "
                                 << "10.0.0.1" << 3128 << false;
        // Once an ip is set, a port that is not a number, is empty or is out of range drops the
        // whole proxy and sets the flag.
        QTest::newRow("port not a number") << "10.0.0.1"
                                           << "31x8"
                                           << "" << 0 << true;
        QTest::newRow("port empty") << "10.0.0.1"
                                    << ""
                                    << "" << 0 << true;
        QTest::newRow("port out of range") << "10.0.0.1"
                                           << "70000"
                                           << "" << 0 << true;
    }
    void proxySettings()
    {
        QFETCH(QString, ip);
        QFETCH(QString, port);
        QFETCH(QString, host);
        QFETCH(int, portNumber);
        QFETCH(bool, rejected);
        // Starts opposite to the expected value, so a FromSettings that never writes the flag
        // fails the comparison.
        bool portRejected = !rejected;
        const HttpProxy proxy =
            HttpProxy::FromSettings(ip, port, QStringLiteral(" joe "), QStringLiteral(" pw "), &portRejected);
        QCOMPARE(proxy.host, host);
        QCOMPARE(int(proxy.port), portNumber);
        QCOMPARE(portRejected, rejected);
        // User and password are trimmed as well: " joe " and " pw " join to joepw.
        if (proxy.isSet())
            QCOMPARE(proxy.user + proxy.password, QStringLiteral("joepw"));
    }

    void sizeQuery_data()
    {
        QTest::addColumn<QString>("fault");
        QTest::addColumn<int>("redirects");
        QTest::addColumn<qint64>("size"); // -1: the query fails
        QTest::newRow("answered") << "none" << 0 << qint64(307200);
        // A Content-Length of 0 is a real answer; a missing length counts as a failure.
        QTest::newRow("length 0") << "zero-length" << 0 << qint64(0);
        QTest::newRow("no length") << "no-length" << 0 << qint64(-1);
        QTest::newRow("404") << "status404" << 0 << qint64(-1);
        QTest::newRow("500") << "status500" << 0 << qint64(-1);
        // Five redirects are followed and a sixth fails the query, so the limit is five.
        QTest::newRow("five redirects") << "none" << 5 << qint64(307200);
        QTest::newRow("six redirects") << "none" << 6 << qint64(-1);
    }
    void sizeQuery()
    {
        QFETCH(QString, fault);
        QFETCH(int, redirects);
        QFETCH(qint64, size);
        m_service.control(QStringLiteral("package"),
                          QUrlQuery{{QStringLiteral("fault"), fault},
                                    {QStringLiteral("method"), QStringLiteral("HEAD")},
                                    {QStringLiteral("redirects"), QString::number(redirects)}});
        // ContentLength gives no value on failure, and value_or(-1) turns that into the rows' -1.
        const std::optional<qint64> answer = PackageTransfer().ContentLength(packageUrl(m_service));
        QCOMPARE(answer.value_or(-1), size);
    }

    void sizeQueryOfOtherSchemesFails()
    {
        // Neither a file URL nor an empty URL yields a size.
        QVERIFY(!PackageTransfer().ContentLength(QUrl(QStringLiteral("file:///etc/passwd"))));
        QVERIFY(!PackageTransfer().ContentLength(QUrl()));
    }

    void download_data()
    {
        QTest::addColumn<QString>("fault");
        QTest::addColumn<int>("redirects");
        QTest::addColumn<qint64>("expected");
        QTest::addColumn<int>("outcome");
        QTest::addColumn<qint64>("written"); // -1: whatever arrived before the failure
        using O = PackageTransfer::Outcome;
        // expected is the size the caller announces, and Download must never write more than that.
        QTest::newRow("whole") << "none" << 0 << qint64(307200) << int(O::Complete) << qint64(307200);
        QTest::newRow("redirected") << "none" << 2 << qint64(307200) << int(O::Complete) << qint64(307200);
        QTest::newRow("cut short") << "cut" << 0 << qint64(307200) << int(O::Failed) << qint64(-1);
        // The service announces 10 bytes less than the body, 307190 for 307200, and the transfer
        // still ends Complete with only that much written.
        QTest::newRow("length short of the body")
            << "wrong-length" << 0 << qint64(307200) << int(O::Complete) << qint64(307190);
        // Error statuses and too many redirects leave the file empty.
        QTest::newRow("404") << "status404" << 0 << qint64(307200) << int(O::Failed) << qint64(0);
        QTest::newRow("500") << "status500" << 0 << qint64(307200) << int(O::Failed) << qint64(0);
        QTest::newRow("six redirects") << "none" << 6 << qint64(307200) << int(O::Failed) << qint64(0);
        // An announced 1000 bytes against a 307200-byte body ends as Oversized; how much reached
        // the file is not fixed, only bounded by the check below.
        QTest::newRow("more than announced")
            << "none" << 0 << qint64(1000) << int(O::Oversized) << qint64(-1);
    }
    void download()
    {
        QFETCH(QString, fault);
        QFETCH(int, redirects);
        QFETCH(qint64, expected);
        QFETCH(int, outcome);
        QFETCH(qint64, written);
        const QJsonObject package = m_service.control(
            QStringLiteral("package"), QUrlQuery{{QStringLiteral("fault"), fault},
                                                 {QStringLiteral("method"), QStringLiteral("GET")},
                                                 {QStringLiteral("redirects"), QString::number(redirects)}});
        QTemporaryDir dir;
        QFile file(dir.filePath(QStringLiteral("setup.run.part")));
        QVERIFY(file.open(QIODevice::WriteOnly));
        // Starts at -1, so a download that never reports progress fails the last comparison.
        qint64 lastProgress = -1;
        const auto result = PackageTransfer().Download(packageUrl(m_service), file, expected,
                                                       [&](qint64 received) { lastProgress = received; });
        file.close();
        QCOMPARE(int(result), outcome);
        if (written >= 0)
            QCOMPARE(file.size(), written);
        // Holds for every row: no outcome leaves more than the announced size on disk.
        QVERIFY(file.size() <= expected);
        // Only whole downloads are hashed. The hash must match the sha256 the service reported
        // when the package was set, and the last progress report must equal the full size.
        if (result == PackageTransfer::Outcome::Complete && written == expected) {
            QVERIFY(file.open(QIODevice::ReadOnly));
            QCOMPARE(QString::fromLatin1(
                         QCryptographicHash::hash(file.readAll(), QCryptographicHash::Sha256).toHex()),
                     package.value(QStringLiteral("sha256")).toString());
            QCOMPARE(lastProgress, expected);
        }
    }

    void stopsOnlyTheClientOfThisFolder()
    {
        QTemporaryDir dir;
        const QString client = dir.filePath(QStringLiteral("bin/Nelvodesk"));
        // Same file name in another folder, so matching by name alone would stop it too.
        const QString elsewhere = dir.filePath(QStringLiteral("other/Nelvodesk"));
        QVERIFY(placeWaitingProgram(client));
        QVERIFY(placeWaitingProgram(elsewhere));
        QProcess ours;
        QProcess theirs;
        ours.start(client, {QStringLiteral("60")});
        theirs.start(elsewhere, {QStringLiteral("60")});
        QVERIFY(ours.waitForStarted());
        QVERIFY(theirs.waitForStarted());
        // Retried until our process is found, and the list must never hold the other folder's
        // copy.
        QTRY_COMPARE(FindProcessesOf(client), QList<pid_t>{pid_t(ours.processId())});

        // The one copy found is asked to end and ends within the wait, so nothing needs killing.
        const StopReport report = StopProcessesOf(client, 5000);
        QCOMPARE(report.asked, 1);
        QCOMPARE(report.killed, 0);
        QTRY_COMPARE(ours.state(), QProcess::NotRunning);
        QCOMPARE(ours.exitStatus(), QProcess::CrashExit); // ended by SIGTERM
        // The other folder's copy is still running, and the test stops it itself afterwards.
        QCOMPARE(theirs.state(), QProcess::Running);
        QVERIFY(FindProcessesOf(client).isEmpty());
        theirs.kill();
        theirs.waitForFinished();
    }

    void aClientThatIgnoresTheRequestIsKilled()
    {
        QTemporaryDir dir;
        const QString client = dir.filePath(QStringLiteral("bin/Nelvodesk"));
        QVERIFY(placeWaitingProgram(client));
        QProcess stubborn;
        // An ignored signal stays ignored across exec.
        stubborn.setChildProcessModifier([] { ::signal(SIGTERM, SIG_IGN); });
        stubborn.start(client, {QStringLiteral("60")});
        QVERIFY(stubborn.waitForStarted());
        QTRY_COMPARE(FindProcessesOf(client).size(), 1);

        // The copy ignores the request, so after the 300 ms wait it counts both as asked and as
        // killed.
        const StopReport report = StopProcessesOf(client, 300);
        QCOMPARE(report.asked, 1);
        QCOMPARE(report.killed, 1);
        QTRY_COMPARE(stubborn.state(), QProcess::NotRunning);
        QVERIFY(FindProcessesOf(client).isEmpty());
    }

    void anotherUsersClientIsLeftAlone()
    {
        if (::geteuid() != 0)
            QSKIP("starting a process as another user needs root");
        // Another user must be able to run the copy: a folder everyone may enter.
        QTemporaryDir dir;
        QFile::setPermissions(dir.path(),
                              QFile::permissions(dir.path()) | QFile::ExeOther | QFile::ReadOther);
        const QString client = dir.filePath(QStringLiteral("bin/Nelvodesk"));
        QVERIFY(placeWaitingProgram(client));
        // bin also needs the execute bit for others, or the other user could not reach the copy
        // inside it.
        QFile::setPermissions(dir.filePath(QStringLiteral("bin")),
                              QFile::permissions(dir.filePath(QStringLiteral("bin"))) | QFile::ExeOther);
        QProcess someoneElses;
        // The child switches to uid and gid 65534 before exec, the group first because after
        // setuid it could no longer change it; exit code 127 marks a failed switch.
        someoneElses.setChildProcessModifier([] {
            if (::setgid(65534) != 0 || ::setuid(65534) != 0)
                ::_exit(127);
        });
        someoneElses.start(client, {QStringLiteral("60")});
        QVERIFY(someoneElses.waitForStarted());
        const QString proc = QStringLiteral("/proc/%1").arg(someoneElses.processId());
        // Waits until the process runs the copy, comparing against the canonical path because
        // /proc reports the resolved one.
        QTRY_COMPARE(QFile::symLinkTarget(proc + QStringLiteral("/exe")),
                     QFileInfo(client).canonicalFilePath());
        // The /proc entry belongs to the process's owner, which shows that the switch took effect.
        QCOMPARE(QFileInfo(proc).ownerId(), 65534u);

        // The copy matches the path but runs under another user, so no process is asked to end.
        const StopReport report = StopProcessesOf(client, 300);
        QCOMPARE(report.asked, 0);
        QCOMPARE(someoneElses.state(), QProcess::Running);
        someoneElses.kill();
        someoneElses.waitForFinished();
    }
};

// A QCoreApplication is enough, since no test here opens a window.
QTEST_GUILESS_MAIN(TestUpdateLogic)
#include "tst_updatelogic.moc"
