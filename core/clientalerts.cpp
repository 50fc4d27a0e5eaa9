/*
 * Connects the alert controller with the main window, its tray and menus, the desktop notice, the
 * sound and the launcher badge. Console events go to the controller first, and showState() then
 * redraws the tray tip, the menu and the badge from the counts kept here. Lifting and blinking are
 * done here on the window, following the Actions that the policy returns. withdraw() is the last
 * step of a run: after it showState() does nothing.
 */
#include "core/clientalerts.h"

#include "core/alertcontroller.h"
#include "shell/alerts/alertsettingsdialog.h"
#include "shell/alerts/alertsound.h"
#include "shell/alerts/desktopnotice.h"
#include "shell/alerts/launcherbadge.h"
#include "shell/alerts/traytip.h"
#include "shell/apitary.h"
#include "shell/framedwindow.h"
#include "shell/shellmenus.h"
#include "settings/settingsstore.h"

#include <QDateTime>
#include <QGuiApplication>
#include <QTimer>
#include <QWindow>

// The controller takes references to the notice and the sound, so the header must declare those
// two members before it.
ClientAlerts::ClientAlerts(FramedWindow &window)
    : QObject(&window),
      m_window(window),
      m_notice(std::make_unique<DesktopNotice>()),
      m_sound(AlertSound::forThisDesktop()),
      m_controller(new AlertController(*m_notice, *m_sound, this)),
      m_badge(std::make_unique<LauncherBadge>())
{
    // A callback, so the tray icon is fetched when the notice asks for it and not fixed here.
    m_notice->setTrayIcon([this] { return m_window.tray()->trayIcon(); });
    m_controller->setFocusCheck([this] { return m_window.isActiveWindow(); });
    // Goes straight to the controller and not through apply(), so settingsApplied is not emitted
    // while the object is being built.
    m_controller->setSettings(AlertSettings::read());
    connect(m_notice.get(), &DesktopNotice::activated, m_controller, &AlertController::noticeActivated);
    connect(m_notice.get(), &DesktopNotice::closed, m_controller, &AlertController::noticeClosed);
    connect(m_controller, &AlertController::activationRequested, &window, &FramedWindow::bringToFront);
    connect(qApp, &QGuiApplication::focusWindowChanged, this, &ClientAlerts::windowFocusChanged);
    connect(window.menus(), &ShellMenus::alertSettingsRequested, this, &ClientAlerts::openSettingsDialog);
    // A customer waiting too long: lifted again, whatever the agent works in.
    connect(m_controller, &AlertController::liftRequested, this, [this] { customerWaits(false); });
    connect(window.menus(), &ShellMenus::pauseRequested, this, &ClientAlerts::pause);
    connect(window.menus(), &ShellMenus::resumeRequested, this, [this] {
        m_controller->resume();
        showState();
    });
}

// Defined here because the unique_ptr members need the complete types, which the header only
// declares.
ClientAlerts::~ClientAlerts() = default;

const AlertSettings &ClientAlerts::settings() const
{
    return m_controller->settings();
}

void ClientAlerts::apply(const AlertSettings &settings)
{
    // Switched off while the icon blinks: it stops now, not at the next room.
    if (m_controller->setSettings(settings).stopBlink && m_window.isAttentionOn())
        m_window.StopAttention();
    emit settingsApplied(settings);
}

void ClientAlerts::tellStateChange(const QString &text)
{
    m_notice->postStateChange(text);
}

void ClientAlerts::customerWaits(bool windowInFront)
{
    // The policy drops both actions when the window is in front. The controller's liftRequested
    // comes in with false for that reason, so a long wait lifts the window even while the agent
    // works in it.
    const AlertPolicy::Actions actions = m_controller->policy().customerWaits(windowInFront);
    if (actions.lift) {
        // Lifting starts the blink with it.
        m_window.RaiseAttention();
        if (!actions.blink)
            m_window.StopAttention();
    } else if (actions.blink) {
        m_window.startBlinking();
    }
}

void ClientAlerts::snapshotArrived(const ConsoleSnapshot &snapshot)
{
    // The controller goes first; showState() then asks it whether alerts are paused.
    m_controller->snapshotArrived(snapshot);
    m_waiting = int(snapshot.waiting.size());
    m_outage = snapshot.connectionLost;
    showState();
}

void ClientAlerts::consoleEnded()
{
    m_controller->consoleEnded();
    m_waiting = 0;
    m_outage = false;
    showState();
}

void ClientAlerts::loggedIn()
{
    m_controller->loggedIn();
    showState();
}

void ClientAlerts::pause(int minutes)
{
    // Widened before multiplying, since minutes times 60000 would overflow an int from 35792
    // minutes on.
    m_controller->pauseFor(qint64(minutes) * 60000);
    // The end as wall-clock time for the tray tip: 30 minutes from 14:50 shows "15:20". A pause
    // until the next login has no time to show.
    m_pausedUntil = minutes > 0 ? QDateTime::currentDateTime().addSecs(minutes * 60).toString(QStringLiteral("HH:mm"))
                                : QString();
    showState();
}

void ClientAlerts::showState()
{
    // A snapshot that comes late, after withdraw(), would otherwise put the count back on the
    // launcher.
    if (m_withdrawn)
        return;
    const bool paused = m_controller->isPaused();
    m_window.SetTrayTip(TrayTip::text({m_waiting, m_outage, paused, m_pausedUntil}));
    m_window.setServerUnreachable(m_outage);
    m_window.menus()->showPaused(paused);
    m_badge->show(m_waiting, m_waiting > 0 && !paused);
}

void ClientAlerts::openSettingsDialog()
{
    // The dialog deletes itself on closing and the QPointer then turns null, so the next request
    // builds a new one from the settings in force.
    if (!m_dialog) {
        m_dialog = new AlertSettingsDialog(settings(), &m_window);
        m_dialog->setAttribute(Qt::WA_DeleteOnClose);
        connect(m_dialog, &AlertSettingsDialog::settingsChanged, this, &ClientAlerts::settingsChosen);
        connect(m_dialog, &AlertSettingsDialog::testRequested, this, &ClientAlerts::testAlerts);
    }
    m_dialog->show();
    m_dialog->raise();
    m_dialog->activateWindow();
}

AlertSettingsDialog *ClientAlerts::settingsDialog() const
{
    return m_dialog;
}

void ClientAlerts::settingsChosen(const AlertSettings &settings)
{
    // Applied before storing, so the choice holds for this run even if the write fails. The dialog
    // may be gone by then, hence the check before it is told.
    apply(settings);
    if (!settings.write() && m_dialog)
        m_dialog->showNotStored(APIREG::SettingsLocation());
}

void ClientAlerts::testAlerts()
{
    const AlertPolicy::Actions actions = m_controller->testAlerts();
    // The test only shows the window; the attention signal stays as it is.
    if (actions.lift)
        m_window.raise();
    // If the icon blinks already, no timer is started, so the end of a test cannot stop a blink
    // that began for a customer.
    if (actions.blink && !m_window.isAttentionOn()) {
        m_window.startBlinking();
        QTimer::singleShot(AlertPolicy::TestBlinkMs, this, &ClientAlerts::stopTestBlink);
    }
}

void ClientAlerts::stopTestBlink()
{
    // The policy is asked when the timer fires, not when the test starts, so a customer who came
    // in between is counted.
    if (m_controller->policy().testBlinkEnded().stopBlink)
        m_window.StopAttention();
}

void ClientAlerts::withdraw()
{
    m_notice->withdraw();
    m_notice->withdrawOutage();
    m_badge->show(0, false);
    m_withdrawn = true;
}

void ClientAlerts::windowFocusChanged()
{
    // The signal comes for every window of the client, and with null when focus leaves it. Only
    // the main window ends the repeats; focusing the settings dialog does not. The null check
    // matters because windowHandle() can be null as well.
    const QWindow *focused = QGuiApplication::focusWindow();
    if (focused && focused == m_window.windowHandle())
        m_controller->windowFocused();
}
