/*
 * Drives the updater window TfrmUpdateMain end to end against a loopback fake service, with the
 * user's answers scripted in advance. Each test builds an UpdaterFixture before the form, because
 * the form's constructor already reads the config and makes the update folder. Most tests shape
 * the service's answers through its control calls ("package", "soap"), click Next, and then check
 * the step rows' images and texts, the prompts in the order they were shown, the update folder's
 * files and the config keys. The form, the fixture's folder and its service all live only for the
 * test that makes them.
 */
#include "FakeServiceProcess.h"
#include "IniFile.h"
#include "ScriptedPrompts.h"
#include "SingleInstance.h"
#include "TempProgramFolder.h"
#include "UpdateRecord.h"
#include "uUpdateMain.h"

#include <QCryptographicHash>
#include <QDir>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QStackedWidget>
#include <QStandardPaths>
#include <QTreeWidget>
#include <QtTest>

namespace {

// Default name of the package the fake service serves; the updater must store it under this name
// in the update folder and in the UpdateFile key.
const QString packageName = QStringLiteral("Nelvodesk-setup.run");
// Prompt and page texts are compared exactly, so the updater's wording and these strings must
// change together.
const QString downloadFailed = QStringLiteral("Nelvodesk-setup.run 文件下载失败！");
const QString integrityFailed = QStringLiteral("文件完整性检查失败，无法运行下载后的文件！");
const QString errorPage = QStringLiteral("错误：获取新版本升级包时发生错误，请稍后重试，或与供应商联系！");

// An installation whose client is older than what the loopback service offers.
struct UpdaterFixture
{
    // Members are built in declaration order, so the program folder with its config and version
    // file exists before the service starts.
    TempProgramFolder folder{TempProgramFolder::Config | TempProgramFolder::VersionFile};
    FakeServiceProcess service;
    // Tests queue answers through this pointer and read back every prompt the updater showed.
    ScriptedPrompts *prompts = ScriptedPrompts::install();

    // Any extra service arguments follow the fixed newest version 2.0.0, which is newer than the
    // installation's client.
    explicit UpdaterFixture(const QStringList &serviceArguments = {})
        : service(QStringList{QStringLiteral("--newest-version"), QStringLiteral("2.0.0")} + serviceArguments)
    {
        // qFatal ends the whole test run, not just this test, since no test can work without the
        // service.
        if (!service.start())
            qFatal("fakeservice did not start");
        // The environment is set after the service starts because only then is its port known, and
        // before any form is built in the test body.
        qputenv("NELVO_SERVICE_HOST", "127.0.0.1");
        qputenv("NELVO_SERVICE_PORT", QByteArray::number(service.port()));
    }
    // A process named as the client of this program folder, as the updater looks for it.
    bool startClient(QProcess &running) const
    {
        // bin() is joined without a separator, so it must end in one.
        const QString client = folder.bin() + QStringLiteral("Nelvodesk");
        // A copy of the system sleep program under the client's name gives a process with that
        // name that stays up for 60 seconds unless ended; an existing copy is reused.
        if (!QFile::exists(client) &&
            !QFile::copy(QStandardPaths::findExecutable(QStringLiteral("sleep")), client))
            return false;
        // Returns false when the copy fails or the process does not start.
        running.start(client, {QStringLiteral("60")});
        return running.waitForStarted();
    }
    QString config() const { return folder.configFile(); }
    // The trailing slash lets file names be appended directly, as updateFolder() + packageName.
    QString updateFolder() const { return folder.root() + QStringLiteral("/update/"); }
    QStringList updateFiles() const
    {
        // Only plain files are listed, so a leftover subfolder would not count as a downloaded
        // package.
        return QDir(updateFolder()).entryList(QDir::Files | QDir::NoDotAndDotDot);
    }
    // With an empty query this only reads the package's description, as when its sha256 is
    // compared; with a query it also sets how the service serves the package.
    QJsonObject package(const QUrlQuery &query = {}) const
    {
        return service.control(QStringLiteral("package"), query);
    }
    // Counts the package requests the service has logged; tests use it to prove that no second
    // download took place, or that none came directly when a proxy is set.
    int packageRequests() const
    {
        return int(service.control(QStringLiteral("package-requests"))
                       .value(QStringLiteral("requests"))
                       .toArray()
                       .size());
    }
    // Writes straight into the config file, so it only takes effect if called before the form that
    // reads it is built.
    void setConfig(const QString &section, const QString &key, const QString &value) const
    {
        IniWriteStr(config(), section, key, value);
    }
};

// Image index of each step row, kept as an int in column 0's UserRole; -1 is a row with no image,
// as at start.
QList<int> rowImages(const TfrmUpdateMain &form)
{
    QList<int> images;
    for (int i = 0; i < form.lv_files->topLevelItemCount(); ++i)
        images.append(form.lv_files->topLevelItem(i)->data(0, Qt::UserRole).toInt());
    return images;
}

QString rowText(const TfrmUpdateMain &form, int row)
{
    // A negative row counts from the end: with 4 rows, -1 reads row 3.
    return form.lv_files->topLevelItem(row < 0 ? form.lv_files->topLevelItemCount() + row : row)->text(0);
}

// Keeps the order in which prompts were shown; the kinds checked below are "question", "message"
// and "shellOpen".
QStringList shownOfKind(const ScriptedPrompts &prompts, const QString &kind)
{
    QStringList texts;
    for (const ScriptedPrompts::Shown &shown : prompts.shown())
        if (shown.kind == kind)
            texts.append(shown.text);
    return texts;
}

// An unreadable file gives an empty string, which cannot match the service's non-empty digest.
QString sha256Of(const QString &path)
{
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly))
        return {};
    return QString::fromLatin1(QCryptographicHash::hash(file.readAll(), QCryptographicHash::Sha256).toHex());
}

} // namespace

class TestUpdateMain : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    // The start state before any click: two steps without images, page 0, and the title, size and
    // stay-on-top flag.
    void theWindowAtStart()
    {
        UpdaterFixture f;
        TfrmUpdateMain form;
        QCOMPARE(form.windowTitle(), QStringLiteral("在线升级"));
        QCOMPARE(form.size(), QSize(474, 285));
        QVERIFY(form.windowFlags() & Qt::WindowStaysOnTopHint);
        QCOMPARE(form.pgc1->currentIndex(), 0);
        QCOMPARE(form.lv_files->headerItem()->text(0),
                 QStringLiteral("升级步骤 （请单击‘下一步’按钮，开始升级）"));
        QCOMPARE(rowText(form, 0), QStringLiteral(" 连接到服务器"));
        QCOMPARE(rowText(form, 1), QStringLiteral(" 下载最新版本"));
        QCOMPARE(rowImages(form), (QList<int>{-1, -1}));
        QCOMPARE(form.btn_next->text(), QStringLiteral("下一步"));
        QCOMPARE(form.btn_cannel->text(), QStringLiteral("取 消"));
    }

    // Needs no fixture: it runs the built updater from the NELVO_DIST_DIR distribution and expects
    // it to leave at once with exit code 0.
    void aSecondUpdaterOfTheFolderLeaves()
    {
        // canonicalFilePath resolves links, so the lock name matches what the updater builds from
        // its own folder; it is empty if the folder does not exist.
        const QString bin =
            QFileInfo(qEnvironmentVariable("NELVO_DIST_DIR") + QStringLiteral("/bin")).canonicalFilePath();
        // Held here as the updater already running from that folder holds it.
        SingleInstanceLock running(QStringLiteral("Nelvopatch ") + bin + QLatin1Char('/'));
        // The lock must be this test's own, not one left by another updater, or the check below
        // would prove nothing.
        QVERIFY(!running.alreadyRunning());
        QProcess second;
        second.setProcessChannelMode(QProcess::ForwardedChannels);
        second.start(bin + QStringLiteral("/Nelvopatch"), {});
        QVERIFY(second.waitForFinished(10000));
        QCOMPARE(second.exitStatus(), QProcess::NormalExit);
        QCOMPARE(second.exitCode(), 0);
    }

    // Only the constructor runs here, so the folder must be made before any click.
    void theUpdateFolderIsMadeWhenMissing()
    {
        UpdaterFixture f;
        QVERIFY(QDir(f.updateFolder()).removeRecursively());
        TfrmUpdateMain form;
        QVERIFY(QFileInfo(f.updateFolder()).isDir());
    }

    // The full success path: the user agrees to end the running client, the package downloads, is
    // checked and runs, and nothing is handed to the desktop.
    void theWholeUpdate()
    {
        UpdaterFixture f;
        // A client of this program folder is running and must be gone before the package runs.
        QProcess running;
        QVERIFY(f.startClient(running));

        TfrmUpdateMain form;
        form.show();
        // Exactly one yes is queued, for the single question about ending the client.
        f.prompts->queueYes();
        form.btn_next->click();

        QVERIFY(!form.isVisible()); // the updater has ended
        QCOMPARE(shownOfKind(*f.prompts, QStringLiteral("question")),
                 QStringList{QStringLiteral("升级需要关闭正在运行的短信通，是否继续？")});
        // Ending the client is asynchronous, so the state is polled until it stops.
        QTRY_COMPARE(running.state(), QProcess::NotRunning);
        QCOMPARE(running.exitStatus(), QProcess::CrashExit); // ended by the signal
        // Two more step rows are added during the update, for the download and for the integrity
        // check.
        QCOMPARE(rowImages(form), (QList<int>{1, 1, 1, 1}));
        QCOMPARE(rowText(form, 2), QStringLiteral("   正在下载 Nelvodesk-setup.run  300K / 300K"));
        QCOMPARE(rowText(form, 3), QStringLiteral(" 文件完整性检查通过！"));
        QCOMPARE(IniReadStr(f.config(), QStringLiteral("Application"), QStringLiteral("isComplete")),
                 QStringLiteral("0"));
        QCOMPARE(IniReadStr(f.config(), QStringLiteral("Application"), QStringLiteral("UpdateFile")),
                 packageName);
        QCOMPARE(f.updateFiles(), QStringList{packageName});
        // The file on disk must hash to the service's sha256, not merely have the right size.
        QCOMPARE(sha256Of(f.updateFolder() + packageName),
                 f.package().value(QStringLiteral("sha256")).toString());
        // A program package is run itself, not handed to whatever the desktop opens it with.
        QVERIFY(QFileInfo(f.updateFolder() + packageName).isExecutable());
        QCOMPARE(shownOfKind(*f.prompts, QStringLiteral("shellOpen")), QStringList());
        QCOMPARE(shownOfKind(*f.prompts, QStringLiteral("message")), QStringList());
    }

    // Run once with the recorded package still on disk and once with it deleted.
    void aPendingPackage_data()
    {
        QTest::addColumn<bool>("present");
        QTest::newRow("still there") << true;
        QTest::newRow("gone") << false;
    }
    // The config claims an unfinished update with package setup-old.run; when that file exists it
    // is run as it is, with no download at all, and when it is gone the updater downloads the
    // offered package as usual.
    void aPendingPackage()
    {
        QFETCH(bool, present);
        UpdaterFixture f;
        const QString old = QStringLiteral("setup-old.run");
        f.setConfig(QStringLiteral("Application"), QStringLiteral("isComplete"), QStringLiteral("0"));
        f.setConfig(QStringLiteral("Application"), QStringLiteral("UpdateFile"), old);
        if (present) {
            QFile file(f.updateFolder() + old);
            QVERIFY(file.open(QIODevice::WriteOnly));
            // A small shell script that exits 0, so running it does no harm.
            file.write("#!/bin/sh\nexit 0\n");
        }
        // No client runs here, so no question is asked and nothing needs to be queued.
        TfrmUpdateMain form;
        form.show();
        form.btn_next->click();

        QVERIFY(!form.isVisible());
        if (present) {
            QCOMPARE(f.prompts->texts(),
                     QStringList{QStringLiteral("本地存在上次下载的升级包，确定后将会运行该升级包！")});
            QCOMPARE(f.prompts->shown().first().caption, QStringLiteral("信息"));
            QVERIFY(QFileInfo(f.updateFolder() + old).isExecutable());
            // Zero package requests show the old package ran without any download.
            QCOMPARE(f.packageRequests(), 0);
        } else {
            QVERIFY(QFileInfo(f.updateFolder() + packageName).isExecutable());
            QCOMPARE(IniReadStr(f.config(), QStringLiteral("Application"), QStringLiteral("UpdateFile")),
                     packageName);
        }
    }

    // A recorded name that climbs out of the update folder must not be run; the updater instead
    // downloads the offered package as if nothing were pending.
    void aPendingNameOutsideTheUpdateFolderIsNotRun()
    {
        UpdaterFixture f;
        f.setConfig(QStringLiteral("Application"), QStringLiteral("isComplete"), QStringLiteral("0"));
        f.setConfig(QStringLiteral("Application"), QStringLiteral("UpdateFile"),
                    QStringLiteral("../bin/version.dat"));
        TfrmUpdateMain form;
        form.show();
        form.btn_next->click();
        // The version file in bin must not have been made executable through the "../" name.
        QVERIFY(!QFileInfo(f.folder.bin() + QStringLiteral("version.dat")).isExecutable());
        QVERIFY(QFileInfo(f.updateFolder() + packageName).isExecutable());
    }

    // The whole way on Linux: the service offers a .run program that leaves a mark when it runs; the user
    // agrees to end the running client; the program runs; the next start as the offered version finishes
    // the update. A .deb goes to the desktop's installer instead, and the user is told.
    void thePackageRunsAndTheNextStartFinishesTheUpdate_data()
    {
        QTest::addColumn<QString>("name");
        QTest::addColumn<bool>("program");
        QTest::newRow("a .run program") << "Nelvodesk-2.0.0.run" << true;
        QTest::newRow("a .deb package") << "nelvodesk_2.0.0_amd64.deb" << false;
    }
    // Tells .run and .deb apart only by the name in the package address the version answer
    // carries.
    void thePackageRunsAndTheNextStartFinishesTheUpdate()
    {
        QFETCH(QString, name);
        QFETCH(bool, program);
        UpdaterFixture f;
        const QString marker = f.folder.root() + QStringLiteral("/package-ran");
        // The script writes its working folder into the marker, which shows both that it ran and
        // where it ran.
        const QByteArray script = "#!/bin/sh\necho \"$(pwd)\" > '" + QFile::encodeName(marker) + "'\n";
        // The script is passed base64url-encoded without padding, so it fits in the control query.
        f.package({{QStringLiteral("script"),
                    QString::fromLatin1(
                        script.toBase64(QByteArray::Base64UrlEncoding | QByteArray::OmitTrailingEquals))}});
        // The package address is placed in the version answer, with the name that the downloaded
        // file will take.
        f.service.control(
            QStringLiteral("soap"),
            QUrlQuery{{QStringLiteral("package"),
                       QStringLiteral("http://127.0.0.1:%1/update/%2").arg(f.service.port()).arg(name)}});
        QProcess running;
        QVERIFY(f.startClient(running));

        TfrmUpdateMain form;
        form.show();
        f.prompts->queueYes();
        form.btn_next->click();

        QVERIFY(!form.isVisible());
        QTRY_COMPARE(running.state(), QProcess::NotRunning);
        // cleanPath normalizes the joined path so it compares equal to the path given to
        // shellOpen.
        const QString package = QDir::cleanPath(f.updateFolder() + name);
        if (program) {
            QTRY_VERIFY(QFile::exists(marker));
            QFile ran(marker);
            QVERIFY(ran.open(QIODevice::ReadOnly));
            // The package must run with the update folder as its working folder; cleanPath drops
            // the folder's trailing slash.
            QCOMPARE(QString::fromLocal8Bit(ran.readAll().trimmed()), QDir::cleanPath(f.updateFolder()));
            QCOMPARE(shownOfKind(*f.prompts, QStringLiteral("shellOpen")), QStringList());
            QCOMPARE(shownOfKind(*f.prompts, QStringLiteral("message")), QStringList());
        } else {
            QCOMPARE(shownOfKind(*f.prompts, QStringLiteral("shellOpen")), QStringList{package});
            QCOMPARE(shownOfKind(*f.prompts, QStringLiteral("message")),
                     QStringList{
                         QStringLiteral("升级包“%1”已交给系统的软件安装程序，请在其中完成安装。").arg(name)});
            QVERIFY(!QFile::exists(marker));
        }
        const QString application = QStringLiteral("Application");
        // isComplete stays 0 after the updater ends; only the client's next start can set it.
        QCOMPARE(IniReadStr(f.config(), application, QStringLiteral("isComplete")), QStringLiteral("0"));
        QCOMPARE(IniReadStr(f.config(), application, QStringLiteral("UpdateVersion")),
                 QStringLiteral("2.0.0"));

        // The client's next start, as the old version and then as the offered one.
        QVERIFY(!nelvo::ConfirmInstalledUpdate(f.config(), f.updateFolder(), QStringLiteral("1.0.0")));
        QVERIFY(QFile::exists(package));
        // Started as the recorded UpdateVersion 2.0.0, the update is confirmed, marked complete
        // and the package is deleted.
        QVERIFY(nelvo::ConfirmInstalledUpdate(f.config(), f.updateFolder(), QStringLiteral("2.0.0")));
        QCOMPARE(IniReadStr(f.config(), application, QStringLiteral("isComplete")), QStringLiteral("1"));
        QVERIFY(!QFile::exists(package));
    }

    // A user who keeps the running client keeps it; the package waits for the next update.
    void keepingTheRunningClientRunsNothing()
    {
        UpdaterFixture f;
        QProcess running;
        QVERIFY(f.startClient(running));

        TfrmUpdateMain form;
        form.show();
        f.prompts->queueNo();
        form.btn_next->click();
        QVERIFY(form.isVisible());
        QVERIFY(form.btn_cannel->isEnabled());
        QCOMPARE(running.state(), QProcess::Running);
        QVERIFY(!QFileInfo(f.updateFolder() + packageName).isExecutable());
        QCOMPARE(IniReadStr(f.config(), QStringLiteral("Application"), QStringLiteral("UpdateFile")),
                 packageName);

        // Next again: the package that waits is run once the user agrees, without a second download.
        const int requests = f.packageRequests();
        f.prompts->clear();
        f.prompts->queueYes();
        // The first prompt only informs and takes no queued answer; the queued yes answers the
        // question about the client.
        form.btn_next->click();
        QVERIFY(!form.isVisible());
        QCOMPARE(f.prompts->texts(),
                 (QStringList{QStringLiteral("本地存在上次下载的升级包，确定后将会运行该升级包！"),
                              QStringLiteral("升级需要关闭正在运行的短信通，是否继续？")}));
        QTRY_COMPARE(running.state(), QProcess::NotRunning);
        // An unchanged count shows that the waiting package was reused, not downloaded again.
        QCOMPARE(f.packageRequests(), requests);
        QVERIFY(QFileInfo(f.updateFolder() + packageName).isExecutable());
    }

    // Each row sets how the service serves the package or answers the version question, and what
    // the form must show after that failure.
    void failures_data()
    {
        QTest::addColumn<QUrlQuery>("package");
        QTest::addColumn<QUrlQuery>("soap");
        QTest::addColumn<QString>("warning"); // empty: the error page instead
        QTest::addColumn<QList<int>>("images");
        QTest::addColumn<bool>("nextEnabled");
        // Builds a package query that makes the service fail in the given way on only the given
        // HTTP method.
        auto fault = [](const char *mode, const char *method) {
            return QUrlQuery{{QStringLiteral("fault"), QString::fromLatin1(mode)},
                             {QStringLiteral("method"), QString::fromLatin1(method)}};
        };
        // The version answer offers 1.0.0 with no package address, and the error page is expected.
        QTest::newRow("no package address")
            << QUrlQuery() << QUrlQuery{{QStringLiteral("newest"), QStringLiteral("1.0.0")}} << ""
            << QList<int>{1, 2} << false;
        QTest::newRow("size query fails")
            << fault("status404", "HEAD") << QUrlQuery() << "" << QList<int>{1, 2} << false;
        // A reported size of 0 is expected to end on the error page even though both rows carry
        // image 1.
        QTest::newRow("size query answers 0")
            << fault("zero-length", "HEAD") << QUrlQuery() << "" << QList<int>{1, 1} << false;
        // Six redirects are expected to be refused.
        QTest::newRow("too many redirects") << QUrlQuery{{QStringLiteral("redirects"), QStringLiteral("6")}}
                                            << QUrlQuery() << "" << QList<int>{1, 2} << false;
        QTest::newRow("download cut short")
            << fault("cut", "GET") << QUrlQuery() << downloadFailed << QList<int>{1, 2, 2} << false;
        QTest::newRow("404 on download")
            << fault("status404", "GET") << QUrlQuery() << downloadFailed << QList<int>{1, 2, 2} << false;
        QTest::newRow("500 on download")
            << fault("status500", "GET") << QUrlQuery() << downloadFailed << QList<int>{1, 2, 2} << false;
        // The only row where Next stays enabled, since the update may be started again.
        QTest::newRow("size differs from the query") << fault("wrong-length", "GET") << QUrlQuery()
                                                     << integrityFailed << QList<int>{1, 1, 1, 2} << true;
    }
    // After every failure the form stays open with Cancel enabled, and nothing downloaded,
    // recorded or handed to the desktop remains.
    void failures()
    {
        QFETCH(QUrlQuery, package);
        QFETCH(QUrlQuery, soap);
        QFETCH(QString, warning);
        QFETCH(QList<int>, images);
        QFETCH(bool, nextEnabled);
        UpdaterFixture f;
        f.package(package);
        f.service.control(QStringLiteral("soap"), soap);
        TfrmUpdateMain form;
        form.show();
        form.btn_next->click();

        QVERIFY(form.isVisible());
        QCOMPARE(rowImages(form), images);
        QCOMPARE(form.btn_next->isEnabled(), nextEnabled);
        QVERIFY(form.btn_cannel->isEnabled());
        QCOMPARE(shownOfKind(*f.prompts, QStringLiteral("message")),
                 warning.isEmpty() ? QStringList() : QStringList{warning});
        // Only a warning prompt is checked for its caption; error-page rows show no message prompt
        // at all.
        if (!warning.isEmpty())
            QCOMPARE(f.prompts->last()->caption, QStringLiteral("警告"));
        QCOMPARE(form.pgc1->currentIndex(), warning.isEmpty() ? 1 : 0);
        if (warning.isEmpty())
            QCOMPARE(form.mmo1->toPlainText(), errorPage);
        // Nothing half-arrived is left, nothing is recorded, nothing runs.
        QCOMPARE(f.updateFiles(), QStringList());
        QVERIFY(
            IniReadStr(f.config(), QStringLiteral("Application"), QStringLiteral("UpdateFile")).isEmpty());
        QCOMPARE(shownOfKind(*f.prompts, QStringLiteral("shellOpen")), QStringList());
        // After an integrity failure the second click runs the whole update again from the start
        // and succeeds.
        if (integrityFailed == warning) {
            // Back at the start: Next runs the whole update again, and this time it arrives whole.
            f.package({{QStringLiteral("fault"), QStringLiteral("none")}});
            f.prompts->clear();
            form.btn_next->click();
            QVERIFY(!form.isVisible());
            QCOMPARE(f.updateFiles(), QStringList{packageName});
        }
        // Cancel must still close the form in every case, whether or not the update was retried.
        form.btn_cannel->click();
        QVERIFY(!form.isVisible());
    }

    // Package addresses whose file name is empty or leaves the update folder; the warning shows
    // the name the updater derived.
    void unsafePackageNames_data()
    {
        QTest::addColumn<QString>("path");
        QTest::addColumn<QString>("warning");
        // An address ending in a slash gives an empty name, so the warning starts with the space
        // that follows it.
        QTest::newRow("ends in a slash") << "/update/"
                                         << " 文件下载失败！";
        // As the service sends it: "/update/..%2Fbin%2FNelvodesk".
        QTest::newRow("climbs out") << "/update/..%252Fbin%252FNelvodesk"
                                    << "../bin/Nelvodesk 文件下载失败！";
    }
    void unsafePackageNames()
    {
        QFETCH(QString, path);
        QFETCH(QString, warning);
        UpdaterFixture f;
        f.service.control(
            QStringLiteral("soap"),
            QUrlQuery{{QStringLiteral("package"),
                       QStringLiteral("http://127.0.0.1:%1%2").arg(f.service.port()).arg(path)}});
        TfrmUpdateMain form;
        form.show();
        form.btn_next->click();
        QCOMPARE(f.prompts->texts(), QStringList{warning});
        QCOMPARE(rowImages(form), (QList<int>{1, 2}));
        QVERIFY(!form.btn_next->isEnabled());
        QVERIFY(form.btn_cannel->isEnabled());
        QCOMPARE(f.updateFiles(), QStringList());
        // The bin folder's version file must still be there after the update folder was refused.
        QVERIFY(QFile::exists(f.folder.bin() + QStringLiteral("version.dat")));
    }

    // A plain file named "update" stands where the folder should be, so the constructor cannot
    // make the folder and the download cannot store the package.
    void anUpdateFolderThatCannotBeMade()
    {
        UpdaterFixture f;
        // A file where the folder should be: neither the folder nor the package file can be made.
        QVERIFY(QDir(f.updateFolder()).removeRecursively());
        QFile blocker(f.folder.root() + QStringLiteral("/update"));
        QVERIFY(blocker.open(QIODevice::WriteOnly));
        blocker.close();
        TfrmUpdateMain form;
        form.show();
        form.btn_next->click();
        QCOMPARE(f.prompts->texts(), QStringList{downloadFailed});
        QCOMPARE(rowImages(form), (QList<int>{1, 2}));
        QVERIFY(form.isVisible());
    }

    // The version question fails once only, so the same form can show both the failure and the
    // successful second try.
    void theVersionQuestionFails()
    {
        UpdaterFixture f;
        f.service.control(QStringLiteral("soap"),
                          QUrlQuery{{QStringLiteral("fault"), QStringLiteral("soap-fault")},
                                    {QStringLiteral("times"), QStringLiteral("1")}});
        TfrmUpdateMain form;
        form.show();
        form.btn_next->click();
        // Exactly one prompt, an error, and the form is back in its start state with both buttons
        // usable.
        QCOMPARE(f.prompts->shown().size(), 1);
        QCOMPARE(f.prompts->last()->icon, nelvo::Prompts::Icon::Error);
        QCOMPARE(form.pgc1->currentIndex(), 0);
        QCOMPARE(rowImages(form), (QList<int>{-1, -1}));
        QVERIFY(form.btn_next->isEnabled());
        QVERIFY(form.btn_cannel->isEnabled());
        // The service is back: Next starts again.
        form.btn_next->click();
        QVERIFY(!form.isVisible());
    }

    // A second fake service acts as the proxy; the rows cover Basic credentials, none at all, and
    // a password the proxy refuses.
    void throughAProxy_data()
    {
        QTest::addColumn<QStringList>("proxyArguments");
        QTest::addColumn<QString>("user");
        QTest::addColumn<QString>("password");
        QTest::addColumn<bool>("succeeds");
        const QStringList withAuth{QStringLiteral("--proxy"), QStringLiteral("--proxy-auth"),
                                   QStringLiteral("joe:pw")};
        // The user name is padded with spaces, yet the header below must carry exactly joe:pw, so
        // the updater trims it.
        QTest::newRow("with credentials") << withAuth << " joe "
                                          << "pw" << true;
        QTest::newRow("without credentials") << QStringList{QStringLiteral("--proxy")} << ""
                                             << "" << true;
        QTest::newRow("credentials refused") << withAuth << "joe"
                                             << "wrong" << false;
    }
    void throughAProxy()
    {
        QFETCH(QStringList, proxyArguments);
        QFETCH(QString, user);
        QFETCH(QString, password);
        QFETCH(bool, succeeds);
        UpdaterFixture f;
        // The loopback proxy answers what it is asked itself, as the service would.
        FakeServiceProcess proxy(proxyArguments +
                                 QStringList{QStringLiteral("--newest-version"), QStringLiteral("2.0.0")});
        QVERIFY(proxy.start());
        f.setConfig(QStringLiteral("Proxy"), QStringLiteral("UseProxy"), QStringLiteral("1"));
        f.setConfig(QStringLiteral("Proxy"), QStringLiteral("ProxyIP"), QStringLiteral("127.0.0.1"));
        f.setConfig(QStringLiteral("Proxy"), QStringLiteral("ProxyPort"), QString::number(proxy.port()));
        f.setConfig(QStringLiteral("Proxy"), QStringLiteral("ProxyUser"), user);
        f.setConfig(QStringLiteral("Proxy"), QStringLiteral("ProxyPWD"), password);
        TfrmUpdateMain form;
        form.show();
        form.btn_next->click();

        // On an unexpected outcome, the failure message lists every prompt that was shown.
        QVERIFY2(!form.isVisible() == succeeds, qPrintable(f.prompts->texts().join(u'|')));
        // The package came by way of the proxy, none straight from the service.
        QCOMPARE(f.packageRequests(), 0);
        const QJsonArray viaProxy =
            proxy.control(QStringLiteral("package-requests")).value(QStringLiteral("requests")).toArray();
        if (!succeeds) {
            QCOMPARE(f.prompts->last()->icon, nelvo::Prompts::Icon::Error);
            QVERIFY(viaProxy.isEmpty());
            return;
        }
        // A size query and then the download, both sent through the proxy.
        QCOMPARE(viaProxy.size(), 2); // HEAD and GET
        // The proxy logs each request base64-encoded; the last one is the GET.
        const QByteArray get = QByteArray::fromBase64(viaProxy.last().toString().toLatin1());
        // A request sent through a proxy carries the service's absolute address in its request
        // line.
        QVERIFY2(get.startsWith("GET http://127.0.0.1:" + QByteArray::number(f.service.port()) + "/update/"),
                 get);
        // The header is present exactly when a user name is configured.
        QCOMPARE(get.contains("Proxy-Authorization: Basic " + QByteArray("joe:pw").toBase64()),
                 !user.isEmpty());
    }

    // A port that does not parse as a number gives one message, and the update then goes on
    // directly.
    void aProxyPortThatIsNotANumber()
    {
        UpdaterFixture f;
        f.setConfig(QStringLiteral("Proxy"), QStringLiteral("UseProxy"), QStringLiteral("1"));
        f.setConfig(QStringLiteral("Proxy"), QStringLiteral("ProxyIP"), QStringLiteral("127.0.0.1"));
        f.setConfig(QStringLiteral("Proxy"), QStringLiteral("ProxyPort"), QStringLiteral("80a"));
        TfrmUpdateMain form;
        form.show();
        form.btn_next->click();
        QCOMPARE(
            shownOfKind(*f.prompts, QStringLiteral("message")),
            QStringList{QStringLiteral("代理服务器端口“80a”不是有效的端口号，本次升级不使用代理服务器。")});
        QVERIFY(!form.isVisible()); // and the update went on without one
    }

    // The GET is slowed by 1500 ms so the form can be asked to close mid-download.
    void closingIsRefusedDuringTheDownload()
    {
        UpdaterFixture f;
        f.package({{QStringLiteral("fault"), QStringLiteral("slow")},
                   {QStringLiteral("method"), QStringLiteral("GET")},
                   {QStringLiteral("ms"), QStringLiteral("1500")}});
        TfrmUpdateMain form;
        form.show();
        // Set in the handler; the defaults are the opposite of the expected outcome, so a handler
        // that never ran fails the checks.
        bool tried = false;
        bool closed = true;
        bool cancelEnabled = true;
        // The first progress of the download is the moment to try.
        connect(form.lv_files->model(), &QAbstractItemModel::dataChanged, &form,
                [&](const QModelIndex &index) {
                    // Row 2 is the download row; "150K" is half of the 300K package, which marks
                    // the download as under way; tried keeps it to one attempt.
                    if (tried || index.row() != 2 || !rowText(form, 2).contains(QStringLiteral("150K")))
                        return;
                    tried = true;
                    cancelEnabled = form.btn_cannel->isEnabled();
                    // close() returns false when the window refuses the close.
                    closed = form.close();
                });
        form.btn_next->click();
        QVERIFY(tried);
        QVERIFY(!closed);
        QVERIFY(!cancelEnabled);
        // The refused close did not stop the download, which ended and stored the whole package.
        QVERIFY(!form.isVisible()); // the update ran to its end
        QCOMPARE(f.updateFiles(), QStringList{packageName});
    }
};

// Builds the main() that creates the application object and runs every private slot as a test; the
// moc include is needed because the Q_OBJECT class is declared in this .cpp file.
QTEST_MAIN(TestUpdateMain)
#include "tst_updatemain.moc"
