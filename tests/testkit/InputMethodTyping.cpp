/*
 * Sends the pinyin as a pre-edit event and then a separate commit event to the focused widget,
 * with no key event between them.
 */
#include "InputMethodTyping.h"

#include <QApplication>
#include <QInputMethodEvent>
#include <QWidget>

void TypeThroughInputMethod(QWidget *widget, const QString &pinyin, const QString &committed)
{
    widget->setFocus();
    QInputMethodEvent composing(pinyin, {});
    QApplication::sendEvent(widget, &composing);
    QInputMethodEvent commit;
    commit.setCommitString(committed);
    QApplication::sendEvent(widget, &commit);
}
