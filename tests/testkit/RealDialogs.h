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
// when none is queued) or an OK/Cancel notice (OK when none is queued), OK otherwise. An input box or a file
// dialog (Qt's own, not the desktop's, so that a test can reach it) gets the next queued text and OK, or
// Cancel when the queue holds a cancel or nothing.
class RealDialogs : public QObject
{
    Q_OBJECT
public:
    RealDialogs();
    ~RealDialogs() override;

    // Yes to a question, OK to an OK/Cancel notice; No and Cancel likewise.
    void queueYes() { m_answers.enqueue(true); }
    void queueNo() { m_answers.enqueue(false); }
    // A text typed into an input box, or a file name chosen in a file dialog.
    void queueText(const QString &text) { m_inputs.enqueue(text); }
    void queueCancel() { m_inputs.enqueue(QString()); }

    // The captions of the input boxes and file dialogs answered, in order.
    const QStringList &captions() const { return m_captions; }
    // The name filters the file dialogs offered, one text per dialog, joined by ";;".
    const QStringList &fileFilters() const { return m_fileFilters; }
    // The icons of the message boxes answered, in order.
    const QList<int> &icons() const { return m_icons; }

    // Called for a modal widget that is not a message box (the sign-in, a settings dialog).
    void onOtherModal(std::function<void(QWidget *)> step) { m_otherModal = std::move(step); }
    // Called while no modal widget is open, e.g. to close the main window once it has shown what it should.
    void onIdle(std::function<void()> step) { m_idle = std::move(step); }

    // The texts of the message boxes answered, in order.
    const QStringList &texts() const { return m_texts; }

private:
    void tick();
    void answer(QMessageBox *box);
    // False when `modal` is no input box or file dialog.
    bool answerInput(QWidget *modal);

    std::unique_ptr<nelvo::Prompts> m_previous;
    QTimer m_poll;
    QQueue<bool> m_answers;
    QQueue<QString> m_inputs;
    QStringList m_texts;
    QStringList m_captions;
    QStringList m_fileFilters;
    QList<int> m_icons;
    std::function<void(QWidget *)> m_otherModal;
    std::function<void()> m_idle;
    bool m_stepPending = false;
};
