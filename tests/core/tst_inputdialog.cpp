/*
 * Drives the modal text-input dialog behind InputText, and checks Chinese texts on Qt's standard
 * dialogs and a tree helper. askWhile queues a zero-delay timer and then calls InputText. The
 * timer finds the shown dialog through TfrmInput::Current and runs the test's lambda on it. The
 * lambda ends the dialog, and askWhile then returns what InputText gave. initTestCase installs
 * QtPrompts once before any test runs.
 */
#include "Prompts.h"
#include "QtPrompts.h"
#include "QtTranslations.h"
#include "WidgetHelpers.h"
#include "uit_Input.h"

#include <QClipboard>
#include <QDialogButtonBox>
#include <QFileDialog>
#include <QInputDialog>
#include <QLabel>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QTranslator>
#include <QTreeWidget>
#include <QtTest>

namespace {
// QTest::keyClicks knows only ASCII; a typed Chinese character arrives as a key event carrying its text.
void typeText(QWidget *widget, const QString &text)
{
    // Each character is sent as its own click with Key_unknown, so the widget inserts the event's
    // text instead of acting on a key code.
    for (const QChar c : text)
        QTest::sendKeyEvent(QTest::Click, widget, Qt::Key_unknown, QString(c), Qt::NoModifier);
}
} // namespace

class TestInputDialog : public QObject
{
    Q_OBJECT

    // Runs `drive` on the dialog once it is shown modally, then returns what InputText returned.
    static QString askWhile(const QString &initial, int maxLen, const std::function<void(TfrmInput *)> &drive)
    {
        // The zero-delay timer fires from the event loop InputText runs, once the dialog is
        // expected to be visible.
        QTimer::singleShot(0, [drive] {
            TfrmInput *dialog = TfrmInput::Current();
            QVERIFY(dialog && dialog->isVisible());
            drive(dialog);
        });
        return InputText(QStringLiteral("新增短语"), QStringLiteral("请输入短语"), initial, maxLen);
    }

private Q_SLOTS:
    void initTestCase() { nelvo::installPrompts(std::make_unique<QtPrompts>()); }

    void typingStopsAtTheLimitButEditingGoesOn()
    {
        // The box starts exactly full at the limit of 70.
        const QString full(70, QLatin1Char('x'));
        const QString result = askWhile(full, 70, [](TfrmInput *dialog) {
            dialog->memInput->setFocus();
            dialog->memInput->moveCursor(QTextCursor::End);
            // Both typed letters are refused; the length stays 70 and the label shows that count.
            QTest::keyClicks(dialog->memInput, QStringLiteral("yz"));
            QCOMPARE(dialog->memInput->toPlainText().size(), 70);
            QCOMPARE(dialog->lblLength->text(), QStringLiteral("已经输入70字"));
            // After Backspace leaves 69 characters, only the first of two Chinese characters fits,
            // so the result is 69 x followed by 中.
            QTest::keyClick(dialog->memInput, Qt::Key_Backspace);
            typeText(dialog->memInput, QStringLiteral("中文"));
            QCOMPARE(dialog->lblLength->text(), QStringLiteral("已经输入70字"));
            dialog->btnOk->click();
        });
        QCOMPARE(result, QString(69, QLatin1Char('x')) + QStringLiteral("中"));
    }

    // What an input method commits and what is pasted are cut to the room left, like typed keys.
    void textArrivingOtherwiseIsCutToTheLimit_data()
    {
        QTest::addColumn<bool>("viaInputMethod");
        QTest::addColumn<int>("maxLen");
        QTest::addColumn<QString>("added");
        // Starting from 68 characters, each arrival brings 12345. With a limit of 70, only 12 fits
        // the first time and nothing the second. With 0 meaning no limit, both arrive whole and
        // add ten characters.
        QTest::newRow("paste") << false << 70 << "12";
        QTest::newRow("input method") << true << 70 << "12";
        QTest::newRow("no limit") << true << 0 << "1234512345";
    }
    void textArrivingOtherwiseIsCutToTheLimit()
    {
        QFETCH(bool, viaInputMethod);
        QFETCH(int, maxLen);
        QFETCH(QString, added);
        // Ctrl+V in the paste rows reads this clipboard text.
        QGuiApplication::clipboard()->setText(QStringLiteral("12345"));
        const QString initial(68, QLatin1Char('x'));
        const QString result = askWhile(initial, maxLen, [viaInputMethod](TfrmInput *dialog) {
            dialog->memInput->moveCursor(QTextCursor::End);
            // The second arrival finds the box full when there is a limit.
            for (int i = 0; i < 2; ++i) {
                if (viaInputMethod) {
                    // A commit string with no preedit text stands for an input method finishing a
                    // word.
                    QInputMethodEvent commit;
                    commit.setCommitString(QStringLiteral("12345"));
                    QApplication::sendEvent(dialog->memInput, &commit);
                } else {
                    QTest::keyClick(dialog->memInput, Qt::Key_V, Qt::ControlModifier);
                }
            }
            dialog->btnOk->click();
        });
        QCOMPARE(result, initial + added);
    }

    void cancelAndCloseBoxGiveEmptyText_data()
    {
        QTest::addColumn<bool>("viaCloseBox");
        QTest::newRow("cancel") << false;
        QTest::newRow("close box") << true;
    }
    void cancelAndCloseBoxGiveEmptyText()
    {
        QFETCH(bool, viaCloseBox);
        const QString result = askWhile(QStringLiteral("默认"), 160, [viaCloseBox](TfrmInput *dialog) {
            // The title and hint come from the InputText arguments.
            QCOMPARE(dialog->windowTitle(), QStringLiteral("新增短语"));
            QCOMPARE(dialog->lblHint->text(), QStringLiteral("请输入短语"));
            // Closing the window counts the same as Cancel: both give an empty string even though
            // the box held text.
            if (viaCloseBox)
                dialog->close();
            else
                dialog->btnCancel->click();
        });
        QCOMPARE(result, QString());
    }

    // Qt's own dialogs speak Chinese once its translations are loaded.
    void standardDialogsSpeakChinese()
    {
        QTranslator translator;
        // The test stops here if the Qt translations cannot be loaded.
        QVERIFY(InstallQtChineseTexts(translator));
        QFileDialog files;
        // The Qt-built dialog is needed, since a native one has no child widgets to inspect.
        files.setOption(QFileDialog::DontUseNativeDialog);
        files.setAcceptMode(QFileDialog::AcceptOpen);
        const auto *buttons = files.findChild<QDialogButtonBox *>();
        QVERIFY(buttons);
        QCOMPARE(buttons->button(QDialogButtonBox::Open)->text(), QStringLiteral("打开(&O)"));
        QCOMPARE(files.findChild<QLabel *>(QStringLiteral("fileNameLabel"))->text(),
                 QStringLiteral("文件名称(&N)："));
        QInputDialog input;
        // The input dialog is shown before its button box is looked up.
        input.show();
        const auto *inputButtons = input.findChild<QDialogButtonBox *>();
        QVERIFY(inputButtons);
        QCOMPARE(inputButtons->button(QDialogButtonBox::Ok)->text(), QStringLiteral("确定"));
        QCOMPARE(inputButtons->button(QDialogButtonBox::Cancel)->text(), QStringLiteral("取消"));
        // Removing the translator lets later tests see untranslated Qt texts.
        QCoreApplication::removeTranslator(&translator);
    }

    void uniqueNodeTextLooksAtEveryLevel()
    {
        QTreeWidget tree;
        // In an empty tree every text is unique.
        QVERIFY(IsUniqueNodeText(&tree, QStringLiteral("同事")));
        auto *top = new QTreeWidgetItem(&tree, {QStringLiteral("全部")});
        new QTreeWidgetItem(top, {QStringLiteral("同事")});
        // Texts at the top level and one level down both count as taken.
        QVERIFY(!IsUniqueNodeText(&tree, QStringLiteral("全部")));
        QVERIFY(!IsUniqueNodeText(&tree, QStringLiteral("同事")));
        QVERIFY(IsUniqueNodeText(&tree, QStringLiteral("同学")));
    }
};

// A full QApplication is needed, since these tests create widgets.
QTEST_MAIN(TestInputDialog)
#include "tst_inputdialog.moc"
