/*
 * Drives the production prompts through real Qt dialogs. Before each call the test queues answers
 * on a RealDialogs object: yes, no, a text or a cancel. It then makes one nelvo::prompts() call
 * and compares the result with what RealDialogs recorded: captions, texts, icons and file filters.
 * inputLineLimit instead installs a QtPrompts itself, types into the live QInputDialog from a
 * zero-delay timer, and puts the previous prompts back afterwards. One temporary directory is
 * shared by all tests and holds the files the file dialogs are pointed at.
 */
#include "Prompts.h"
#include "QtPrompts.h"
#include "RealDialogs.h"

#include <QClipboard>
#include <QFile>
#include <QInputDialog>
#include <QLineEdit>
#include <QMessageBox>
#include <QTemporaryDir>
#include <QtTest>

// The production prompts: each kind of question opens its real Qt dialog, and what a person answers there
// comes back to the caller.
class TestQtPrompts : public QObject
{
    Q_OBJECT

    QTemporaryDir m_dir;

    // Writes a one-line text file into the shared directory and returns its path; a failed open is
    // not reported, the path comes back either way, and each call rewrites the same file.
    QString existingFile()
    {
        const QString path = m_dir.filePath(QStringLiteral("号码.txt"));
        QFile file(path);
        if (file.open(QIODevice::WriteOnly))
            file.write("13800138000\r\n");
        return path;
    }

private Q_SLOTS:
    // The icon column is the QMessageBox icon each kind must show: message with Icon::Error gives
    // Critical, question gives Question, okCancel with Icon::Warning gives Warning.
    void messageBoxes_data()
    {
        QTest::addColumn<QString>("kind");
        QTest::addColumn<QString>("answer");
        QTest::addColumn<bool>("expected");
        QTest::addColumn<int>("icon");
        QTest::newRow("message") << "message"
                                 << "" << true << int(QMessageBox::Critical);
        QTest::newRow("question yes") << "question"
                                      << "yes" << true << int(QMessageBox::Question);
        QTest::newRow("question no") << "question"
                                     << "no" << false << int(QMessageBox::Question);
        QTest::newRow("ok") << "okCancel"
                            << "yes" << true << int(QMessageBox::Warning);
        QTest::newRow("cancel") << "okCancel"
                                << "no" << false << int(QMessageBox::Warning);
    }

    void messageBoxes()
    {
        QFETCH(QString, kind);
        QFETCH(QString, answer);
        QFETCH(bool, expected);
        QFETCH(int, icon);
        RealDialogs dialogs;
        // Only yes and no queue a reply; the message row leaves the queue empty, since message()
        // returns no choice.
        if (answer == QLatin1String("yes"))
            dialogs.queueYes();
        else if (answer == QLatin1String("no"))
            dialogs.queueNo();
        const QString text = QStringLiteral("号码文件已经存在，您要覆盖这个文件吗？");
        // Starts true so the message row, whose call returns nothing, matches its expected true.
        bool result = true;
        if (kind == QLatin1String("message"))
            nelvo::prompts().message(QStringLiteral("提示"), text, nelvo::Prompts::Icon::Error);
        else if (kind == QLatin1String("question"))
            result = nelvo::prompts().question(QStringLiteral("提示"), text);
        else
            result = nelvo::prompts().okCancel(QStringLiteral("提示"), text, nelvo::Prompts::Icon::Warning);
        QCOMPARE(result, expected);
        // Each kind must open exactly one box, showing the text unchanged.
        QCOMPARE(dialogs.texts(), QStringList{text});
        QCOMPARE(dialogs.icons(), QList<int>{icon});
    }

    void inputLine_data()
    {
        QTest::addColumn<QString>("typed");
        QTest::addColumn<bool>("ok");
        QTest::newRow("typed") << QStringLiteral("朋友") << true;
        // A null string marks the cancelled row; nothing typed is queued for it.
        QTest::newRow("cancelled") << QString() << false;
    }

    void inputLine()
    {
        QFETCH(QString, typed);
        QFETCH(bool, ok);
        RealDialogs dialogs;
        ok ? dialogs.queueText(typed) : dialogs.queueCancel();
        // Seeded with the opposite of the expected value, so the comparison fails unless inputLine
        // writes the flag.
        bool accepted = !ok;
        const QString result = nelvo::prompts().inputLine(
            QStringLiteral("添加组"), QStringLiteral("请输入组名称"), QStringLiteral("旧名"), &accepted);
        QCOMPARE(accepted, ok);
        // Only an accepted dialog's text is compared; after a cancel only the flag is checked.
        if (ok)
            QCOMPARE(result, typed);
        QCOMPARE(dialogs.captions(), QStringList{QStringLiteral("添加组")});
    }

    void inputLineLimit_data()
    {
        QTest::addColumn<QString>("way");
        QTest::newRow("keys") << QStringLiteral("keys");
        QTest::newRow("input method") << QStringLiteral("input method");
        QTest::newRow("paste") << QStringLiteral("paste");
    }

    // A name box with a limit takes no more, whichever way the text arrives.
    void inputLineLimit()
    {
        QFETCH(QString, way);
        // installPrompts hands back the implementation in place, so it can be put back once the
        // dialog has been typed into directly.
        std::unique_ptr<nelvo::Prompts> previous = nelvo::installPrompts(std::make_unique<QtPrompts>());
        // Sixty copies of one character, ten more than the limit of 50 passed to inputLine below.
        const QString sixty(60, QChar(0x540D));
        // Runs from the event loop while inputLine's modal dialog executes; until that dialog is
        // the active modal widget it reschedules itself with another zero-delay timer.
        std::function<void()> type = [&] {
            auto *dialog = qobject_cast<QInputDialog *>(QApplication::activeModalWidget());
            if (!dialog) {
                QTimer::singleShot(0, type);
                return;
            }
            auto *edit = dialog->findChild<QLineEdit *>();
            QVERIFY(edit);
            // keys sends sixty single-character key clicks, input method delivers all sixty in one
            // commit event, and paste puts them on the clipboard and presses Ctrl+V.
            if (way == QLatin1String("keys")) {
                for (const QChar c : sixty)
                    QTest::sendKeyEvent(QTest::Click, edit, Qt::Key_unknown, QString(c), Qt::NoModifier);
            } else if (way == QLatin1String("input method")) {
                QInputMethodEvent commit;
                commit.setCommitString(sixty);
                QApplication::sendEvent(edit, &commit);
            } else {
                QGuiApplication::clipboard()->setText(sixty);
                QTest::keyClick(edit, Qt::Key_V, Qt::ControlModifier);
            }
            // Accepting ends the dialog's modal loop, so inputLine returns.
            dialog->accept();
        };
        QTimer::singleShot(0, type);
        bool ok = false;
        const QString result = nelvo::prompts().inputLine(QStringLiteral("添加组"),
                                                          QStringLiteral("请输入组名称"), QString(), &ok, 50);
        // Put back before the checks, so a failing QVERIFY, which returns early, cannot leave
        // QtPrompts installed.
        nelvo::installPrompts(std::move(previous));
        QVERIFY(ok);
        // The limit truncates instead of refusing: 60 characters arriving give the first 50.
        QCOMPARE(result, sixty.left(50));
    }

    void openFile_data()
    {
        QTest::addColumn<bool>("chosen");
        QTest::newRow("chosen") << true;
        QTest::newRow("cancelled") << false;
    }

    void openFile()
    {
        QFETCH(bool, chosen);
        const QString path = existingFile();
        RealDialogs dialogs;
        // A queued text answers the file dialog with that path.
        chosen ? dialogs.queueText(path) : dialogs.queueCancel();
        const QString result = nelvo::prompts().openFileName(QStringLiteral("请选择(文本每行一个手机号码)!"),
                                                             {QStringLiteral("文本文件 (*.txt)")});
        // A cancelled file dialog gives a null string.
        QCOMPARE(result, chosen ? path : QString());
        QCOMPARE(dialogs.captions(), QStringList{QStringLiteral("请选择(文本每行一个手机号码)!")});
        QCOMPARE(dialogs.fileFilters(), QStringList{QStringLiteral("文本文件 (*.txt)")});
    }

    // A name typed without an extension gets the one of the selected (first) filter.
    void saveFile_data()
    {
        QTest::addColumn<QString>("typed");
        QTest::addColumn<QString>("expected");
        // Filters are xls then csv: a bare name gets .xls, while a name already ending in .csv
        // keeps it although csv is the second filter.
        QTest::newRow("extension added") << QStringLiteral("通讯录") << QStringLiteral("通讯录.xls");
        QTest::newRow("extension kept") << QStringLiteral("通讯录.csv") << QStringLiteral("通讯录.csv");
        QTest::newRow("cancelled") << QString() << QString();
    }

    void saveFile()
    {
        QFETCH(QString, typed);
        QFETCH(QString, expected);
        RealDialogs dialogs;
        // Typed names are made absolute in the shared directory so the expected path is built the
        // same way.
        typed.isNull() ? dialogs.queueCancel() : dialogs.queueText(m_dir.filePath(typed));
        const QStringList filters = {QStringLiteral("Excel files (*.xls)"),
                                     QStringLiteral("CSV files (*.csv)")};
        const QString result =
            nelvo::prompts().saveFileName(QStringLiteral("导出通讯录"), filters, QString());
        QCOMPARE(result, expected.isNull() ? QString() : m_dir.filePath(expected));
        QCOMPARE(dialogs.captions(), QStringList{QStringLiteral("导出通讯录")});
        // The filter list reaches the dialog as one string joined with ;;.
        QCOMPARE(dialogs.fileFilters(), QStringList{filters.join(QStringLiteral(";;"))});
    }

    // The dialog's question about an existing file is about the file it returns, also when the extension
    // was left for the dialog to add.
    void saveFileAsksAboutTheFileItReturns_data()
    {
        QTest::addColumn<QString>("typed");
        QTest::newRow("extension typed") << QStringLiteral("旧通讯录.xls");
        QTest::newRow("extension added") << QStringLiteral("旧通讯录");
    }

    void saveFileAsksAboutTheFileItReturns()
    {
        QFETCH(QString, typed);
        // Creates the .xls file beforehand so the dialog has an existing file to ask about.
        const QString existing = m_dir.filePath(QStringLiteral("旧通讯录.xls"));
        QFile file(existing);
        QVERIFY(file.open(QIODevice::WriteOnly));
        file.close();
        RealDialogs dialogs;
        dialogs.queueText(m_dir.filePath(typed));
        // The yes answers the overwrite question.
        dialogs.queueYes();
        const QString result = nelvo::prompts().saveFileName(
            QStringLiteral("导出通讯录"), {QStringLiteral("Excel files (*.xls)")}, QString());
        QCOMPARE(result, existing);
        // Exactly one question is asked, and it names the .xls file, also in the row where only
        // the bare name was typed.
        QCOMPARE(dialogs.texts().size(), 1);
        QVERIFY2(dialogs.texts().constFirst().contains(QStringLiteral("旧通讯录.xls")),
                 qPrintable(dialogs.texts().constFirst()));
    }
};

QTEST_MAIN(TestQtPrompts)
#include "tst_qtprompts.moc"
