#pragma once

#include <QObject>

class QAction;
class QMenu;
class QSystemTrayIcon;

// The client in the desktop's tray: the unread count in the tool tip, and the commands a user wants while
// the window is hidden. Where the desktop has no tray nothing of it shows and nothing else changes.
class TrayIcon : public QObject
{
    Q_OBJECT
public:
    explicit TrayIcon(QObject *parent = nullptr);
    ~TrayIcon() override;

    static bool IsAvailable();
    // Shows the icon when the desktop has a tray.
    void Show();
    bool IsShown() const;
    void SetUnread(int unread);
    QString ToolTip() const;
    // The fallback of desktop notifications: the tray's own balloon.
    void ShowMessage(const QString &title, const QString &body);

    QMenu *Menu() const { return m_menu; }
    QAction *actCompose;
    QAction *actReceive;
    QAction *actOpenInbox;
    QAction *actQuit;

Q_SIGNALS:
    // The icon was clicked: the window is wanted.
    void Activated();
    void MessageClicked();

private:
    QMenu *m_menu;
    QSystemTrayIcon *m_icon;
};
