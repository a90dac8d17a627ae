/*
 * Wraps a system tray icon and its context menu. The menu holds four named actions for the owner
 * to connect, and the tool tip carries the unread count. The class forwards two signals: Activated
 * for a single or double click, and MessageClicked from the balloon. Show and ShowMessage do
 * nothing when the desktop has no tray or the icon is hidden.
 */
#include "TrayIcon.h"

#include <QApplication>
#include <QMenu>
#include <QSystemTrayIcon>

// The menu has no parent and is deleted in the destructor; the tray icon is a child of this
// object.
TrayIcon::TrayIcon(QObject *parent) : QObject(parent), m_menu(new QMenu), m_icon(new QSystemTrayIcon(this))
{
    m_menu->setObjectName(QStringLiteral("mnuTray"));
    auto add = [this](const char *name, const QString &caption) {
        QAction *action = m_menu->addAction(caption);
        action->setObjectName(QString::fromLatin1(name));
        return action;
    };
    actCompose = add("actTrayCompose", QStringLiteral("写短信"));
    actReceive = add("actTrayReceive", QStringLiteral("接收短信"));
    actOpenInbox = add("actTrayOpenInbox", QStringLiteral("打开收件箱"));
    m_menu->addSeparator();
    actQuit = add("actTrayQuit", QStringLiteral("退出"));
    m_icon->setContextMenu(m_menu);
    m_icon->setIcon(QApplication::windowIcon());
    // Sets the no-unread tool tip from the start.
    SetUnread(0);
    connect(m_icon, &QSystemTrayIcon::activated, this, [this](QSystemTrayIcon::ActivationReason reason) {
        // A right or middle click emits nothing; the context menu opens by itself.
        if (reason == QSystemTrayIcon::Trigger || reason == QSystemTrayIcon::DoubleClick)
            Q_EMIT Activated();
    });
    connect(m_icon, &QSystemTrayIcon::messageClicked, this, &TrayIcon::MessageClicked);
}

TrayIcon::~TrayIcon()
{
    delete m_menu;
}

bool TrayIcon::IsAvailable()
{
    return QSystemTrayIcon::isSystemTrayAvailable();
}

void TrayIcon::Show()
{
    if (!IsAvailable())
        return;
    // The window's icon is set once the program folder is known, after this object was made.
    m_icon->setIcon(QApplication::windowIcon());
    m_icon->show();
}

bool TrayIcon::IsShown() const
{
    return m_icon->isVisible();
}

void TrayIcon::SetUnread(int unread)
{
    // E.g. 3 unread gives "收件箱：3条未读"; 0 or less gives the no-unread text.
    m_icon->setToolTip(unread > 0 ? QStringLiteral("短信通 - 收件箱：%1条未读").arg(unread)
                                  : QStringLiteral("短信通 - 没有未读短信"));
}

QString TrayIcon::ToolTip() const
{
    return m_icon->toolTip();
}

void TrayIcon::ShowMessage(const QString &title, const QString &body)
{
    if (m_icon->isVisible())
        m_icon->showMessage(title, body, QSystemTrayIcon::Information);
}
