/*
 * Shows notices through the desktop's notification service, or through the tray balloon when that
 * cannot be used. The notice for waiting customers is serialised: post() and withdraw() only
 * record what is wanted, and sendNext() acts on it once no Notify call is pending. Test, state and
 * outage notices go straight to send(), each with its own id. An id of 0 means that no
 * notification is known, and signals from the service are matched against these ids.
 */
#include "shell/alerts/desktopnotice.h"

#include "shell/alerts/alertslog.h"
#include "shell/desktopidentity.h"
#include "shell/productnames.h"
#include "shell/shellartwork.h"

#ifdef QUVA_HAVE_DBUS
#include <QDBusConnection>
#include <QDBusMessage>
#include <QDBusPendingCallWatcher>
#include <QDBusPendingReply>
#endif
#include <QDir>
#include <QIcon>
#include <QStandardPaths>
#include <QSystemTrayIcon>
#include <QUrl>

namespace {

// The type matters as much as the number: the urgency hint is a byte on the bus, and
// QVariant::fromValue() keeps uchar as one.
constexpr uchar UrgencyNormal = 1;
constexpr uchar UrgencyCritical = 2;
constexpr uint ClosedByCall = 3;
constexpr int BalloonMs = 15000;
constexpr int TestExpireMs = 8000;
const QString Interface = QStringLiteral("org.freedesktop.Notifications");

// The installed theme icon where there is one, else the client's own
// drawing saved once, so that an uninstalled client shows its icon too.
[[maybe_unused]] QString appIcon()
{
    // The lambda runs once, at the first notification, and its result is kept until the client
    // ends.
    static const QString icon = [] {
        const QString name = DesktopIdentity::desktopFileName();
        if (QIcon::hasThemeIcon(name))
            return name;
        const QString folder = QStandardPaths::writableLocation(QStandardPaths::CacheLocation);
        const QString file = folder + QStringLiteral("/notification-icon.png");
        if (QDir().mkpath(folder) && ShellArtwork::appIcon().pixmap(64, 64).save(file, "PNG"))
            return QUrl::fromLocalFile(file).toString();
        // The drawing could not be saved, so the bare name is passed on.
        return name;
    }();
    return icon;
}

} // namespace

QString NoticeText::summary()
{
    return QStringLiteral("有客户等待接待");
}

// Removed controls do not count towards the length. A text of exactly 200 other characters stays
// whole; the 201st causes the cut, leaving 199 characters and the ellipsis.
QString NoticeText::field(const QString &text)
{
    // What a page puts in a room's fields must not turn the rest of the
    // line around (bidi controls), nor make the notification huge.
    QString plain;
    plain.reserve(qMin<qsizetype>(text.size(), FieldLength));
    for (const QChar c : text) {
        const char16_t u = c.unicode();
        const bool bidiControl = u == 0x061C || u == 0x200E || u == 0x200F
            || (u >= 0x202A && u <= 0x202E) || (u >= 0x2066 && u <= 0x2069);
        if (bidiControl)
            continue;
        if (plain.size() == FieldLength) {
            // Cut: the last character gives way to an ellipsis, and never
            // half of a surrogate pair is left behind.
            plain.chop(1);
            if (plain.back().isHighSurrogate())
                plain.chop(1);
            plain += QChar(0x2026);
            break;
        }
        plain += c;
    }
    return plain;
}

QString NoticeText::body(const WaitingRooms &rooms)
{
    QString text = QStringLiteral("%1 个房间等待接待").arg(rooms.count);
    const QString time = field(rooms.newestTime);
    const QString address = field(rooms.newestAddress);
    // The line appears even if only one of the two is known. Both go into one arg() call, so a
    // "%2" within the page's time text is not taken for a placeholder, as it could be with chained
    // calls.
    if (!time.isEmpty() || !address.isEmpty())
        text += QStringLiteral("\n最新: %1  客户IP %2").arg(time, address);
    if (rooms.newestWaitedSeconds > 0)
        text += QStringLiteral("\n已等待 ") + waitText(rooms.newestWaitedSeconds);
    return text;
}

// There is no unit above minutes: 60 gives "1 分 0 秒" and 3700 gives "61 分 40 秒".
QString NoticeText::waitText(qint64 seconds)
{
    if (seconds < 60)
        return QStringLiteral("%1 秒").arg(seconds);
    return QStringLiteral("%1 分 %2 秒").arg(seconds / 60).arg(seconds % 60);
}

QString NoticeText::outageSummary()
{
    return QStringLiteral("与服务器的连接中断");
}

QString NoticeText::outageBody()
{
    return QStringLiteral("客户端正在重试,连接恢复前看不到新的客户。");
}

QString NoticeText::markup(const QString &text)
{
    // The notification body is markup where the service supports it;
    // escaped text reads the same in either case.
    return text.toHtmlEscaped();
}

QString NoticeText::testSummary()
{
    return QStringLiteral("测试提醒");
}

QString NoticeText::testBody()
{
    return QStringLiteral("有客户等待时将这样提醒您");
}

DesktopNotice::DesktopNotice(QObject *parent)
    : QObject(parent)
{
#ifdef QUVA_HAVE_DBUS
    // These connections are made by name, so the slots' signatures must match the service's
    // signals: an id with a string, and an id with a reason.
    QDBusConnection bus = QDBusConnection::sessionBus();
    bus.connect(Service, Path, Interface, QStringLiteral("ActionInvoked"), this,
                SLOT(actionInvoked(uint, QString)));
    bus.connect(Service, Path, Interface, QStringLiteral("NotificationClosed"), this,
                SLOT(notificationClosed(uint, uint)));
#endif
}

DesktopNotice::~DesktopNotice()
{
    // A notification that stays until withdrawn must not outlive the client.
    if (m_id != 0)
        close(m_id);
}

// Only the latest request is kept. If several arrive while a Notify is pending, the ones between
// are dropped, and a withdrawal not yet carried out is cancelled.
void DesktopNotice::post(const WaitingRooms &rooms, bool urgent)
{
    m_withdrawNext = false;
    m_next = Request{NoticeText::summary(), NoticeText::body(rooms), urgent, true, rooms.count};
    sendNext();
}

void DesktopNotice::postOutage()
{
    // The flag stays set when the agent closes the notice, so repeated calls do not bring it back
    // until withdrawOutage() has cleared it.
    if (m_outageShown)
        return;
    m_outageShown = true;
    send(Request{NoticeText::outageSummary(), NoticeText::outageBody(), false, true}, m_outageId,
         [this](uint id) {
             m_outageId = id;
             // Taken back while its Notify was on the way.
             if (!m_outageShown && id != 0) {
                 close(id);
                 m_outageId = 0;
             }
         });
}

void DesktopNotice::withdrawOutage()
{
    // If the Notify is still unanswered, the id is 0 and nothing can be closed yet. The cleared
    // flag then tells the reply handler in postOutage() to close the notice as soon as its id
    // arrives.
    m_outageShown = false;
    if (m_outageId != 0)
        close(m_outageId);
    m_outageId = 0;
}

// While a Notify is pending, the closing waits for its id. Resetting the balloon count lets the
// next waiting customer raise a balloon again.
void DesktopNotice::withdraw()
{
    m_next.reset();
    m_withdrawNext = true;
    m_balloonWaiting = 0;
    sendNext();
}

// Passing the previous id makes a repeated test replace the notice still on screen instead of
// adding another.
void DesktopNotice::postTest(bool urgent)
{
    send(Request{NoticeText::testSummary(), NoticeText::testBody(), urgent, false}, m_testId,
         [this](uint id) { m_testId = id; });
}

void DesktopNotice::postStateChange(const QString &text)
{
    send(Request{text, QString(), false, false}, m_stateId, [this](uint id) { m_stateId = id; });
}

void DesktopNotice::sendNext()
{
    // One Notify at a time: an update must carry the id the previous one got.
    if (m_busy)
        return;
    // post() and withdraw() each clear what the other left, so at most one of the two is pending
    // here.
    if (m_withdrawNext) {
        m_withdrawNext = false;
        if (m_id != 0)
            close(m_id);
        m_id = 0;
        return;
    }
    if (!m_next)
        return;
    // The request is taken out and m_busy set before send(), because the balloon path calls the
    // handler before send() returns. Setting m_busy afterwards would leave it true and block later
    // updates.
    const Request request = *m_next;
    m_next.reset();
    m_busy = true;
    send(request, m_id, [this](uint id) {
        m_id = id;
        m_busy = false;
        sendNext();
    });
}

// Reports the outcome through shown: the id of the notification, or 0 when the service was not
// used. The balloon path may call it before this method returns; otherwise it is called when the
// reply arrives.
void DesktopNotice::send(const Request &request, uint replaces, std::function<void(uint id)> shown)
{
#ifndef QUVA_HAVE_DBUS
    // No session bus on this platform: the tray's balloon is the notification.
    showBalloon(request);
    shown(0);
    Q_UNUSED(replaces);
#else
    QDBusConnection bus = QDBusConnection::sessionBus();
    if (!bus.isConnected()) {
        showBalloon(request);
        shown(0);
        return;
    }
    QDBusMessage call = QDBusMessage::createMethodCall(Service, Path, Interface, QStringLiteral("Notify"));
    const QVariantMap hints{
        {QStringLiteral("urgency"), QVariant::fromValue(request.urgent ? UrgencyCritical : UrgencyNormal)},
        {QStringLiteral("category"), QStringLiteral("im.received")},
        {QStringLiteral("desktop-entry"), DesktopIdentity::desktopFileName()},
    };
    // The order and types follow the Notify signature: replaced id 0 asks for a new notification,
    // actions come as pairs of key and label, and a timeout of 0 means no expiry. Only the body is
    // escaped, since only it may be read as markup.
    call << ProductNames::ShortName << replaces << appIcon() << request.summary << NoticeText::markup(request.body)
         << QStringList{QStringLiteral("default"), QStringLiteral("接待")} << hints
         << qint32(request.persistent ? 0 : TestExpireMs);
    // The watcher is a child of this object and goes with it, so no reply handler runs after
    // destruction.
    auto *watcher = new QDBusPendingCallWatcher(bus.asyncCall(call), this);
    connect(watcher, &QDBusPendingCallWatcher::finished, this, [this, request, shown](QDBusPendingCallWatcher *w) {
        w->deleteLater();
        const QDBusPendingReply<uint> reply = *w;
        if (reply.isError()) {
            qCDebug(lcAlerts) << "no notification service:" << reply.error().name();
            showBalloon(request);
            shown(0);
            return;
        }
        qCDebug(lcAlerts) << "notification" << reply.value();
        shown(reply.value());
    });
#endif
}

// For waiting customers a balloon appears only when the number rises. After one for 2 rooms, a
// request for 2 or 1 shows nothing and one for 3 does. Requests that are not persistent skip this
// check and leave the count alone.
void DesktopNotice::showBalloon(const Request &request)
{
    QSystemTrayIcon *icon = m_trayIcon ? m_trayIcon() : nullptr;
    if (!icon || !icon->isVisible() || !QSystemTrayIcon::isSystemTrayAvailable())
        return;
    // Connected once for each new icon; connecting at every balloon would emit activated() several
    // times for one click.
    if (icon != m_balloonIcon) {
        m_balloonIcon = icon;
        connect(icon, &QSystemTrayIcon::messageClicked, this, &DesktopNotice::activated);
    }
    // A balloon cannot be updated or withdrawn: it comes for more customers only.
    if (request.persistent && request.waiting <= m_balloonWaiting)
        return;
    if (request.persistent)
        m_balloonWaiting = request.waiting;
    icon->showMessage(request.summary, request.body, ShellArtwork::appIcon(), BalloonMs);
}

// Sends the request without waiting for an answer, which also suits the destructor. Without D-Bus
// support it does nothing.
void DesktopNotice::close(uint id)
{
#ifdef QUVA_HAVE_DBUS
    QDBusMessage call = QDBusMessage::createMethodCall(Service, Path, Interface, QStringLiteral("CloseNotification"));
    call << id;
    QDBusConnection::sessionBus().send(call);
#else
    Q_UNUSED(id);
#endif
}

void DesktopNotice::actionInvoked(uint id, const QString &action)
{
    // The stored ids are 0 while nothing is shown, so an incoming 0 must be ruled out before
    // comparing.
    if (id != 0 && (id == m_id || id == m_testId || id == m_outageId) && action == QLatin1String("default"))
        emit activated();
}

// Forgetting the id makes the next post() open a new notification rather than replace a closed
// one. The test and outage notices are forgotten silently; closed() concerns the waiting
// customers' notice alone.
void DesktopNotice::notificationClosed(uint id, uint reason)
{
    if (id == 0)
        return;
    if (id == m_testId)
        m_testId = 0;
    if (id == m_outageId)
        m_outageId = 0;
    if (id != m_id)
        return;
    m_id = 0;
    // A closing that came from a CloseNotification call is not reported as the agent's choice.
    if (reason != ClosedByCall)
        emit closed();
}
