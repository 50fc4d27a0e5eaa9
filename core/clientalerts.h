#pragma once

#include "browser/pages/consolesnapshot.h"
#include "shell/alerts/alertsettings.h"

#include <QObject>
#include <QPointer>

#include <memory>

class AlertController;
class AlertSettingsDialog;
class AlertSound;
class DesktopNotice;
class FramedWindow;
class LauncherBadge;

// The client's alerts for waiting customers, put together for the main
// window: fed with the console's snapshots, they drive the desktop
// notification (the tray balloon where the desktop has no notification
// service) and the sound, with the agent's settings and their dialog.
class ClientAlerts : public QObject
{
    Q_OBJECT
public:
    explicit ClientAlerts(FramedWindow &window);
    ~ClientAlerts() override;

    const AlertSettings &settings() const;
    // Stores nothing; applies at once.
    void apply(const AlertSettings &settings);
    AlertController &controller() const { return *m_controller; }

    // The console's title says a customer waits: the window lifted and the
    // tray blinking, as the agent chose.
    void customerWaits(bool windowInFront);
    // What the console said at the end of a cycle.
    void snapshotArrived(const ConsoleSnapshot &snapshot);
    // The page no longer holds the console.
    void consoleEnded();
    // The agent logged in again: a pause "直到下次登录" ends.
    void loggedIn();
    // "暂停提醒": for so many minutes, or until the next login when 0.
    void pause(int minutes);
    // "提醒设置(&A)...": the dialog, opened once and brought back after.
    void openSettingsDialog();
    AlertSettingsDialog *settingsDialog() const;
    // The agent's test: every alert that is on, at once.
    void testAlerts();
    // The client ends: no notification stays behind.
    void withdraw();
    // Tells the agent of a change the client made for him (normal urgency).
    void tellStateChange(const QString &text);

signals:
    // The agent's choices as they apply now (at once when changed).
    void settingsApplied(const AlertSettings &settings);

private:
    void windowFocusChanged();
    void settingsChosen(const AlertSettings &settings);
    void stopTestBlink();
    // The tray's tip and picture and the launcher's count, as things stand.
    void showState();

    FramedWindow &m_window;
    std::unique_ptr<DesktopNotice> m_notice;
    std::unique_ptr<AlertSound> m_sound;
    AlertController *m_controller;
    QPointer<AlertSettingsDialog> m_dialog;
    std::unique_ptr<LauncherBadge> m_badge;
    int m_waiting = 0;
    bool m_outage = false;
    QString m_pausedUntil;  // "HH:mm" of a timed pause
    bool m_withdrawn = false;  // the client ends: the tray is gone
};
