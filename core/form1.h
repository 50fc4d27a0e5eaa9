#pragma once

#include "core/sessionhost.h"
#include "core/shutdownsequence.h"
#include "shell/framedwindow.h"
#include "shell/waitrecord/waitrecordwindow.h"
#include "shell/windowplace.h"

#include <QElapsedTimer>
#include <QPointer>

#include <memory>

class AutoAway;
class BrowserSession;
class ClientAlerts;
class ClientWaitRecord;
class ConsoleStateDriver;
class IdleWatch;
class ScreenLockWatch;
struct AlertSettings;
struct ConsoleSnapshot;
class Dialogs;
class Downloads;
class KeychainVault;
class QAction;
class QTimer;
class SessionController;
class WebEngineBrowser;

// The main window: the borderless frame hosting `WB1` (and the hidden `wb2`),
// owning the session controller; runs the start-up sequence, the exit
// question and shutdown.
class Form1 : public FramedWindow, public SessionHost
{
    Q_OBJECT
public:
    // Why the window is being closed.
    enum class UnloadMode { UserClose = 0, Program = 1, SystemSession = 2, TaskManager = 3 };

    explicit Form1(Dialogs &dialogs, QWidget *parent = nullptr);
    ~Form1() override;

    // The start-up sequence; the window is shown afterwards.
    void load();
    // The exit question of the two Exit menu entries.
    void ConfirmExit();
    // Ends the program in order: tray icon, page unload, logout request.
    void unload(UnloadMode mode);

    SessionController &session() const { return *m_session; }
    WebEngineBrowser &wb1() const { return *m_wb1; }
    WebEngineBrowser &wb2() const { return *m_wb2; }
    ClientAlerts &alerts() const { return *m_alerts; }
    // The record of customers' waits, and "等待记录" once opened.
    ClientWaitRecord &waitRecord() const { return *m_waits; }
    WaitRecordWindow *waitRecordWindow() const { return m_waitWindow; }
    void openWaitRecord();
    AutoAway &autoAway() const { return *m_autoAway; }
    ScreenLockWatch &screenLock() const { return *m_screenLock; }
    IdleWatch &idleWatch() const { return *m_idle; }
    // Files the pages offer, from `WB1` and every window it opens.
    Downloads &downloads() const { return *m_downloads; }
    QAction *menuAction(const QString &objectName) const;

    // SessionHost
    void setSettingsMenus(bool settingEnabled, bool setSysEnabled) override;
    bool isForegroundWindow() const override;
    void RaiseAttention() override;
    void StopAttention() override;
    void ConfirmExitGuarded() override;
    void unloadAfterFailure() override;

signals:
    // Shutdown has finished; the program ends.
    void unloaded();

protected:
    void closeEvent(QCloseEvent *event) override;
    void showEvent(QShowEvent *event) override;
    void hideEvent(QHideEvent *event) override;

private:
    void connectMenus();
    void continueShutdown();
    void finishUnload();
    bool askExit();
    void connectAway();
    void applyAwayChoices(const AlertSettings &settings);
    void consoleSnapshot(const ConsoleSnapshot &snapshot);
    void updatePresence();

    Dialogs &m_dialogs;
    BrowserSession *m_browserSession;
    std::unique_ptr<WebEngineBrowser> m_wb1;
    std::unique_ptr<WebEngineBrowser> m_wb2;
    KeychainVault *m_vault;
    SessionController *m_session;
    Downloads *m_downloads;
    WindowPlaceMemory m_place;
    ClientAlerts *m_alerts;
    ClientWaitRecord *m_waits;
    std::unique_ptr<ConsoleStateDriver> m_stateDriver;
    std::unique_ptr<AutoAway> m_autoAway;
    ScreenLockWatch *m_screenLock;
    IdleWatch *m_idle;
    QPointer<WaitRecordWindow> m_waitWindow;
    bool m_consoleSaysAway = false;
    ShutdownSequence m_shutdown;
    QElapsedTimer m_shutdownClock;
    QTimer *m_shutdownTimer;
    qint16 m_exitGuard = 0;
    bool m_consoleShown = false;
    bool m_shownOnce = false;
    bool m_unloading = false;
    bool m_unloaded = false;
};
