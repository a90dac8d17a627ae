#pragma once

#include <QKeySequence>

#include <functional>

class QAbstractButton;
class QAbstractItemView;
class QMenuBar;
class QShortcut;
class QWidget;

namespace nelvo {

// The keyboard of the work windows. A key belongs to one window: it fires while that window is shown in
// the active top-level window, never while a text box has the focus and uses the key itself (Delete,
// Ctrl+E in a line edit), and once per press.

// A key of `window` that presses `button`: the same command, the same questions, and nothing while the
// button is disabled.
QShortcut *AddWindowKey(QWidget *window, const QKeySequence &key, QAbstractButton *button);
QShortcut *AddWindowKey(QWidget *window, const QKeySequence &key, std::function<void()> command);

// Delete in `grid` (while the grid has the focus) deletes its selected rows through `button`.
QShortcut *AddDeleteKey(QAbstractItemView *grid, QAbstractButton *button);
QShortcut *AddDeleteKey(QAbstractItemView *grid, std::function<void()> command);

// Ctrl+Enter (either Enter key) in the message box `box` presses `button`, as a click on it would.
void AddSendKeys(QWidget *box, QAbstractButton *button);

// Ctrl+F in `window` puts the cursor in its search box, the text selected for typing over.
QShortcut *AddSearchKey(QWidget *window, QWidget *searchBox);

// Gives every menu of the bar, and every entry of each menu, an access key where it has none: a letter
// or digit not yet taken in that menu, shown as "(&X)" after a Chinese caption. Entries that bring their
// own (&) keep it.
void AssignAccessKeys(QMenuBar *bar);

} // namespace nelvo
