#pragma once

#include "Prompts.h"

#include <QObject>
#include <QQueue>
#include <QStringList>
#include <QTimer>

#include <functional>
#include <memory>

class QMessageBox;
class QWidget;

// The program's own Qt dialogs, answered as a person would. Scripted prompts answer without an event loop,
// so they cannot show what a real message box does to a window that opens it from the middle of its own
// showing; this puts the production prompts in place for its lifetime and, whenever a message box is the
// active modal widget, records its text and presses a button: the next queued answer for a question (No
// when none is queued), OK otherwise.
class RealDialogs : public QObject
{
    Q_OBJECT
public:
    RealDialogs();
    ~RealDialogs() override;

    void queueYes() { m_answers.enqueue(true); }
    void queueNo() { m_answers.enqueue(false); }

    // Called for a modal widget that is not a message box (the sign-in, a settings dialog).
    void onOtherModal(std::function<void(QWidget *)> step) { m_otherModal = std::move(step); }
    // Called while no modal widget is open, e.g. to close the main window once it has shown what it should.
    void onIdle(std::function<void()> step) { m_idle = std::move(step); }

    // The texts of the message boxes answered, in order.
    const QStringList &texts() const { return m_texts; }

private:
    void tick();
    void answer(QMessageBox *box);

    std::unique_ptr<nelvo::Prompts> m_previous;
    QTimer m_poll;
    QQueue<bool> m_answers;
    QStringList m_texts;
    std::function<void(QWidget *)> m_otherModal;
    std::function<void()> m_idle;
    bool m_stepPending = false;
};
