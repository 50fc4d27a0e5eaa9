#pragma once

#include "shell/alerts/alertsettings.h"

#include <QObject>
#include <QPointer>

#include <memory>

class AlertController;
class AlertSettingsDialog;
class AlertSound;
class ConsoleRooms;
class DesktopNotice;
class FramedWindow;
class WebEngineBrowser;

// The client's alerts for waiting customers, put together for the main
// window: the room list of `WB1`, the desktop notification (the tray balloon
// where the desktop has no notification service), the sound, and the agent's
// settings with their dialog.
class ClientAlerts : public QObject
{
    Q_OBJECT
public:
    ClientAlerts(FramedWindow &window, WebEngineBrowser &wb1);
    ~ClientAlerts() override;

    const AlertSettings &settings() const;
    // Stores nothing; applies at once.
    void apply(const AlertSettings &settings);
    AlertController &controller() const { return *m_controller; }

    // A console title arrived that may mean a change of the waiting rooms.
    void roomsMayHaveChanged();
    // "提醒设置(&A)...": the dialog, opened once and brought back after.
    void openSettingsDialog();
    AlertSettingsDialog *settingsDialog() const;
    // The agent's test: every alert that is on, at once.
    void testAlerts();
    // The client ends: no notification stays behind.
    void withdraw();

private:
    void windowFocusChanged();
    void settingsChosen(const AlertSettings &settings);
    void stopTestBlink();

    FramedWindow &m_window;
    std::unique_ptr<ConsoleRooms> m_rooms;
    std::unique_ptr<DesktopNotice> m_notice;
    std::unique_ptr<AlertSound> m_sound;
    AlertController *m_controller;
    QPointer<AlertSettingsDialog> m_dialog;
};
