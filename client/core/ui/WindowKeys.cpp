#include "WindowKeys.h"

#include <QAbstractButton>
#include <QAbstractItemView>
#include <QAction>
#include <QLineEdit>
#include <QMenu>
#include <QMenuBar>
#include <QPointer>
#include <QShortcut>

namespace nelvo {

namespace {

// The access key of a caption ("退出(&X)" gives X), or a null character.
QChar accessKeyOf(const QString &caption)
{
    for (int i = 0; i + 1 < caption.size(); ++i) {
        if (caption.at(i) != QLatin1Char('&'))
            continue;
        if (caption.at(i + 1) != QLatin1Char('&'))
            return caption.at(i + 1).toUpper();
        ++i;
    }
    return {};
}

// The entries of one level (a menu's entries, or the bar's menus) get keys unique among themselves.
void assignLevel(const QList<QAction *> &entries)
{
    QSet<QChar> taken;
    for (const QAction *entry : entries)
        if (const QChar key = accessKeyOf(entry->text()); !key.isNull())
            taken.insert(key);
    const QString pool = QStringLiteral("ABCDEFGHIJKLMNOPQRSTUVWXYZ123456789");
    for (QAction *entry : entries) {
        if (entry->isSeparator() || entry->text().isEmpty() || !accessKeyOf(entry->text()).isNull())
            continue;
        // Latin captions take their own first free letter; Chinese ones the first free key in order.
        QChar key;
        for (const QChar c : entry->text())
            if (c.isLetterOrNumber() && c.unicode() < 128 && !taken.contains(c.toUpper())) {
                key = c.toUpper();
                break;
            }
        for (int i = 0; key.isNull() && i < pool.size(); ++i)
            if (!taken.contains(pool.at(i)))
                key = pool.at(i);
        if (key.isNull())
            continue;
        taken.insert(key);
        entry->setText(entry->text() + QStringLiteral("(&") + key + QLatin1Char(')'));
    }
}

} // namespace

QShortcut *AddWindowKey(QWidget *window, const QKeySequence &key, std::function<void()> command)
{
    auto *shortcut = new QShortcut(key, window);
    shortcut->setContext(Qt::WindowShortcut);
    // A held key repeats; one press runs the command once.
    shortcut->setAutoRepeat(false);
    QObject::connect(shortcut, &QShortcut::activated, window, std::move(command));
    return shortcut;
}

QShortcut *AddWindowKey(QWidget *window, const QKeySequence &key, QAbstractButton *button)
{
    QPointer<QAbstractButton> target(button);
    return AddWindowKey(window, key, [target] {
        if (target && target->isEnabled() && target->isVisibleTo(target->window()))
            target->click();
    });
}

QShortcut *AddDeleteKey(QAbstractItemView *grid, std::function<void()> command)
{
    auto *shortcut = new QShortcut(QKeySequence(Qt::Key_Delete), grid);
    shortcut->setContext(Qt::WidgetShortcut);
    shortcut->setAutoRepeat(false);
    QObject::connect(shortcut, &QShortcut::activated, grid, std::move(command));
    return shortcut;
}

QShortcut *AddDeleteKey(QAbstractItemView *grid, QAbstractButton *button)
{
    QPointer<QAbstractButton> target(button);
    return AddDeleteKey(grid, [target] {
        if (target && target->isEnabled() && target->isVisibleTo(target->window()))
            target->click();
    });
}

void AddSendKeys(QWidget *box, QAbstractButton *button)
{
    QPointer<QAbstractButton> target(button);
    // The keypad's Enter arrives with the keypad modifier, which the shortcut map drops when it finds no
    // key of its own.
    for (const QKeySequence &key :
         {QKeySequence(Qt::CTRL | Qt::Key_Return), QKeySequence(Qt::CTRL | Qt::Key_Enter)}) {
        auto *shortcut = new QShortcut(key, box);
        shortcut->setContext(Qt::WidgetShortcut);
        shortcut->setAutoRepeat(false);
        QObject::connect(shortcut, &QShortcut::activated, box, [target] {
            if (target && target->isEnabled())
                target->click();
        });
    }
}

QShortcut *AddSearchKey(QWidget *window, QWidget *searchBox)
{
    QPointer<QWidget> box(searchBox);
    return AddWindowKey(window, QKeySequence::Find, [box] {
        if (!box)
            return;
        box->setFocus(Qt::ShortcutFocusReason);
        if (auto *line = qobject_cast<QLineEdit *>(box.data()))
            line->selectAll();
    });
}

void AssignAccessKeys(QMenuBar *bar)
{
    assignLevel(bar->actions());
    for (QAction *top : bar->actions())
        if (QMenu *menu = top->menu())
            assignLevel(menu->actions());
}

} // namespace nelvo
