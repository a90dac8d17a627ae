#include "RealDialogs.h"

#include "QtPrompts.h"

#include <QAbstractButton>
#include <QApplication>
#include <QMessageBox>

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
    QWidget *modal = QApplication::activeModalWidget();
    if (!modal) {
        if (m_idle)
            m_idle();
        return;
    }
    auto *box = qobject_cast<QMessageBox *>(modal);
    if (!box) {
        if (m_otherModal)
            m_otherModal(modal);
        return;
    }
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
