/*
 * Qt Test cases that run the whole client start, RunNelvodesk, inside a throwaway
 * TempProgramFolder and check its exit code, the prompts it showed and what it left in the config
 * file and database. Before each test, init installs ScriptedPrompts, so message boxes are
 * recorded and answered from a queue instead of blocking; cleanup restores the default clock.
 * RunNelvodesk blocks in its own event loop, so each test queues its answers beforehand with
 * zero-delay timers (onModal, closeMainWindowWhenShown) or a RealDialogs object, and those only
 * act once the start is waiting. Some cases build TfrmLogin, TfrmScreenPop or the single-instance
 * lock directly instead of starting the client.
 */
#include "Clock.h"
#include "DataModule.h"
#include "IniFile.h"
#include "NumberStore.h"
#include "OrdinaryUser.h"
#include "RealDialogs.h"
#include "RecipientListModel.h"
#include "ScriptedPrompts.h"
#include "SendJournal.h"
#include "SendListFiles.h"
#include "SingleInstance.h"
#include "StartUp.h"
#include "TempProgramFolder.h"
#include "TgParams.h"
#include "uit_Login.h"
#include "uit_ScreenPop.h"
#include "uit_SendSMS.h"
#include "uit_mainform.h"

#include <QApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QFileInfo>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QTcpServer>
#include <QtTest>

#include <csignal>
#include <sys/wait.h>
#include <unistd.h>

namespace {

// Runs `step` on the modal dialog of type T as soon as the start has opened it.
template <typename T> void onModal(std::function<void(T *)> step)
{
    // A zero-delay timer fires only once an event loop runs, which here means inside the start's
    // dialog. If the active modal widget is not yet a T, the lambda re-queues itself, so it keeps
    // polling each loop pass until a T appears and then runs step once.
    QTimer::singleShot(0, [step] {
        if (auto *dialog = qobject_cast<T *>(QApplication::activeModalWidget()))
            step(dialog);
        else
            onModal<T>(step);
    });
}

// Closes the main window once the start has shown it.
void closeMainWindowWhenShown(QString *title)
{
    // Polls the same way as onModal, but for the first visible TfrmMainForm among the top-level
    // widgets. It stores the window title before closing it so the caller can compare it after
    // RunNelvodesk returns, and it stops re-queuing once it has closed one window.
    QTimer::singleShot(0, [title] {
        for (QWidget *w : QApplication::topLevelWidgets()) {
            if (auto *main = qobject_cast<TfrmMainForm *>(w); main && main->isVisible()) {
                *title = main->windowTitle();
                main->close();
                return;
            }
        }
        closeMainWindowWhenShown(title);
    });
}

// The soft name from the version file serves both as the single-instance lock name and as the
// expected main window title.
QString softname()
{
    return IniReadStr(VersionDatPath(), QStringLiteral("version"), QStringLiteral("softname"));
}

// A send an earlier run left after its first number of three.
void leaveInterruptedSend(const TempProgramFolder &folder)
{
    // The three numbers are written to a send-list file, and the file's path and SendListDigest go
    // into the journal together with the sign-in ID read from the config.
    NumberStore recipients;
    for (const char *number : {"13800000001", "13800000002", "13800000003"})
        recipients.append(QString::fromLatin1(number));
    const QString beforesend = WriteSendListFile(recipients, QStringLiteral("beforesend"));
    auto journal = SendJournal::Create(
        {IniReadStr(folder.configFile(), QStringLiteral("Account"), QStringLiteral("LoginID")),
         QString(),
         {QStringLiteral("明天见")},
         100,
         beforesend,
         3,
         SendListDigest(beforesend)});
    // The journal records only the first number of part 0 as planned, going and answered true. A
    // later start therefore sees one submitted, none unknown and two unsent, the counts that
    // interruptedQuestion quotes.
    journal->BeginPart(0, QStringLiteral("20260101000000000"));
    const int id = journal->Planned(0, QStringLiteral("13800000001"));
    journal->Going(id);
    journal->Answered(id, true);
}

// These texts are matched exactly against ScriptedPrompts, or as prefixes of what RealDialogs
// captured.
const QString interruptedQuestion =
    QStringLiteral("上次发送在完成前中断：已提交 1 个号码，0 个号码结果未知，还有 2 个号码未发送。"
                   "是否继续发送这 2 个号码？");
const QString birthdayQuestion =
    QStringLiteral("今天您的联系人中有1个人过生日，您是否要给他们发送生日祝福？");
const QString birthdayAdded =
    QStringLiteral("系统已经将今天过生日的联系人手机号自动添加到发送列表中了，您可以编写内容后，直接发送！");

} // namespace

class TestStartUp : public QObject
{
    Q_OBJECT
    ScriptedPrompts *m_prompts = nullptr;

private Q_SLOTS:
    // A fresh ScriptedPrompts for each test, so shown() counts only that test's prompts.
    void init() { m_prompts = ScriptedPrompts::install(); }
    // Setting an empty clock function restores the default clock after tests that fixed the time.
    void cleanup() { nelvo::setClock({}); }

    // The test process itself holds the lock under softname, so RunNelvodesk must see a running
    // instance. It shows exactly one prompt and returns 0 without leaving any top-level widget.
    void aSecondInstanceIsToldAndEnds()
    {
        TempProgramFolder folder;
        QVERIFY(!softname().isEmpty());
        SingleInstanceLock first(softname());
        QVERIFY(!first.alreadyRunning());
        QCOMPARE(RunNelvodesk(false), 0);
        QCOMPARE(m_prompts->shown().size(), 1);
        QCOMPARE(m_prompts->last()->caption, QStringLiteral("提示"));
        QCOMPARE(m_prompts->last()->text, softname() + QStringLiteral("已经运行！"));
        QVERIFY(QApplication::topLevelWidgets().isEmpty());
    }

    void aCrashedInstanceDoesNotBlockTheNext()
    {
        // The process id in the name keeps concurrent test runs from sharing one lock.
        const QString name = QStringLiteral("崩溃测试-%1").arg(QCoreApplication::applicationPid());
        int ready[2];
        QVERIFY(pipe(ready) == 0);
        const pid_t child = fork();
        // The child takes the lock and writes 'y' into the pipe only if it got it. It then sleeps
        // in pause until it is killed and never returns into the test framework.
        if (child == 0) {
            SingleInstanceLock held(name);
            const char byte = held.alreadyRunning() ? 'n' : 'y';
            (void)!write(ready[1], &byte, 1);
            for (;;)
                pause();
        }
        char byte = 0;
        // The blocking read makes the parent wait until the child really holds the lock before it
        // probes it.
        QCOMPARE(read(ready[0], &byte, 1), ssize_t(1));
        QCOMPARE(byte, 'y');
        QVERIFY(SingleInstanceLock(name).alreadyRunning());
        // SIGKILL runs no destructor in the child, so the last check proves that the lock is
        // released when the holder process dies. waitpid reaps the child first, so the check sees
        // it gone.
        kill(child, SIGKILL);
        waitpid(child, nullptr, 0);
        QVERIFY(!SingleInstanceLock(name).alreadyRunning());
        close(ready[0]);
        close(ready[1]);
    }

    void aCancelledSignInStillWritesTheCounters()
    {
        TempProgramFolder folder;
        QFile config(folder.configFile());
        QVERIFY(config.open(QIODevice::WriteOnly | QIODevice::Truncate));
        // CRLF line ends, spaces around '=' and a hex value check how the start reads and rewrites
        // the counters. The expected result keeps 17 and 12 but gives 0 for "0x10".
        config.write(
            "[Account]\r\nclientuser=admin\r\nChannelLength=66\r\n[Application]\r\nAutoRecSMS = 1\r\n"
            "[sequence]\r\ncgroupsequence = 17\r\nptypesequence=0x10\r\npsmsfoldersequence=12\r\n");
        config.close();
        // Checks that the login dialog is prefilled from clientuser, then cancels. The counter
        // checks below show they are written back even without a sign-in.
        onModal<TfrmLogin>([](TfrmLogin *login) {
            QCOMPARE(login->edtLoginID->text(), QStringLiteral("admin"));
            login->btnCancel->click();
        });
        QCOMPARE(RunNelvodesk(false), 0);
        // After a cancelled sign-in, either no window remains or the first one is hidden.
        QVERIFY(QApplication::topLevelWidgets().isEmpty() ||
                !QApplication::topLevelWidgets().constFirst()->isVisible());
        const QString path = folder.configFile();
        QCOMPARE(IniReadStr(path, QStringLiteral("Application"), QStringLiteral("AutoRecSMS")),
                 QStringLiteral("1"));
        QCOMPARE(IniReadStr(path, QStringLiteral("sequence"), QStringLiteral("cgroupsequence")),
                 QStringLiteral("17"));
        QCOMPARE(IniReadStr(path, QStringLiteral("sequence"), QStringLiteral("ptypesequence")),
                 QStringLiteral("0"));
        QCOMPARE(IniReadStr(path, QStringLiteral("sequence"), QStringLiteral("psmsfoldersequence")),
                 QStringLiteral("12"));
        // Written at every start, before the sign-in, from what the service reports (nothing here).
        QCOMPARE(IniReadStr(path, QStringLiteral("Account"), QStringLiteral("ChannelLength")),
                 QStringLiteral("70"));
    }

    // The package an update started is done once the client starts as the version it brought (or, when its
    // name does not tell, as any version newer than the one that asked): not offered again, file removed.
    void aStartAsTheUpdatedVersionCompletesTheUpdate_data()
    {
        QTest::addColumn<QString>("running");
        QTest::addColumn<QString>("offered");
        QTest::addColumn<QString>("from");
        QTest::addColumn<bool>("complete");
        // Each row gives the running version, the version offered by the update, the version that
        // asked for it, and whether the start should call the update complete.
        QTest::newRow("the offered version") << "2.0.0"
                                             << "2.0.0"
                                             << "1.0.0" << true;
        // "2.1" against "2.0.0" only counts as newer if versions are compared as versions rather
        // than as equal strings.
        QTest::newRow("newer than offered") << "2.1"
                                            << "2.0.0"
                                            << "1.0.0" << true;
        QTest::newRow("not installed yet") << "1.0.0"
                                           << "2.0.0"
                                           << "1.0.0" << false;
        // A version between the one that asked and the one offered is not yet the update, so it
        // stays incomplete.
        QTest::newRow("an intermediate version") << "1.5.0"
                                                 << "2.0.0"
                                                 << "1.0.0" << false;
        // With no offered version, the running version is compared with UpdateFrom: complete only
        // if it is higher.
        QTest::newRow("unnamed, newer than before") << "1.0.1"
                                                    << ""
                                                    << "1.0.0" << true;
        QTest::newRow("unnamed, the same as before") << "1.0.0"
                                                     << ""
                                                     << "1.0.0" << false;
    }
    void aStartAsTheUpdatedVersionCompletesTheUpdate()
    {
        QFETCH(QString, running);
        QFETCH(QString, offered);
        QFETCH(QString, from);
        QFETCH(bool, complete);
        TempProgramFolder folder;
        const QString config = folder.configFile();
        const QString application = QStringLiteral("Application");
        // The Application keys describe an update that is still pending: isComplete is 0 and the
        // UpdateFile package is named.
        IniWriteStr(config, application, QStringLiteral("Version"), running);
        IniWriteStr(config, application, QStringLiteral("isComplete"), QStringLiteral("0"));
        IniWriteStr(config, application, QStringLiteral("UpdateFile"), QStringLiteral("setup.run"));
        IniWriteStr(config, application, QStringLiteral("UpdateVersion"), offered);
        IniWriteStr(config, application, QStringLiteral("UpdateFrom"), from);
        // The package is looked up under the program root's update folder by its UpdateFile name.
        // It is created empty because only its existence is checked.
        const QString package = folder.root() + QStringLiteral("/update/setup.run");
        QVERIFY(QDir().mkpath(folder.root() + QStringLiteral("/update")));
        QFile file(package);
        QVERIFY(file.open(QIODevice::WriteOnly));
        file.close();
        onModal<TfrmLogin>([](TfrmLogin *login) { login->btnCancel->click(); });
        QCOMPARE(RunNelvodesk(false), 0);
        QCOMPARE(IniReadStr(config, application, QStringLiteral("isComplete")),
                 complete ? QStringLiteral("1") : QStringLiteral("0"));
        // A completed update removes the package; an incomplete one keeps it.
        QCOMPARE(QFile::exists(package), !complete);
    }

    void signingInShowsTheMainWindow()
    {
        TempProgramFolder folder;
        onModal<TfrmLogin>([](TfrmLogin *login) {
            // Typing the password and pressing Return checks that Return signs in, not only the OK
            // button.
            QTest::keyClicks(login->edtPwd, QStringLiteral("admin"));
            QTest::keyClick(login->edtPwd, Qt::Key_Return);
        });
        QString title;
        closeMainWindowWhenShown(&title);
        QCOMPARE(RunNelvodesk(false), 0);
        QCOMPARE(title, softname());
        // A plain sign-in with nothing pending shows no prompt at all.
        QVERIFY(m_prompts->shown().isEmpty());
    }

    // A send an earlier run left half done: after the sign-in the user is asked whether its rest goes.
    void anInterruptedSendIsOfferedAfterSignIn()
    {
        TempProgramFolder folder;
        leaveInterruptedSend(folder);
        onModal<TfrmLogin>([](TfrmLogin *login) {
            QTest::keyClicks(login->edtPwd, QStringLiteral("admin"));
            QTest::keyClick(login->edtPwd, Qt::Key_Return);
        });
        QString title;
        closeMainWindowWhenShown(&title);
        // The queued No answers the interrupted-send question, the first prompt of the start.
        m_prompts->queueNo();
        QCOMPARE(RunNelvodesk(false), 0);

        QCOMPARE(m_prompts->shown().first().text, interruptedQuestion);
        TdmData data(folder.database());
        // Even after No, the send is written to smssendlist. The rows expected, ordered by
        // smsfolder, hold a list count of 1 with sendstatus 1 and a list count of 2 with
        // sendstatus 0, matching the one submitted and two unsent numbers.
        QSqlQuery rows = data.ExecuteText(
            QStringLiteral("select smsfolder, sendstatus, listcount from smssendlist order by smsfolder"));
        QList<QList<int>> written;
        while (rows.next())
            written.append({rows.value(0).toInt(), rows.value(1).toInt(), rows.value(2).toInt()});
        QCOMPARE(written, (QList<QList<int>>{{2, 1, 1}, {3, 0, 2}}));
    }

    // The start with the real Qt message boxes, answered by a timer. Only they run an event loop of their
    // own, which is what a question put from inside a window's showing trips over; scripted answers cannot.
    void theStartAsksWithRealDialogs_data()
    {
        QTest::addColumn<bool>("birthdayToday");
        QTest::addColumn<bool>("interrupted");
        QTest::addColumn<bool>("yes");         // to the birthday question
        // In the interrupted row a second message beginning like the question follows the No
        // answer before the birthday question. Only prefixes are compared.
        QTest::addColumn<QStringList>("said"); // the start of each message, in order
        // How many numbers the compose window's list should hold after the first start.
        QTest::addColumn<int>("listed");
        QTest::newRow("birthday, yes")
            << true << false << true << QStringList{birthdayQuestion, birthdayAdded} << 1;
        QTest::newRow("birthday, no") << true << false << false << QStringList{birthdayQuestion} << 0;
        QTest::newRow("interrupted send, then birthday")
            << true << true << true
            << QStringList{interruptedQuestion, QStringLiteral("上次发送在完成前中断"), birthdayQuestion,
                           birthdayAdded}
            << 1;
        QTest::newRow("nothing to ask") << false << false << false << QStringList{} << 0;
    }
    void theStartAsksWithRealDialogs()
    {
        QFETCH(bool, birthdayToday);
        QFETCH(bool, interrupted);
        QFETCH(bool, yes);
        QFETCH(QStringList, said);
        QFETCH(int, listed);
        TempProgramFolder folder;
        const QDate today(2026, 7, 31);
        // A fixed clock makes the birthday check independent of the real day.
        nelvo::setClock([today] { return QDateTime(today, QTime(9, 0)); });
        {
            TdmData data(folder.database());
            data.Query(
                QStringLiteral("insert into customer (name, mobile, birthday) values ('寿星', :m, :b)"),
                {{QStringLiteral(":m"), QStringLiteral("13900000009")},
                 {QStringLiteral(":b"),
                  DbDateTime(QDateTime(QDate(1990, 7, birthdayToday ? 31 : 30), QTime(0, 0)))}});
        }
        if (interrupted)
            leaveInterruptedSend(folder);

        // The second start of the same day asks nothing more: the birthdays were asked about, the
        // interrupted send was recorded.
        for (int start = 0; start < 2; ++start) {
            RealDialogs dialogs;
            // Answers are queued in the order the start asks: the interrupted send first (No),
            // then the birthday question (Yes).
            if (interrupted)
                dialogs.queueNo();
            if (yes)
                dialogs.queueYes();
            // The login dialog is the only other modal expected here. The SignedIn check keeps the
            // handler from pressing OK again once the sign-in has succeeded.
            dialogs.onOtherModal([](QWidget *modal) {
                if (auto *login = qobject_cast<TfrmLogin *>(modal); login && !login->SignedIn) {
                    login->edtPwd->setText(QStringLiteral("admin"));
                    login->btnOk->click();
                }
            });
            // The second start expects no messages at all, so it also proves that nothing is asked
            // twice on the same day.
            const QStringList expected = start == 0 ? said : QStringList{};
            // If no compose window is found, numbers stays -1 and fails the comparison with listed
            // on the first start.
            int numbers = -1;
            QElapsedTimer waited;
            waited.start();
            dialogs.onIdle([&] {
                for (QWidget *w : QApplication::topLevelWidgets()) {
                    auto *main = qobject_cast<TfrmMainForm *>(w);
                    if (!main || !main->isVisible())
                        continue;
                    // Whatever is still to be asked comes within moments of the showing.
                    if (dialogs.texts().size() < expected.size() && waited.elapsed() < 20000)
                        return;
                    if (auto *compose = main->findChild<TfrmSendSMS *>())
                        numbers = int(compose->List().Count());
                    main->close();
                }
            });
            QCOMPARE(RunNelvodesk(false), 0);
            QCOMPARE(dialogs.texts().size(), expected.size());
            for (qsizetype i = 0; i < expected.size(); ++i)
                QVERIFY2(dialogs.texts().at(i).startsWith(expected.at(i)), qPrintable(dialogs.texts().at(i)));
            if (start == 0)
                QCOMPARE(numbers, listed);
        }
    }

    void aWrongPasswordThenTheCloseBoxEnds()
    {
        TempProgramFolder folder;
        // ScriptedPrompts records the error at once, so the dialog can be checked within the same
        // step. It must stay visible, and it is then closed as by its close box, not by Cancel.
        onModal<TfrmLogin>([this](TfrmLogin *login) {
            login->edtPwd->setText(QStringLiteral("wrong"));
            login->btnOk->click();
            QVERIFY(login->isVisible());
            QCOMPARE(m_prompts->texts(), QStringList{QStringLiteral("用户名或密码不正确，请重新输入...")});
            login->close();
        });
        QCOMPARE(RunNelvodesk(false), 0);
        // Closing the login this way must end the start without any visible main window.
        for (QWidget *w : QApplication::topLevelWidgets())
            QVERIFY(!qobject_cast<TfrmMainForm *>(w) || !w->isVisible());
    }

    // Settings that cannot be written are reported as the general error handler does and the start goes
    // on to the main window; a writable file in a folder that takes no new file is written in place.
    void settingsThatCannotBeWrittenDoNotStopTheStart_data()
    {
        QTest::addColumn<QString>("setup");
        QTest::addColumn<bool>("reported");
        QTest::newRow("no ini folder") << "no folder" << true;
        QTest::newRow("read-only config.ini") << "read-only file" << true;
        // A writable file in a read-only folder can still be written in place, so there is nothing
        // to report.
        QTest::newRow("read-only ini folder") << "read-only folder" << false;
    }
    void settingsThatCannotBeWrittenDoNotStopTheStart()
    {
        QFETCH(QString, setup);
        QFETCH(bool, reported);
        TempProgramFolder folder;
        const QString config = folder.configFile();
        const QString iniFolder = QFileInfo(config).path();
        const auto readOnly = QFile::ReadOwner | QFile::ReadGroup | QFile::ReadOther;
        // The folder keeps its execute bits in the read-only case so that the file inside stays
        // reachable.
        const auto executable = QFile::ExeOwner | QFile::ExeGroup | QFile::ExeOther;
        // A value other than the one the start stores, so that it has to write.
        IniWriteStr(config, QStringLiteral("Account"), QStringLiteral("ChannelLength"), QStringLiteral("66"));
        if (setup == QLatin1String("no folder"))
            QVERIFY(QDir(iniFolder).removeRecursively());
        else if (setup == QLatin1String("read-only file"))
            QVERIFY(QFile::setPermissions(config, readOnly));
        else
            QVERIFY(QFile::setPermissions(iniFolder, readOnly | executable));
        QString title;
        {
            // The start runs as the OrdinaryUser, and that scope ends before the checks and the
            // permission restore below.
            OrdinaryUser user(folder.root());
            QVERIFY(user.isValid());
            onModal<TfrmLogin>([this](TfrmLogin *login) {
                login->edtLoginID->setText(QStringLiteral("admin"));
                login->edtPwd->setText(QStringLiteral("admin"));
                login->btnOk->click();
                // A refused sign-in would leave the dialog open; the test must not wait for it.
                if (login->isVisible()) {
                    qWarning() << m_prompts->texts();
                    login->btnCancel->click();
                }
            });
            closeMainWindowWhenShown(&title);
            QCOMPARE(RunNelvodesk(false), 0);
        }
        QCOMPARE(title, softname());
        // SmsLengths[1] is 70 in memory whatever happened to the file, so a failed write leaves
        // the settings usable.
        QCOMPARE(gParams.SmsLengths[1], 70);
        if (reported) {
            QVERIFY(!m_prompts->shown().isEmpty());
            // Every prompt shown must be a write error naming config.ini; any other prompt fails
            // with its text printed.
            for (const QString &text : m_prompts->texts())
                QVERIFY2(text.startsWith(QLatin1String("Unable to write to ")) &&
                             text.endsWith(QLatin1String("config.ini")),
                         qPrintable(text));
        } else {
            QVERIFY(m_prompts->shown().isEmpty());
            QCOMPARE(IniReadStr(config, QStringLiteral("Account"), QStringLiteral("ChannelLength")),
                     QStringLiteral("70"));
        }
        // Gives the owner full rights back so that TempProgramFolder can remove the folder. In the
        // no-folder case the path is already gone and the result is not checked.
        QFile::setPermissions(iniFolder, QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner);
    }

    void anUnusableDatabaseIsReportedAndSignInFails_data()
    {
        QTest::addColumn<QByteArray>("content"); // empty: no file at all
        QTest::newRow("missing") << QByteArray();
        // The explicit lengths keep the embedded NUL bytes; the plain const char* constructor
        // would stop at the first one.
        QTest::newRow("not a database") << QByteArray("Standard Jet DB\0\0\0 this is an old file", 38);
        QTest::newRow("damaged") << QByteArray("SQLite format 3\0garbage garbage garbage", 39);
    }
    void anUnusableDatabaseIsReportedAndSignInFails()
    {
        QFETCH(QByteArray, content);
        // Only the config and version file are made, so the database file exists only when content
        // is written.
        TempProgramFolder folder(TempProgramFolder::Config | TempProgramFolder::VersionFile);
        if (!content.isEmpty()) {
            QFile db(folder.databaseFile());
            QVERIFY(db.open(QIODevice::WriteOnly));
            db.write(content);
        }
        onModal<TfrmLogin>([this](TfrmLogin *login) {
            // The database error is shown before the login dialog opens. A sign-in attempt adds a
            // second error naming data.mdb and leaves the dialog open.
            QCOMPARE(m_prompts->shown().size(), 1); // the error of opening the database
            QVERIFY(m_prompts->last()->text.contains(QStringLiteral("data.mdb")));
            login->edtPwd->setText(QStringLiteral("admin"));
            login->btnOk->click();
            QVERIFY(login->isVisible());
            QCOMPARE(m_prompts->shown().size(), 2);
            QVERIFY(m_prompts->last()->text.contains(QStringLiteral("data.mdb")));
            login->btnCancel->click();
        });
        QCOMPARE(RunNelvodesk(false), 0);
    }

    // A server that cannot be reached: one message naming it, and the end, before any sign-in; never the
    // local data.mdb instead.
    void anUnreachableServerEndsTheStart()
    {
        TempProgramFolder folder;
        // Listening on an ephemeral port and closing it right away yields a local port with
        // nothing behind it, so the connection is refused.
        QTcpServer probe;
        QVERIFY(probe.listen(QHostAddress::LocalHost));
        const quint16 port = probe.serverPort();
        probe.close();
        IniWriteStr(folder.configFile(), QStringLiteral("Database"), QStringLiteral("Driver"),
                    QStringLiteral("QPSQL"));
        IniWriteStr(folder.configFile(), QStringLiteral("Database"), QStringLiteral("Host"),
                    QStringLiteral("127.0.0.1"));
        IniWriteInt(folder.configFile(), QStringLiteral("Database"), QStringLiteral("Port"), port);
        // Exit code 1 and exactly one prompt, which names both the host and the port.
        QCOMPARE(RunNelvodesk(false), 1);
        QCOMPARE(m_prompts->shown().size(), 1);
        QVERIFY2(m_prompts->last()->text.contains(QStringLiteral("127.0.0.1")) &&
                     m_prompts->last()->text.contains(QString::number(port)),
                 qPrintable(m_prompts->last()->text));
    }

    void signInCompares_data()
    {
        QTest::addColumn<QString>("user");
        QTest::addColumn<QString>("password");
        QTest::addColumn<bool>("signedIn");
        QTest::newRow("demo user") << "admin"
                                   << "admin" << true;
        // The user name matches in any case, while the password must match exactly.
        QTest::newRow("user name in other case") << "ADMIN"
                                                 << "admin" << true;
        QTest::newRow("password in other case") << "admin"
                                                << "Admin" << false;
        // A name with no stored row is accepted with an empty password, but an existing user's
        // empty password is refused.
        QTest::newRow("no row, empty password") << "nobody"
                                                << "" << true;
        QTest::newRow("no row, a password") << "nobody"
                                            << "x" << false;
        QTest::newRow("empty password for a user") << "admin"
                                                   << "" << false;
    }
    void signInCompares()
    {
        QFETCH(QString, user);
        QFETCH(QString, password);
        QFETCH(bool, signedIn);
        TempProgramFolder folder;
        TdmData data;
        // Resetting gParams and zeroing RecvEnabled means the checks below see only what this
        // sign-in set: clientuser takes the typed name in every row, and RecvEnabled becomes 1
        // only on success.
        gParams = TgParams{};
        gParams.RecvEnabled = 0;
        // The dialog gets its password lookup as a function, here StoredPassword on the test
        // database.
        TfrmLogin login([&data](const QString &name) { return StoredPassword(data, name); });
        login.show();
        login.edtLoginID->setText(user);
        login.edtPwd->setText(password);
        login.btnOk->click();
        QCOMPARE(login.SignedIn, signedIn);
        QCOMPARE(login.isVisible(), !signedIn);
        QCOMPARE(gParams.clientuser, user);
        QCOMPARE(gParams.RecvEnabled, signedIn ? 1 : 0);
        // A refused sign-in shows exactly one prompt and keeps the dialog open.
        QCOMPARE(m_prompts->shown().size(), signedIn ? 0 : 1);
    }

    void theSplashClosesOnAClickAndHasAPictureWithoutItsFile()
    {
        TempProgramFolder folder; // no screenpop.jpg in it
        TfrmScreenPop splash;
        QCOMPARE(splash.size(), QSize(567, 340));
        QCOMPARE(splash.Timer1->interval(), 3000);
        // Without the picture file, building the splash shows one prompt and still gives it a
        // non-null pixmap.
        QCOMPARE(m_prompts->shown().size(), 1);
        QVERIFY(!splash.imgPicture->pixmap().isNull());
        // The click is queued before exec, so it arrives inside exec's event loop and must end it
        // as Accepted.
        QTimer::singleShot(0, [&splash] { QTest::mouseClick(splash.imgPicture, Qt::LeftButton); });
        QCOMPARE(splash.exec(), int(QDialog::Accepted));
    }
};

// QTEST_MAIN creates the QApplication the widget tests need. The moc include is required because
// the Q_OBJECT class is defined in this .cpp file.
QTEST_MAIN(TestStartUp)
#include "tst_startup.moc"
