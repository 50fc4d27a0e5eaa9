/*
 * Clamps the count, drops a repeat of the last pair, and otherwise broadcasts the new values as a
 * D-Bus signal.
 */
#include "shell/alerts/launcherbadge.h"

#include "shell/desktopidentity.h"

#ifdef QUVA_HAVE_DBUS
#include <QDBusConnection>
#include <QDBusMessage>
#endif
#include <QVariantMap>

void LauncherBadge::show(int waiting, bool urgent)
{
    waiting = qMax(0, waiting);
    // The fields start at 0 and false, so a first call with 0, or with -3 clamped to 0, and no
    // urgency sends nothing.
    if (waiting == m_waiting && urgent == m_urgent)
        return;
    m_waiting = waiting;
    m_urgent = urgent;
#ifdef QUVA_HAVE_DBUS
    QDBusMessage update = QDBusMessage::createSignal(QStringLiteral("/org/quva/client/LauncherEntry"), Interface,
                                                     QStringLiteral("Update"));
    const QVariantMap properties{
        {QStringLiteral("count"), QVariant::fromValue(qint64(waiting))},
        {QStringLiteral("count-visible"), waiting > 0},
        {QStringLiteral("urgent"), urgent},
    };
    update << QStringLiteral("application://%1.desktop").arg(DesktopIdentity::desktopFileName()) << properties;
    QDBusConnection::sessionBus().send(update);
#endif
}
