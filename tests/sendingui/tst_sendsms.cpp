/*
 * Drives the SMS compose window through its own widgets against a loopback gateway process, and
 * checks the prompts raised, the requests that reach the service, the rows written to the database
 * and the layout. Each test builds a ComposeFixture, which writes the settings file, starts the
 * service, resets the global parameters and builds the web interface and data module; only then
 * does open() create and show the window, so database rows, queued answers and a fixed clock can
 * be prepared before the window first sees them. init() installs ScriptedPrompts before every
 * test; tests queue answers before the click that raises the question, and read back every prompt
 * shown. cleanup() drops any fixed clock so it cannot leak into the next test.
 */
#include "Clock.h"
#include "DataModule.h"
#include "FakeServiceProcess.h"
#include "IniFile.h"
#include "LocalCodec.h"
#include "NumberStore.h"
#include "RealDialogs.h"
#include "RecipientListModel.h"
#include "ScriptedPrompts.h"
#include "SendJournal.h"
#include "SendListFiles.h"
#include "TempProgramFolder.h"
#include "TgParams.h"
#include "uit_ContentPreview.h"
#include "uit_SMSSending.h"
#include "uit_SendSMS.h"
#include "webService.h"

#include <QCheckBox>
#include <QClipboard>
#include <QComboBox>
#include <QDateEdit>
#include <QFile>
#include <QJsonArray>
#include <QLabel>
#include <QLineEdit>
#include <QMimeData>
#include <QPlainTextEdit>
#include <QProgressBar>
#include <QPushButton>
#include <QRadioButton>
#include <QScrollArea>
#include <QScrollBar>
#include <QSqlQuery>
#include <QTableView>
#include <QtTest>

namespace {
// QTest::keyClicks knows only ASCII; a Chinese character arrives as a key event carrying its text.
void typeText(QWidget *widget, const QString &text)
{
    // Each UTF-16 unit goes out as its own click with Qt::Key_unknown, so the widget can only take
    // the character from the event's text and not from a key code.
    for (const QChar c : text)
        QTest::sendKeyEvent(QTest::Click, widget, Qt::Key_unknown, QString(c), Qt::NoModifier);
}

// The ways text reaches a box besides single keys: what fcitx or ibus commit, paste, and drop.
enum class Arrival
{
    InputMethod,
    Paste,
    Drop
};

// Delivers the whole string in one event sequence, unlike typeText, so length and digit filters
// see text that did not come key by key.
void arrive(QWidget *box, Arrival way, const QString &text)
{
    switch (way) {
    // A commit-only input method event, with no preedit, is what an input method sends when
    // composition ends.
    case Arrival::InputMethod: {
        QInputMethodEvent commit;
        commit.setCommitString(text);
        QApplication::sendEvent(box, &commit);
        break;
    }
    case Arrival::Paste:
        // Replaces whatever the system clipboard held, then pastes with Ctrl+V into the focused
        // box.
        QGuiApplication::clipboard()->setText(text);
        QTest::keyClick(box, Qt::Key_V, Qt::ControlModifier);
        break;
    case Arrival::Drop: {
        QWidget *target = box;
        // QPlainTextEdit is a QAbstractScrollArea whose drops land on its viewport, so the events
        // go there; a QLineEdit takes them itself.
        if (auto *area = qobject_cast<QAbstractScrollArea *>(box))
            target = area->viewport();
        QMimeData data;
        data.setText(text);
        // Drag-enter comes before the drop at the same point, as in a real drag, so the widget has
        // its usual chance to accept the data first.
        const QPoint at = target->rect().center();
        QDragEnterEvent enter(at, Qt::CopyAction, &data, Qt::LeftButton, Qt::NoModifier);
        QApplication::sendEvent(target, &enter);
        QDropEvent drop(at, Qt::CopyAction, &data, Qt::LeftButton, Qt::NoModifier);
        QApplication::sendEvent(target, &drop);
        break;
    }
    }
}
} // namespace

// Lets Arrival serve as a QTest data column and be read back with QFETCH.
Q_DECLARE_METATYPE(Arrival)

// A program folder, the loopback service, the shared objects the main window would own, and the window.
struct ComposeFixture
{
    // Members are destroyed in reverse order, so the window goes first and the program folder,
    // declared first, outlives everything that may still write into it.
    TempProgramFolder folder;
    FakeServiceProcess service;
    std::unique_ptr<TwebInterFace> web;
    std::unique_ptr<TdmData> data;
    std::unique_ptr<TfrmSendSMS> window;

    // The default section selects single mode, no paging and no signature. Every fixture also gets
    // EashSendCount=2, which the tests read as two numbers per request: three recipients make two
    // requests. An empty section leaves only that line, which the "missing" row relies on.
    explicit ComposeFixture(const QByteArray &smsSection = "UseSMSSIGN=0\r\nLimitSingle=-1\r\nUsePage=0\r\n")
    {
        QFile config(folder.configFile());
        config.open(QIODevice::WriteOnly | QIODevice::Truncate);
        // Settings files are in the local code page.
        config.write(nelvo::encodeLocal(QString::fromUtf8("[SMS]\r\nEashSendCount=2\r\n" + smsSection)));
        config.close();
        // The gateway address is exported before the web interface below is constructed.
        service.start();
        service.exportGatewayAddress();
        // gParams is global, so it is rebuilt from scratch to keep values from a previous test out
        // of this one.
        gParams = TgParams{};
        gParams.LoginID = QStringLiteral("demo");
        gParams.AccountPwd = QStringLiteral("demo123");
        gParams.ChannelLength = 70;
        // The tests expect 70 characters for a single message, and 56 once a fixed-line number is
        // among the recipients, as the birthday test checks.
        gParams.SmsLengths = {70, 70, 70, 56};
        web = std::make_unique<TwebInterFace>(TwebInterFace::StatusPanel(),
                                              QStringLiteral(NELVO_GATEWAY_LIBRARY));
        data = std::make_unique<TdmData>();
    }
    // The window is owned by the fixture; resetting f.window destroys it, which the tests use to
    // read settings saved no later than destruction. The fixed size gives every test the same
    // starting layout.
    TfrmSendSMS &open()
    {
        window = std::make_unique<TfrmSendSMS>(*web, *data, nullptr);
        window->resize(1200, 700);
        window->show();
        return *window;
    }
};

class TestSendSMS : public QObject
{
    Q_OBJECT
    ScriptedPrompts *m_prompts = nullptr;

private Q_SLOTS:
    // Each test starts with an empty prompt script and an empty record of shown prompts.
    void init() { m_prompts = ScriptedPrompts::install(); }
    // An empty function restores the real clock after tests that pin the time.
    void cleanup() { nelvo::setClock({}); }

    void textImportAsksForTheFile_data()
    {
        QTest::addColumn<bool>("chosen");
        QTest::newRow("chosen") << true;
        QTest::newRow("cancelled") << false;
    }

    // The compose window asks which file to read; the import itself takes the file it is given.
    void textImportAsksForTheFile()
    {
        QFETCH(bool, chosen);
        ComposeFixture f;
        TfrmSendSMS &w = f.open();
        const QString path = f.folder.root() + QStringLiteral("/numbers.txt");
        QFile numbers(path);
        QVERIFY(numbers.open(QIODevice::WriteOnly));
        numbers.write("13800138000\r\n13900139000\r\n");
        numbers.close();
        // The answer is queued before the click, since the file question is asked during the
        // click.
        chosen ? m_prompts->queueText(path) : m_prompts->queueCancel();
        QTest::mouseClick(w.btnTextfileInput, Qt::LeftButton);
        QCOMPARE(m_prompts->shown().size(), 1);
        QCOMPARE(m_prompts->shown()[0].kind, QStringLiteral("openFile"));
        QCOMPARE(m_prompts->shown()[0].caption, QStringLiteral("请选择(文本每行一个手机号码)!"));
        // A cancelled choice leaves the count label empty rather than showing zero.
        QCOMPARE(w.lblMobileCount->text(), chosen ? QStringLiteral("2") : QString());
    }

    // The same through the real file dialog and the real notice about rejected numbers, declined so that no
    // editor starts.
    void textImportWithRealDialogs()
    {
        ComposeFixture f;
        TfrmSendSMS &w = f.open();
        const QString path = f.folder.root() + QStringLiteral("/numbers.txt");
        QFile numbers(path);
        QVERIFY(numbers.open(QIODevice::WriteOnly));
        numbers.write("13800138000\r\nnot a number\r\n");
        numbers.close();
        RealDialogs dialogs;
        dialogs.queueText(path);
        // Declining the notice about rejected numbers keeps any editor from starting.
        dialogs.queueNo();
        QTest::mouseClick(w.btnTextfileInput, Qt::LeftButton);
        QCOMPARE(dialogs.captions(), QStringList{QStringLiteral("请选择(文本每行一个手机号码)!")});
        QCOMPARE(dialogs.texts().size(), 1);
        QVERIFY(dialogs.texts().constFirst().startsWith(
            QStringLiteral("文件中手机号码已经成功导入，但部分错误号码无法导入")));
        // Of the two lines, only the valid number is counted.
        QCOMPARE(w.lblMobileCount->text(), QStringLiteral("1"));
    }

    void typingNumbersAndTextSendsThem()
    {
        ComposeFixture f;
        TfrmSendSMS &w = f.open();
        // Four entries go in and three are counted; after each Return the box is empty again,
        // whether the entry was taken or not.
        for (const char *typed : {"13800138000", "1390x0139000", "13300133000", "12345"}) {
            QTest::keyClicks(w.edtInput, QString::fromLatin1(typed));
            QTest::keyClick(w.edtInput, Qt::Key_Return);
            QCOMPARE(w.edtInput->text(), QString());
        }
        QCOMPARE(w.lblMobileCount->text(), QStringLiteral("3"));
        w.memContent->setFocus();
        typeText(w.memContent, QStringLiteral("您好，明天开会"));
        // One Yes answers the send confirmation; the success message is then recorded among the
        // texts as well.
        m_prompts->queueYes();
        w.btnSendSMS->click();

        QCOMPARE(m_prompts->texts(),
                 (QStringList{QStringLiteral("您确认要发送这一批短信吗？\r\n共 3 个号码（已去除重复 0 个）"),
                              QStringLiteral("发送成功！")}));
        const QList<QJsonObject> journal = f.service.journal();
        // Three numbers at two a request make two requests.
        QCOMPARE(journal.size(), 2); // batches of two
        QCOMPARE(journal.at(0).value(QStringLiteral("content")).toString(), QStringLiteral("您好，明天开会"));
        QCOMPARE(w.lblMobileCount->text(), QStringLiteral("0"));
        QCOMPARE(w.List().Count(), 0);
        // The whole send is recorded as one row carrying its three numbers.
        QSqlQuery rows =
            f.data->Query(QStringLiteral("select sendlist, listcount, smsfolder, sendstatus, smstype "
                                         "from smssendlist"));
        QVERIFY(rows.next());
        QVERIFY(rows.value(0).toString().endsWith(QStringLiteral("succ.txt")));
        QCOMPARE(rows.value(1).toInt(), 3);
        QCOMPARE(rows.value(2).toInt(), 2);
        QCOMPARE(rows.value(3).toInt(), 1);
        QCOMPARE(rows.value(4).toString(), QStringLiteral("发送"));
        QVERIFY(!rows.next());
        // The send button is usable again once the send has returned.
        QVERIFY(w.btnSendSMS->isEnabled());
    }

    // A scheduled time already over: the window asks whether the message goes now instead.
    void pastScheduleAsksToSendNow_data()
    {
        QTest::addColumn<bool>("yes");
        QTest::newRow("sent now") << true;
        QTest::newRow("not sent") << false;
    }
    void pastScheduleAsksToSendNow()
    {
        QFETCH(bool, yes);
        // Pinned at 08:31:30 on the scheduled day, a schedule of 08:30 is already over.
        nelvo::setClock([] { return QDateTime(QDate(2031, 5, 1), QTime(8, 31, 30)); });
        ComposeFixture f;
        TfrmSendSMS &w = f.open();
        QTest::keyClicks(w.edtInput, QStringLiteral("13800138000"));
        QTest::keyClick(w.edtInput, Qt::Key_Return);
        w.memContent->setFocus();
        typeText(w.memContent, QStringLiteral("会议改到三点"));
        w.chkScheTime->click();
        w.datScheDate->setDate(QDate(2031, 5, 1));
        w.cbbHour->setCurrentText(QStringLiteral("08"));
        w.cbbMin->setCurrentText(QStringLiteral("30"));
        // Yes needs two answers, one to send now and one for the usual confirmation; No stops at
        // the first question.
        if (yes) {
            m_prompts->queueYes();
            m_prompts->queueYes();
        } else {
            m_prompts->queueNo();
        }
        w.btnSendSMS->click();

        QCOMPARE(m_prompts->texts().value(0), QStringLiteral("定时发送时间已经过去。是否立即发送？"));
        const QList<QJsonObject> journal = f.service.journal();
        QCOMPARE(journal.size(), yes ? 1 : 0);
        if (yes)
            QCOMPARE(journal.first().value(QStringLiteral("schtime")).toString(), QString());
        // Not sent, the number stays in the list.
        QCOMPARE(w.List().Count(), yes ? 0 : 1);
    }

    // A send left interrupted meanwhile is taken up before the new one goes.
    void anInterruptedSendIsTakenUpFirst()
    {
        ComposeFixture f;
        {
            NumberStore recipients;
            recipients.append(QStringLiteral("13700000001"));
            recipients.append(QStringLiteral("13700000002"));
            const QString beforesend = WriteSendListFile(recipients, QStringLiteral("beforesend"));
            auto journal = SendJournal::Create({QStringLiteral("demo"),
                                                QString(),
                                                {QStringLiteral("上次的短信")},
                                                2,
                                                beforesend,
                                                2,
                                                SendListDigest(beforesend)});
            journal->BeginPart(0, QStringLiteral("20260101000000000"));
            journal->Going(journal->Planned(0, QStringLiteral("13700000001,13700000002")));
        }
        TfrmSendSMS &w = f.open();
        QTest::keyClicks(w.edtInput, QStringLiteral("13800138000"));
        QTest::keyClick(w.edtInput, Qt::Key_Return);
        // typeText sends its events straight to the widget, so no focus is needed here.
        typeText(w.memContent, QStringLiteral("您好"));
        m_prompts->queueYes();
        w.btnSendSMS->click();

        // The report on the earlier send comes first and needs no answer; the single Yes goes to
        // the confirmation of the new send.
        QCOMPARE(
            m_prompts->texts(),
            (QStringList{QStringLiteral(
                             "上次发送在完成前中断：已提交 0 个号码，2 个号码结果未知，还有 0 个号码未发送。"
                             "结果未知的号码已记入发送失败的短信，不会自动重发。"),
                         QStringLiteral("您确认要发送这一批短信吗？\r\n共 1 个号码（已去除重复 0 个）"),
                         QStringLiteral("发送成功！")}));
        QSqlQuery rows = f.data->Query(QStringLiteral(
            "select sendtext, listcount, smsfolder, sendstatus from smssendlist order by 编号"));
        QList<QStringList> written;
        while (rows.next())
            written.append({rows.value(0).toString(), rows.value(1).toString(), rows.value(2).toString(),
                            rows.value(3).toString()});
        // The earlier send is filed with its own text and two numbers before the new one's row.
        QCOMPARE(written, (QList<QStringList>{{QStringLiteral("上次的短信"), "2", "3", "2"},
                                              {QStringLiteral("您好"), "1", "2", "1"}}));
    }

    // 停止发送 in the progress window: the request under way finishes, the rest is filed as not sent, the
    // send's journal closes, and the final message gives the counts.
    void stoppingTheSend()
    {
        ComposeFixture f;
        TfrmSendSMS &w = f.open();
        // Numbers are added through the list directly, bypassing the number box.
        for (int i = 0; i < 10; ++i)
            QVERIFY(w.List().AddMobile(QStringLiteral("1380013800%1").arg(i)));
        typeText(w.memContent, QStringLiteral("您好"));
        m_prompts->queueYes();
        QTimer stopper;
        // This handler can only run while click() below is still on the stack, because the send
        // keeps the event loop turning. It presses stop once the progress bar reaches 4, which is
        // two requests of two numbers.
        QObject::connect(&stopper, &QTimer::timeout, [&] {
            if (w.frmSMSSending && w.frmSMSSending->btnStop->isVisible() &&
                w.frmSMSSending->btnStop->isEnabled() && w.frmSMSSending->proSending->value() == 4)
                w.frmSMSSending->btnStop->click();
        });
        // Started before the click, since the click does not return until the send has ended.
        stopper.start(0);

        w.btnSendSMS->click();
        stopper.stop();
        QCOMPARE(f.service.journal().size(), 2); // batches of two
        QCOMPARE(m_prompts->texts().last(),
                 QStringLiteral("发送已停止。\r\n成功 4 个号码，失败 0 个，结果未知 0 个，未发送 6 个。\r\n"
                                "到短信管理中检查发送失败的短信！"));
        QSqlQuery rows = f.data->Query(
            QStringLiteral("select listcount, smsfolder, sendstatus from smssendlist order by 编号"));
        QList<QStringList> written;
        while (rows.next())
            written.append({rows.value(0).toString(), rows.value(1).toString(), rows.value(2).toString()});
        // The four sent numbers and the six unsent ones are filed as separate rows.
        QCOMPARE(written, (QList<QStringList>{{"4", "2", "1"}, {"6", "3", "0"}}));
        // A closed send leaves no journal file behind.
        QVERIFY(QDir(SendJournal::Folder()).entryList({QStringLiteral("*.journal")}, QDir::Files).isEmpty());
        // The progress window is gone once the send returns.
        QVERIFY(!w.frmSMSSending);
        QCOMPARE(w.List().Count(), 0);
        QVERIFY(w.btnSendSMS->isEnabled());
    }

    void singleModeLimitsTyping()
    {
        // A two-character signature in use leaves 70 - 2 = 68 characters for the content in single
        // mode.
        ComposeFixture f(QByteArrayLiteral("SMSSIGN=签名\r\nUseSMSSIGN=-1\r\nLimitSingle=-1\r\n"));
        TfrmSendSMS &w = f.open();
        QVERIFY(w.chkSign->isChecked());
        QCOMPARE(w.lblSign->text(), QStringLiteral("签名"));
        QVERIFY(!w.chkUePage->isEnabled());
        QVERIFY(!w.btnPreviewContent->isEnabled());
        w.memContent->setFocus();
        // Seventy keys go in; only 68 are kept.
        QTest::keyClicks(w.memContent, QString(70, QLatin1Char('a')));
        QCOMPARE(w.memContent->toPlainText().size(), 68);
        QCOMPARE(w.lblLength->text(),
                 QStringLiteral("当前短信长度：68个字；您还可以输入：0个字。包括签名在内，总长度为:70个字"));
        QTest::keyClick(w.memContent, Qt::Key_Backspace);
        // Backspace still works at the limit: 68 becomes 67.
        QCOMPARE(w.memContent->toPlainText().size(), 67);
        // Without the signature there is room again.
        w.chkSign->click();
        QCOMPARE(IniReadStr(f.folder.configFile(), QStringLiteral("SMS"), QStringLiteral("UseSMSSIGN")),
                 QStringLiteral("0"));
        QTest::keyClicks(w.memContent, QStringLiteral("bcd"));
        QCOMPARE(w.memContent->toPlainText().size(), 70);
    }

    void switchingModes()
    {
        ComposeFixture f;
        TfrmSendSMS &w = f.open();
        // Multi mode enables paging, which single mode disables.
        w.rbtnMuilt->click();
        QVERIFY(w.chkUePage->isEnabled());
        w.chkUePage->click();
        w.memContent->setPlainText(QString(150, QLatin1Char('x')));
        // The label reports the split for the 150-character text.
        QCOMPARE(w.lblLength->text(), QStringLiteral("当前短信长度：150个字，将分拆为3条发送！"));
        // Back to one message is refused while the text does not fit.
        w.rbtnSingle->click();
        // The refusal is the last prompt shown; no answer is queued for it.
        QCOMPARE(m_prompts->last()->text,
                 QStringLiteral("当前输入的短信内容长度已经超出一条短信，请您修改短信内容后再选择！"));
        QCOMPARE(m_prompts->last()->caption, QStringLiteral("警示"));
        QVERIFY(w.rbtnMuilt->isChecked());
        // Short text lets single mode be chosen again, and paging is disabled once more.
        w.memContent->setPlainText(QStringLiteral("short"));
        w.rbtnSingle->click();
        QVERIFY(w.rbtnSingle->isChecked());
        QVERIFY(!w.chkUePage->isEnabled());
        w.rbtnMuilt->click();
        // Destroying the window is what precedes the settings check, so they must have been saved
        // by then.
        f.window.reset();
        QCOMPARE(IniReadStr(f.folder.configFile(), QStringLiteral("SMS"), QStringLiteral("LimitSingle")),
                 QStringLiteral("0"));
        // UsePage keeps -1 from the earlier check even though paging was disabled while in single
        // mode.
        QCOMPARE(IniReadStr(f.folder.configFile(), QStringLiteral("SMS"), QStringLiteral("UsePage")),
                 QStringLiteral("-1"));
    }

    // In the settings -1 means on and 0 off. A missing or empty LimitSingle falls back to single
    // mode, the text False reads as multi, and an empty or unrecognised UsePage reads as off.
    void modesAreRestoredFromTheSettings_data()
    {
        QTest::addColumn<QByteArray>("settings");
        QTest::addColumn<bool>("multi");
        QTest::addColumn<bool>("pages");
        QTest::newRow("single") << QByteArray("LimitSingle=-1\r\nUsePage=-1\r\n") << false << false;
        QTest::newRow("multi with pages") << QByteArray("LimitSingle=0\r\nUsePage=-1\r\n") << true << true;
        QTest::newRow("multi without pages") << QByteArray("LimitSingle=0\r\nUsePage=0\r\n") << true << false;
        QTest::newRow("missing") << QByteArray() << false << false;
        QTest::newRow("unreadable") << QByteArray("LimitSingle=\r\nUsePage=yes\r\n") << false << false;
        QTest::newRow("multi, unreadable pages")
            << QByteArray("LimitSingle=False\r\nUsePage=\r\n") << true << false;
    }
    void modesAreRestoredFromTheSettings()
    {
        QFETCH(QByteArray, settings);
        QFETCH(bool, multi);
        QFETCH(bool, pages);
        ComposeFixture f(settings);
        TfrmSendSMS &w = f.open();
        QCOMPARE(w.rbtnMuilt->isChecked(), multi);
        QCOMPARE(w.rbtnSingle->isChecked(), !multi);
        QCOMPARE(w.chkUePage->isChecked(), pages);
        // Paging can be changed only in multi mode.
        QCOMPARE(w.chkUePage->isEnabled(), multi);
        // Only multi mode mentions splitting in the length display.
        QCOMPARE(w.lblLength->text().contains(QStringLiteral("分拆")), multi);
    }

    // Asked after the window is up, never from inside its showing, and once a day: not again at the next
    // showing, nor by the next run of the same day; the next day's birthdays are asked about again.
    void birthdaysAreOfferedOnceADay()
    {
        ComposeFixture f;
        // The clock reads now by reference, so moving now later moves the window's idea of today.
        QDateTime now(QDate(2026, 7, 31), QTime(9, 0));
        nelvo::setClock([&now] { return now; });
        for (const auto &[mobile, day] :
             {std::pair{"13800138000", 31}, {"01012345678", 31}, {"13900139000", 1}})
            f.data->Query(
                QStringLiteral("insert into customer (name, mobile, birthday) values ('x', :m, :b)"),
                {{QStringLiteral(":m"), QString::fromLatin1(mobile)},
                 {QStringLiteral(":b"), DbDateTime(QDateTime(QDate(1990, day == 1 ? 8 : 7, day), QTime()))}});
        // The Yes is queued before the window opens, since the question comes soon after showing.
        m_prompts->queueYes();
        TfrmSendSMS &w = f.open();
        // Nothing is asked during show() itself; QTRY_COMPARE then waits for the question and the
        // notice that follows it.
        QVERIFY(m_prompts->shown().isEmpty());
        QTRY_COMPARE(m_prompts->shown().size(), 2);
        QCOMPARE(m_prompts->shown().at(0).text,
                 QStringLiteral("今天您的联系人中有2个人过生日，您是否要给他们发送生日祝福？"));
        QCOMPARE(w.lblMobileCount->text(), QStringLiteral("2"));
        // 56 is the last entry of SmsLengths in the fixture.
        QCOMPARE(w.Composer().ContentLimit(), 56); // a fixed-line number lowers the limit
        QVERIFY(m_prompts->last()->text.startsWith(QStringLiteral("系统已经将今天过生日的联系人手机号")));

        m_prompts->clear();
        w.hide();
        w.show();
        f.window.reset();
        // Both a second showing and a new window on the same day must stay silent.
        f.open();
        // What the showings queued has run.
        QCoreApplication::processEvents();
        QVERIFY(m_prompts->shown().isEmpty());

        // One day later only the 1 August customer is due; no answer is queued for this question.
        now = now.addDays(1);
        f.window->hide();
        f.window->show();
        QTRY_COMPARE(m_prompts->shown().size(), 1);
        QCOMPARE(m_prompts->shown().at(0).text,
                 QStringLiteral("今天您的联系人中有1个人过生日，您是否要给他们发送生日祝福？"));
        QCOMPARE(f.window->List().Count(), 0); // No adds nothing
    }

    void signatureButtonStoresTheSignature()
    {
        ComposeFixture f;
        TfrmSendSMS &w = f.open();
        // The queued text answers the signature input dialog.
        m_prompts->queueText(QStringLiteral("【诺沃】"));
        w.btnInputSign->click();
        QCOMPARE(m_prompts->last()->caption, QStringLiteral("修改短信签名"));
        QCOMPARE(m_prompts->last()->text, QStringLiteral("请输入新签名"));
        QCOMPARE(w.lblSign->text(), QStringLiteral("【诺沃】"));
        QCOMPARE(IniReadStr(f.folder.configFile(), QStringLiteral("SMS"), QStringLiteral("SMSSIGN")),
                 QStringLiteral("【诺沃】"));
        // The signature is not in use: the length display does not count it.
        QVERIFY(w.lblLength->text().contains(QStringLiteral("您还可以输入：70个字")));
    }

    void thePreviewShowsEightPartsAndAHint()
    {
        // Multi mode without paging; at 70 characters a part, as the eighth part shows, 1000
        // characters fill 14 parts and leave 20 for a 15th.
        ComposeFixture f(QByteArrayLiteral("LimitSingle=0\r\nUsePage=0\r\n"));
        TfrmSendSMS &w = f.open();
        w.memContent->setPlainText(QString(1000, QLatin1Char('x')));
        // What the preview showed, read while it is open and checked after it closed.
        struct Seen
        {
            bool visible = false, cancelVisible = false;
            QString ok, cancel, summary, eighth, hint;
        } seen;
        // click() blocks until the preview closes, so the reading is scheduled with a zero timer
        // that runs inside the preview's own event loop; it records what is shown, then presses OK
        // or Cancel.
        auto readAndClose = [&w, &seen](bool cancel) {
            QTimer::singleShot(0, &w, [&w, &seen, cancel] {
                TfrmContentPreview *preview = w.frmContentPreview;
                seen = {preview->isVisible(),    preview->btnCancel->isVisible(),
                        preview->btnOk->text(),  preview->btnCancel->text(),
                        preview->Label1->text(), preview->Memo[7]->toPlainText(),
                        preview->lblHint->text()};
                (cancel ? preview->btnCancel : preview->btnOk)->click();
            });
        };
        readAndClose(false);
        w.btnPreviewContent->click();
        QVERIFY(seen.visible);
        QCOMPARE(seen.ok, QStringLiteral("确定"));
        // Opened from the preview button, only OK is visible.
        QVERIFY(!seen.cancelVisible);
        QCOMPARE(seen.summary, QStringLiteral("短信内容被拆分为：15条，是否继续发送。"));
        QCOMPARE(seen.eighth, QString(70, QLatin1Char('x')));
        QCOMPARE(seen.hint, QStringLiteral("第九条以后的内容不再展示，请谅解！"));

        // When sending, the same window asks whether to go on; cancelling sends nothing.
        w.AddMobile(QStringLiteral("13800138000"));
        m_prompts->queueYes();
        // Cancel in the preview during a send must leave nothing sent and the number in the list.
        readAndClose(true);
        w.btnSendSMS->click();
        QCOMPARE(seen.ok, QStringLiteral("继续发送"));
        QCOMPARE(seen.cancel, QStringLiteral("取消发送"));
        QVERIFY(seen.cancelVisible);
        QVERIFY(f.service.journal().isEmpty());
        QCOMPARE(w.List().Count(), 1);
    }

    // 预览内容 shows the first five numbers with their own texts; the send puts equal texts together,
    // two numbers a request here, and the question gives the requests and their time.
    void personalisedPreviewAndSend()
    {
        ComposeFixture f;
        // Only 13800000001 has a customer record, so it alone gets a real name; the others get the
        // substitute word.
        f.data->Query(
            QStringLiteral("insert into customer (name, mobile, sex, fposition, company, customergroupID) "
                           "values ('张伟', '13800000001', '男', '', '', '(1)')"));
        TfrmSendSMS &w = f.open();
        // Six numbers, 13800000000 to 13800000005.
        for (int i = 0; i < 6; ++i)
            w.AddMobile(QString::number(13800000000LL + i));
        w.memContent->setPlainText(QStringLiteral("{姓名}，明天开会"));
        QVERIFY(w.btnPreviewContent->isEnabled());
        QStringList seen;
        // As in the preview test, the zero timer reads the preview from inside its event loop;
        // Memo[5] is expected empty because only five are shown.
        QTimer::singleShot(0, &w, [&w, &seen] {
            TfrmContentPreview *preview = w.frmContentPreview;
            seen = QStringList{preview->Label1->text(), preview->Memo[0]->toPlainText(),
                               preview->Memo[1]->toPlainText(), preview->Memo[4]->toPlainText(),
                               preview->Memo[5]->toPlainText()};
            preview->btnOk->click();
        });
        w.btnPreviewContent->click();
        QCOMPARE(seen, (QStringList{QStringLiteral("每个号码收到自己的短信，显示前 5 条（共 6 条）"),
                                    QStringLiteral("13800000000：客户，明天开会"),
                                    QStringLiteral("13800000001：张伟，明天开会"),
                                    QStringLiteral("13800000004：客户，明天开会"), QString()}));
        QVERIFY(f.service.journal().isEmpty());

        // One Yes answers the confirmation; the texts list also records the success message.
        m_prompts->queueYes();
        w.btnSendSMS->click();
        QCOMPARE(m_prompts->texts(),
                 (QStringList{QStringLiteral("您确认要发送这一批短信吗？\r\n共 6 个号码（已去除重复 0 个）"
                                             "\r\n其中 5 个号码不在通讯录中或缺少资料，使用了替代词"
                                             "\r\n共 2 种内容，需发送请求 4 次，约 1 分钟"),
                              QStringLiteral("发送成功！")}));
        QStringList requests;
        for (const QJsonObject &entry : f.service.journal())
            requests.append(entry.value(QStringLiteral("content")).toString() + QLatin1Char('|') +
                            QString::number(entry.value(QStringLiteral("numbers")).toArray().size()));
        // Equal texts go together at two numbers a request: the five substituted numbers make 2 +
        // 2 + 1 and the named one makes 1, four requests in all.
        QCOMPARE(requests,
                 (QStringList{QStringLiteral("客户，明天开会|2"), QStringLiteral("客户，明天开会|2"),
                              QStringLiteral("客户，明天开会|1"), QStringLiteral("张伟，明天开会|1")}));
        QSqlQuery rows = f.data->Query(
            QStringLiteral("select sendtext, listcount from smssendlist where smsfolder = 2 order by 编号"));
        QStringList recorded;
        while (rows.next())
            recorded.append(rows.value(0).toString() + QLatin1Char('|') + rows.value(1).toString());
        // Recorded rows are grouped by content, 5 and 1.
        QCOMPARE(recorded,
                 (QStringList{QStringLiteral("客户，明天开会|5"), QStringLiteral("张伟，明天开会|1")}));
        QCOMPARE(w.List().Count(), 0);
        QVERIFY(w.btnSendSMS->isEnabled());
    }

    // A full box of 70 takes nothing. With 66 typed, 4 places remain, so the eight-character text
    // keeps its first four, whether committed, pasted or dropped.
    void singleModeCutsWhatArrivesOtherwiseThanByKeys_data()
    {
        QTest::addColumn<Arrival>("way");
        QTest::addColumn<int>("typed");
        QTest::addColumn<QString>("incoming");
        QTest::addColumn<QString>("kept");
        QTest::newRow("commit into a full box") << Arrival::InputMethod << 70 << "中文输入"
                                                << "";
        QTest::newRow("commit cut") << Arrival::InputMethod << 66 << "今天下午三点开会"
                                    << "今天下午";
        QTest::newRow("paste cut") << Arrival::Paste << 66 << "今天下午三点开会"
                                   << "今天下午";
        QTest::newRow("drop cut") << Arrival::Drop << 66 << "今天下午三点开会"
                                  << "今天下午";
    }
    void singleModeCutsWhatArrivesOtherwiseThanByKeys()
    {
        QFETCH(Arrival, way);
        QFETCH(int, typed);
        QFETCH(QString, incoming);
        QFETCH(QString, kept);
        ComposeFixture f;
        TfrmSendSMS &w = f.open();
        w.memContent->setFocus();
        // The a's are typed key by key so only the arrival under test meets the limit.
        QTest::keyClicks(w.memContent, QString(typed, QLatin1Char('a')));
        arrive(w.memContent, way, incoming);
        const QString text = w.memContent->toPlainText();
        QCOMPARE(text.size(), typed + kept.size());
        QCOMPARE(QString(text).remove(QLatin1Char('a')), kept);
        // The length display agrees with what was kept: 70 minus the box's length.
        QVERIFY(w.lblLength->text().contains(QStringLiteral("您还可以输入：%1个字").arg(70 - text.size())));
        // Multi mode has no limit to keep.
        w.rbtnMuilt->click();
        arrive(w.memContent, way, incoming);
        // In multi mode the same arrival is taken whole.
        QCOMPARE(w.memContent->toPlainText().size(), text.size() + incoming.size());
    }

    // Chinese numerals are dropped entirely, full-width digits become ASCII digits, and separators
    // and letters are removed.
    void theNumberBoxKeepsDigitsOnly_data()
    {
        QTest::addColumn<Arrival>("way");
        QTest::addColumn<QString>("incoming");
        QTest::addColumn<QString>("kept");
        QTest::newRow("commit of letters") << Arrival::InputMethod << "一三八"
                                           << "";
        QTest::newRow("full-width digits committed") << Arrival::InputMethod << "１３８００１３８０００"
                                                     << "13800138000";
        QTest::newRow("paste with separators") << Arrival::Paste << "138-0013 8000"
                                               << "13800138000";
        QTest::newRow("drop with letters") << Arrival::Drop << "tel:13800138000"
                                           << "13800138000";
    }
    void theNumberBoxKeepsDigitsOnly()
    {
        QFETCH(Arrival, way);
        QFETCH(QString, incoming);
        QFETCH(QString, kept);
        ComposeFixture f;
        TfrmSendSMS &w = f.open();
        w.edtInput->setFocus();
        // The expected text has no x, so the typed letter must be refused as well.
        QTest::keyClicks(w.edtInput, QStringLiteral("x"));
        arrive(w.edtInput, way, incoming);
        QCOMPARE(w.edtInput->text(), kept);
    }

    // The panel keeps its design width while the list gives up width; narrower, nothing is cut off.
    void theRightPanelKeepsItsWidthThenScrolls()
    {
        ComposeFixture f;
        TfrmSendSMS &w = f.open();
        w.resize(1600, 700);
        // At 1600 pixels the panel keeps its design width and the list takes its largest width.
        QCOMPARE(w.pnlSMS->width(), TfrmSendSMS::DesignWidth);
        // Centred in what is left of the window.
        const QRect panel(w.pnlSMS->mapTo(w.scrSMS->viewport(), QPoint(0, 0)), w.pnlSMS->size());
        // The left gap is compared with the right one; right() is left + width - 1, hence the
        // extra - 1.
        QVERIFY(qAbs(panel.left() - (w.scrSMS->viewport()->width() - panel.right() - 1)) <= 1);
        QCOMPARE(w.lstMobileList->parentWidget()->width(), TfrmSendSMS::MaxListWidth);

        w.resize(1100, 700);
        QCOMPARE(w.pnlSMS->width(), TfrmSendSMS::DesignWidth);
        // At 1100 the list yields width first while the panel keeps its width.
        QVERIFY(w.lstMobileList->parentWidget()->width() < TfrmSendSMS::MaxListWidth);

        w.resize(800, 700);
        QCOMPARE(w.lstMobileList->parentWidget()->width(), TfrmSendSMS::MinListWidth);
        // At 800 the list is down to its least width, so the panel now gives way.
        QVERIFY(w.pnlSMS->width() < TfrmSendSMS::DesignWidth);

        // Below the panel's least width the area scrolls; the send button stays whole.
        w.resize(500, 700);
        QVERIFY(w.scrSMS->horizontalScrollBar()->maximum() > 0);
        QVERIFY(w.btnSendSMS->width() >= w.btnSendSMS->minimumSizeHint().width());
        QVERIFY(w.pnlSMS->rect().contains(w.btnSendSMS->geometry()));
    }
};

QTEST_MAIN(TestSendSMS)
#include "tst_sendsms.moc"
