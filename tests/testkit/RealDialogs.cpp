#include "RealDialogs.h"

#include "QtPrompts.h"

#include <QAbstractButton>
#include <QApplication>
#include <QMessageBox>
#include <QPointer>

RealDialogs::RealDialogs() : m_previous(nelvo::installPrompts(std::make_unique<QtPrompts>()))
{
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
    QAbstractButton *button = box->button(QMessageBox::Ok);
    if (box->button(QMessageBox::Yes)) {
        const bool yes = !m_answers.isEmpty() && m_answers.dequeue();
        button = box->button(yes ? QMessageBox::Yes : QMessageBox::No);
    }
    if (!button)
        button = box->button(QMessageBox::Cancel);
    button->click();
}
