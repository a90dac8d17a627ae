#include "ApplicationTitle.h"
#include "NelvoApplication.h"
#include "NelvoError.h"
#include "ScriptedPrompts.h"
#include "WindowCommand.h"

#include <QtTest>

#include <stdexcept>

// A command connected to a real signal: an error it raises ends at the command's edge with the general error
// text, the signal's sender and the other receivers go on, and the command runs again on the next signal.
class TestWindowCommand : public QObject
{
    Q_OBJECT
private Q_SLOTS:
    void errorsEndAtTheCommand_data()
    {
        QTest::addColumn<QString>("kind");
        QTest::addColumn<QString>("shown");
        QTest::newRow("program error") << "nelvo" << QStringLiteral("数据库文件无法打开");
        QTest::newRow("library error") << "std" << QStringLiteral("bad things");
    }

    void errorsEndAtTheCommand()
    {
        QFETCH(QString, kind);
        QFETCH(QString, shown);
        ScriptedPrompts *prompts = ScriptedPrompts::install();
        QObject sender;
        QObject context;
        QStringList ran;
        QObject::connect(&sender, &QObject::objectNameChanged, &context,
                         nelvo::WindowCommand([&](const QString &name) {
                             ran << name;
                             if (name != QLatin1String("fail"))
                                 return;
                             if (kind == QLatin1String("nelvo"))
                                 throw nelvo::Error(shown);
                             throw std::runtime_error(shown.toStdString());
                         }));
        QStringList later;
        QObject::connect(&sender, &QObject::objectNameChanged, &context,
                         [&](const QString &name) { later << name; });

        sender.setObjectName(QStringLiteral("fail"));
        QCOMPARE(sender.objectName(), QStringLiteral("fail"));
        QCOMPARE(later, QStringList{QStringLiteral("fail")});
        QCOMPARE(prompts->shown().size(), 1);
        QCOMPARE(prompts->last()->kind, QStringLiteral("message"));
        QCOMPARE(prompts->last()->caption, nelvo::applicationTitle());
        QCOMPARE(prompts->last()->text, shown);
        QCOMPARE(prompts->last()->icon, nelvo::Prompts::Icon::Error);

        sender.setObjectName(QStringLiteral("again"));
        QCOMPARE(ran, (QStringList{QStringLiteral("fail"), QStringLiteral("again")}));
        QCOMPARE(prompts->shown().size(), 1);
    }

    // A member function of the receiver, through a queued call from the event loop as a timer delivers it.
    void memberFunctionFromTheEventLoop()
    {
        ScriptedPrompts *prompts = ScriptedPrompts::install();
        struct Window : QObject
        {
            int runs = 0;
            void refresh()
            {
                ++runs;
                throw nelvo::Error(QStringLiteral("刷新失败"));
            }
        } window;
        QTimer timer;
        timer.setSingleShot(true);
        QObject::connect(&timer, &QTimer::timeout, &window, nelvo::WindowCommand(&window, &Window::refresh));
        timer.start(0);
        QTRY_COMPARE(window.runs, 1);
        QCOMPARE(prompts->texts(), QStringList{QStringLiteral("刷新失败")});
    }

    // What no command catches, the application still does: an event handler's error is shown with the same
    // text, and the program goes on.
    void theApplicationIsTheLastResort()
    {
        ScriptedPrompts *prompts = ScriptedPrompts::install();
        struct Throwing : QObject
        {
            bool event(QEvent *event) override
            {
                if (event->type() == QEvent::User)
                    throw nelvo::Error(QStringLiteral("最后一道防线"));
                return QObject::event(event);
            }
        } target;
        QEvent event(QEvent::User);
        QVERIFY(!QCoreApplication::sendEvent(&target, &event));
        QCOMPARE(prompts->texts(), QStringList{QStringLiteral("最后一道防线")});
        QCOMPARE(prompts->last()->icon, nelvo::Prompts::Icon::Error);
    }
};

// The program's own application object, so that its notify() is the one in place.
int main(int argc, char **argv)
{
    NelvoApplication app(argc, argv);
    TestWindowCommand test;
    return QTest::qExec(&test, argc, argv);
}

#include "tst_windowcommand.moc"
