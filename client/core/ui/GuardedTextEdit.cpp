/*
 * Every way text can reach this plain text box passes through admitted(). That function hands the
 * incoming text and the current selection to the owner's m_admit and returns the part that may go
 * in. Typed keys that add text are checked before the base handler sees them, and input-method
 * commits are rewritten inside their event. Paste and drop arrive through insertFromMimeData and
 * are inserted as plain text. When no admit function is set, everything passes unchanged.
 */
#include "GuardedTextEdit.h"

#include "KeyFilters.h"

#include <QInputMethodEvent>
#include <QKeyEvent>
#include <QMimeData>
#include <QTextDocumentFragment>

GuardedPlainTextEdit::GuardedPlainTextEdit(QWidget *parent) : QPlainTextEdit(parent) {}

QString GuardedPlainTextEdit::admitted(const QString &incoming) const
{
    if (!m_admit)
        return incoming;
    // The selection's plain text is what the incoming text will replace, so the owner can count it
    // as freed room.
    return m_admit(incoming, textCursor().selection().toPlainText());
}

void GuardedPlainTextEdit::keyPressEvent(QKeyEvent *event)
{
    // Paste is excluded here because it reaches insertFromMimeData, where it is checked once; keys
    // that add no text go straight to the base handler.
    if (KeyAddsText(event) && !event->matches(QKeySequence::Paste)) {
        QString typed = event->text();
        // Return and Tab report text other than what the box inserts, so the admit function is
        // asked about the newline or tab actually added.
        if (event->key() == Qt::Key_Return || event->key() == Qt::Key_Enter)
            typed = QStringLiteral("\n");
        else if (event->key() == Qt::Key_Tab)
            typed = QStringLiteral("\t");
        const QString fits = admitted(typed);
        // Nothing fits: the key is consumed so the base handler never inserts it.
        if (fits.isEmpty()) {
            event->accept();
            return;
        }
        // Only a cut text is inserted by hand; an unchanged one falls through so the base handler
        // inserts it as usual.
        if (fits != typed) {
            textCursor().insertText(fits);
            ensureCursorVisible();
            event->accept();
            return;
        }
    }
    QPlainTextEdit::keyPressEvent(event);
}

void GuardedPlainTextEdit::inputMethodEvent(QInputMethodEvent *event)
{
    // The composition being typed is shown but not yet text; only the commit counts.
    if (!event->commitString().isEmpty()) {
        const QString fits = admitted(event->commitString());
        // The replacement range is kept so the shortened commit still replaces what the input
        // method meant to replace.
        if (fits != event->commitString())
            event->setCommitString(fits, event->replacementStart(), event->replacementLength());
    }
    QPlainTextEdit::inputMethodEvent(event);
}

void GuardedPlainTextEdit::insertFromMimeData(const QMimeData *source)
{
    if (!source || !source->hasText())
        return;
    const QString fits = admitted(source->text());
    if (fits.isEmpty())
        return;
    // Pasted and dropped text arrives as plain text, like everything the box holds.
    textCursor().insertText(fits);
    ensureCursorVisible();
}
