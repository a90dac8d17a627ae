#pragma once

#include <QHash>
#include <QObject>
#include <QString>
#include <QVariant>

#include <functional>

// Desktop notifications over the freedesktop service on the session bus. A notice never takes the focus;
// clicking it hands back what it was shown with.
class DesktopNotifier : public QObject
{
    Q_OBJECT
public:
    explicit DesktopNotifier(QObject *parent = nullptr);

    // Shows a notice; `fallback` runs instead when the desktop has no notification service. The call does
    // not wait for the service.
    void Show(const QString &title, const QString &body, const QVariant &token,
              std::function<void()> fallback);

Q_SIGNALS:
    // The user clicked the notice shown with `token`.
    void Activated(const QVariant &token);

private Q_SLOTS:
    void actionInvoked(uint id, const QString &action);
    void notificationClosed(uint id, uint reason);

private:
    void notify(const QString &title, const QString &body, const QVariant &token,
                std::function<void()> fallback);

    QHash<uint, QVariant> m_shown;
    // Whether the service reads the body as markup (its "body-markup" capability), once it has said so: a
    // received text's "<" or "&" is then escaped, else shown as it came.
    bool m_capabilitiesKnown = false;
    bool m_bodyMarkup = false;
};
