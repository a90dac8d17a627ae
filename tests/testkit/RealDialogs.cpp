#include "RealDialogs.h"

#include "QtPrompts.h"

#include <QAbstractButton>
#include <QApplication>
#include <QFileDialog>
#include <QInputDialog>
#include <QLineEdit>
#include <QMessageBox>
#include <QPointer>

RealDialogs::RealDialogs() : m_previous(nelvo::installPrompts(std::make_unique<QtPrompts>()))
{
    // A desktop's own file dialog lives outside the program, where no test can answer it.
    QCoreApplication::setAttribute(Qt::AA_DontUseNativeDialogs);
    // A short interval: the boxes are answered within a few turns of whatever event loop runs them.
    m_poll.setInterval(5);
    connect(&m_poll, &QTimer::timeout, this, &RealDialogs::tick);
    m_poll.start();
}

RealDialogs::~RealDialogs()
{
    m_poll.stop();
    nelvo::installPrompts(std::move(m_previous));
}

void RealDialogs::tick()
{
    // A step may open a dialog of its own; run inside this timer's handler, its event loop would never
    // see the timer again. So each step runs after the handler has returned, one at a time.
    if (m_stepPending)
        return;
    QWidget *modal = QApplication::activeModalWidget();
    std::function<void()> step;
    if (!modal) {
        if (m_idle)
            step = m_idle;
    } else if (auto *box = qobject_cast<QMessageBox *>(modal)) {
        QPointer<QMessageBox> target(box);
        step = [this, target] {
            if (target)
                answer(target);
        };
    } else if (qobject_cast<QInputDialog *>(modal) || qobject_cast<QFileDialog *>(modal)) {
        QPointer<QWidget> target(modal);
        step = [this, target] {
            if (target)
                answerInput(target);
        };
    } else if (m_otherModal) {
        QPointer<QWidget> target(modal);
        step = [this, target] {
            if (target)
                m_otherModal(target);
        };
    }
    if (!step)
        return;
    m_stepPending = true;
    QMetaObject::invokeMethod(
        this,
        [this, step] {
            m_stepPending = false;
            step();
        },
        Qt::QueuedConnection);
}

void RealDialogs::answer(QMessageBox *box)
{
    // Pressed once: the box stays the active modal widget until its event loop has ended.
    if (box->property("answeredByTest").toBool())
        return;
    box->setProperty("answeredByTest", true);
    m_texts.append(box->text());
    m_icons.append(box->icon());
    QAbstractButton *button = box->button(QMessageBox::Ok);
    if (box->button(QMessageBox::Yes)) {
        const bool yes = !m_answers.isEmpty() && m_answers.dequeue();
        button = box->button(yes ? QMessageBox::Yes : QMessageBox::No);
    } else if (box->button(QMessageBox::Cancel)) {
        const bool ok = m_answers.isEmpty() || m_answers.dequeue();
        button = box->button(ok ? QMessageBox::Ok : QMessageBox::Cancel);
    }
    if (!button)
        button = box->button(QMessageBox::Cancel);
    button->click();
}

bool RealDialogs::answerInput(QWidget *modal)
{
    if (modal->property("answeredByTest").toBool())
        return true;
    auto *input = qobject_cast<QInputDialog *>(modal);
    auto *files = qobject_cast<QFileDialog *>(modal);
    if (!input && !files)
        return false;
    modal->setProperty("answeredByTest", true);
    m_captions.append(modal->windowTitle());
    if (files)
        m_fileFilters.append(files->nameFilters().join(QStringLiteral(";;")));
    const QString text = m_inputs.isEmpty() ? QString() : m_inputs.dequeue();
    if (text.isNull()) {
        static_cast<QDialog *>(modal)->reject();
        return true;
    }
    if (input) {
        input->setTextValue(text);
        input->accept();
    } else {
        // Typed into the name field, as a person would: selecting a file of another folder waits for
        // that folder to be read.
        if (auto *name = files->findChild<QLineEdit *>(QStringLiteral("fileNameEdit")))
            name->setText(text);
        else
            files->selectFile(text);
        // Through the base, where accept() is public; the file dialog still checks the name it was given.
        static_cast<QDialog *>(files)->accept();
    }
    return true;
}
