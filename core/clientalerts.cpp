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
    const AlertPolicy::Actions actions = m_controller->testAlerts();
    // The test only shows the window; the attention signal stays as it is.
    if (actions.lift)
        m_window.raise();
    if (actions.blink && !m_window.isAttentionOn()) {
        m_window.startBlinking();
        QTimer::singleShot(AlertPolicy::TestBlinkMs, this, &ClientAlerts::stopTestBlink);
    }
}

void ClientAlerts::stopTestBlink()
{
    if (m_controller->policy().testBlinkEnded().stopBlink)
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
