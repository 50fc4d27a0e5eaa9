#include "core/clientalerts.h"

#include "core/alertcontroller.h"
#include "shell/alerts/alertsettingsdialog.h"
#include "shell/alerts/alertsound.h"
#include "shell/alerts/desktopnotice.h"
#include "shell/apitary.h"
#include "shell/framedwindow.h"
#include "shell/shellmenus.h"
#include "settings/settingsstore.h"

#include <QGuiApplication>
#include <QTimer>
#include <QWindow>

ClientAlerts::ClientAlerts(FramedWindow &window)
    : QObject(&window),
      m_window(window),
      m_notice(std::make_unique<DesktopNotice>()),
      m_sound(AlertSound::forThisDesktop()),
      m_controller(new AlertController(*m_notice, *m_sound, this))
{
    m_notice->setTrayIcon([this] { return m_window.tray()->trayIcon(); });
    m_controller->setFocusCheck([this] { return m_window.isActiveWindow(); });
    m_controller->setSettings(AlertSettings::read());
    connect(m_notice.get(), &DesktopNotice::activated, m_controller, &AlertController::noticeActivated);
    connect(m_notice.get(), &DesktopNotice::closed, m_controller, &AlertController::noticeClosed);
    connect(m_controller, &AlertController::activationRequested, &window, &FramedWindow::bringToFront);
    connect(qApp, &QGuiApplication::focusWindowChanged, this, &ClientAlerts::windowFocusChanged);
    connect(window.menus(), &ShellMenus::alertSettingsRequested, this, &ClientAlerts::openSettingsDialog);
}

namespace {
// How long the test blinks the tray icon.
constexpr int TestBlinkMs = 5000;
}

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

void ClientAlerts::snapshotArrived(const ConsoleSnapshot &snapshot)
{
    m_controller->snapshotArrived(snapshot);
}

void ClientAlerts::consoleEnded()
{
    m_controller->consoleEnded();
}

void ClientAlerts::openSettingsDialog()
{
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
    apply(settings);
    if (!settings.write() && m_dialog)
        m_dialog->showNotStored(APIREG::SettingsLocation());
}

void ClientAlerts::testAlerts()
{
    const AlertSettings &chosen = settings();
    if (chosen.liftWindow)
        m_window.raise();
    if (chosen.blinkTray && !m_window.isAttentionOn()) {
        m_window.startBlinking();
        QTimer::singleShot(TestBlinkMs, this, &ClientAlerts::stopTestBlink);
    }
    m_controller->testAlerts();
}

void ClientAlerts::stopTestBlink()
{
    // A customer who came meanwhile keeps the icon blinking.
    if (m_controller->decision().rooms().count == 0)
        m_window.StopAttention();
}

void ClientAlerts::withdraw()
{
    m_notice->withdraw();
}

void ClientAlerts::windowFocusChanged()
{
    const QWindow *focused = QGuiApplication::focusWindow();
    if (focused && focused == m_window.windowHandle())
        m_controller->windowFocused();
}
