#include "DesktopNotifier.h"

#include "DesktopIdentity.h"

#include <QDBusConnection>
#include <QDBusMessage>
#include <QDBusPendingCallWatcher>
#include <QDBusPendingReply>

namespace {

const QString service = QStringLiteral("org.freedesktop.Notifications");
const QString path = QStringLiteral("/org/freedesktop/Notifications");
const QString interface = QStringLiteral("org.freedesktop.Notifications");
// The action a click on the notice's body invokes.
const QString defaultAction = QStringLiteral("default");
// A notification service that does not answer by then is as good as none.
constexpr int callTimeoutMs = 5000;

} // namespace

DesktopNotifier::DesktopNotifier(QObject *parent) : QObject(parent)
{
    QDBusConnection bus = QDBusConnection::sessionBus();
    if (!bus.isConnected())
        return;
    // From whichever process owns the service now: it may be restarted with the session.
    bus.connect(QString(), path, interface, QStringLiteral("ActionInvoked"), this,
                SLOT(actionInvoked(uint, QString)));
    bus.connect(QString(), path, interface, QStringLiteral("NotificationClosed"), this,
                SLOT(notificationClosed(uint, uint)));
}

void DesktopNotifier::Show(const QString &title, const QString &body, const QVariant &token,
                           std::function<void()> fallback)
{
    QDBusConnection bus = QDBusConnection::sessionBus();
    if (!bus.isConnected()) {
        if (fallback)
            fallback();
        return;
    }
    if (m_capabilitiesKnown) {
        notify(title, body, token, std::move(fallback));
        return;
    }
    // Asked with the first notice rather than at start: the service may come later than the program.
    QDBusMessage ask =
        QDBusMessage::createMethodCall(service, path, interface, QStringLiteral("GetCapabilities"));
    auto *watcher = new QDBusPendingCallWatcher(bus.asyncCall(ask, callTimeoutMs), this);
    connect(watcher, &QDBusPendingCallWatcher::finished, this,
            [this, watcher, title, body, token, fallback = std::move(fallback)]() mutable {
                watcher->deleteLater();
                const QDBusPendingReply<QStringList> reply = *watcher;
                if (!reply.isError()) {
                    m_capabilitiesKnown = true;
                    m_bodyMarkup = reply.value().contains(QStringLiteral("body-markup"));
                }
                // Without an answer the notice is tried all the same, and the service asked again next time.
                notify(title, body, token, std::move(fallback));
            });
}

void DesktopNotifier::notify(const QString &title, const QString &body, const QVariant &token,
                             std::function<void()> fallback)
{
    QDBusConnection bus = QDBusConnection::sessionBus();
    QDBusMessage call = QDBusMessage::createMethodCall(service, path, interface, QStringLiteral("Notify"));
    const QVariantMap hints{{QStringLiteral("desktop-entry"), nelvo::desktopId()},
                            {QStringLiteral("category"), QStringLiteral("im.received")}};
    call << QStringLiteral("短信通") << uint(0) << nelvo::desktopIconName() << title
         << (m_bodyMarkup ? body.toHtmlEscaped() : body)
         << QStringList{defaultAction, QStringLiteral("打开收件箱")} << hints << int(-1);
    auto *watcher = new QDBusPendingCallWatcher(bus.asyncCall(call, callTimeoutMs), this);
    connect(watcher, &QDBusPendingCallWatcher::finished, this,
            [this, watcher, token, fallback = std::move(fallback)] {
                watcher->deleteLater();
                const QDBusPendingReply<uint> reply = *watcher;
                if (reply.isError()) {
                    if (fallback)
                        fallback();
                    return;
                }
                m_shown.insert(reply.value(), token);
            });
}

void DesktopNotifier::actionInvoked(uint id, const QString &action)
{
    const auto shown = m_shown.constFind(id);
    if (shown == m_shown.constEnd())
        return; // another program's notice
    const QVariant token = *shown;
    if (action == defaultAction)
        Q_EMIT Activated(token);
}

void DesktopNotifier::notificationClosed(uint id, uint)
{
    m_shown.remove(id);
}
