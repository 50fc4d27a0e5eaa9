#pragma once

#include "shell/alerts/waitingrooms.h"

#include <QObject>
#include <QPointer>

#include <functional>
#include <optional>

class QDBusPendingCallWatcher;
class QSystemTrayIcon;

// The texts of the notification for waiting customers. The body is plain
// text: addresses and times come from the page; it is escaped where it goes
// into the notification's markup.
namespace NoticeText {
// A field of the body at most this long, ellipsis included.
inline constexpr int FieldLength = 200;
QString summary();
// One field from the page as the body shows it: without bidi controls and
// cut at FieldLength characters.
QString field(const QString &text);
QString body(const WaitingRooms &rooms);
QString markup(const QString &text);
QString testSummary();
QString testBody();
// How long a customer has waited: "45 秒", "1 分 20 秒".
QString waitText(qint64 seconds);
QString outageSummary();
QString outageBody();
}

// How the alerts show and take away the notice for waiting customers.
class AlertNotice
{
public:
    virtual ~AlertNotice() = default;
    virtual void post(const WaitingRooms &rooms, bool urgent) = 0;
    virtual void withdraw() = 0;
    // The settings dialog's test: a notice of its own that goes away by itself.
    virtual void postTest(bool urgent) = 0;
    // The lists have not answered for a while: a notice of its own, of
    // normal urgency, until they answer again.
    virtual void postOutage() = 0;
    virtual void withdrawOutage() = 0;
};

// One desktop notification for waiting customers, through the freedesktop
// notification service on the session bus: updated in place while customers
// wait, withdrawn when nobody does. Where the service is missing, the tray
// icon's balloon stands in; where neither is there, nothing is shown.
class DesktopNotice : public QObject, public AlertNotice
{
    Q_OBJECT
public:
    static inline const QString Service = QStringLiteral("org.freedesktop.Notifications");
    static inline const QString Path = QStringLiteral("/org/freedesktop/Notifications");

    explicit DesktopNotice(QObject *parent = nullptr);
    ~DesktopNotice() override;

    // The tray icon whose balloon stands in when the service is missing;
    // asked each time, since the icon comes and goes with the tray.
    void setTrayIcon(std::function<QSystemTrayIcon *()> icon) { m_trayIcon = std::move(icon); }

    void post(const WaitingRooms &rooms, bool urgent) override;
    void withdraw() override;
    void postTest(bool urgent) override;
    // A change the client made for the agent (his state set or put back): a
    // notice of normal urgency that goes away by itself.
    void postStateChange(const QString &text);
    void postOutage() override;
    void withdrawOutage() override;

signals:
    // The agent chose the notification (its default action, or the balloon).
    void activated();
    // The agent (or the desktop) closed it.
    void closed();

private slots:
    void actionInvoked(uint id, const QString &action);
    void notificationClosed(uint id, uint reason);

private:
    struct Request
    {
        QString summary;
        QString body;
        bool urgent = true;
        bool persistent = true;  // stays until withdrawn
        int waiting = 0;
    };
    void send(const Request &request, uint replaces, std::function<void(uint id)> shown);
    void sendNext();
    void showBalloon(const Request &request);
    void close(uint id);

    std::function<QSystemTrayIcon *()> m_trayIcon;
    QPointer<QSystemTrayIcon> m_balloonIcon;
    uint m_id = 0;          // the waiting customers' notification shown
    uint m_testId = 0;
    uint m_stateId = 0;
    uint m_outageId = 0;
    bool m_outageShown = false;
    bool m_busy = false;    // a Notify for it has not been answered yet
    std::optional<Request> m_next;  // what it should show once answered
    bool m_withdrawNext = false;
    int m_balloonWaiting = 0;  // customers the last balloon told of
};
