/*
 * Joins the alert controller to the main window, the room reader, the notification and the sound.
 * The constructor makes these parts, hands the controller its settings and connects the signals;
 * after that most methods only pass calls on. The controller holds the current settings, so
 * settings() and apply() go through it.
 */
#include "shell/alerts/clientalerts.h"

#include "shell/alerts/alertcontroller.h"
#include "shell/alerts/alertsound.h"
#include "shell/alerts/consolerooms.h"
#include "shell/alerts/desktopnotice.h"
#include "shell/apitary.h"
#include "shell/framedwindow.h"

#include <QGuiApplication>
#include <QWindow>

// The controller takes references to the three parts before it, and members are initialised in the
// order the class declares them, so it has to stay declared after them.
ClientAlerts::ClientAlerts(FramedWindow &window, WebEngineBrowser &wb1)
    : QObject(&window),
      m_window(window),
      m_rooms(std::make_unique<ConsoleRooms>(wb1)),
      m_notice(std::make_unique<DesktopNotice>()),
      m_sound(AlertSound::forThisDesktop()),
      m_controller(new AlertController(*m_rooms, *m_notice, *m_sound, this))
{
    // Passed as a function so that the tray's current icon is looked up at each use, not fixed
    // here.
    m_notice->setTrayIcon([this] { return m_window.tray()->trayIcon(); });
    m_controller->setFocusCheck([this] { return m_window.isActiveWindow(); });
    m_controller->setSettings(AlertSettings::read());
    connect(m_notice.get(), &DesktopNotice::activated, m_controller, &AlertController::noticeActivated);
    connect(m_notice.get(), &DesktopNotice::closed, m_controller, &AlertController::noticeClosed);
    connect(m_controller, &AlertController::activationRequested, &window, &FramedWindow::bringToFront);
    connect(qApp, &QGuiApplication::focusWindowChanged, this, &ClientAlerts::windowFocusChanged);
}

// Defined here because the unique_ptr members need the complete types, which the header only
// forward-declares.
ClientAlerts::~ClientAlerts() = default;

const AlertSettings &ClientAlerts::settings() const
{
    return m_controller->settings();
}

void ClientAlerts::apply(const AlertSettings &settings)
{
    const bool wasBlinking = m_window.isAttentionOn();
    m_controller->setSettings(settings);
    // Switched off while the icon blinks: it stops now, not at the next room.
    if (wasBlinking && !settings.blinkTray)
        m_window.StopAttention();
}

void ClientAlerts::roomsMayHaveChanged()
{
    m_controller->roomsMayHaveChanged();
}

void ClientAlerts::testAlerts()
{
    m_controller->testAlerts();
}

void ClientAlerts::withdraw()
{
    m_notice->withdraw();
}

void ClientAlerts::windowFocusChanged()
{
    // The focus window is null when the application loses focus, and it may be another window of
    // the client, such as a dialog. Only the main window counts.
    const QWindow *focused = QGuiApplication::focusWindow();
    if (focused && focused == m_window.windowHandle())
        m_controller->windowFocused();
}
