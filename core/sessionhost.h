#pragma once

// What the session controller asks of the main window.
class SessionHost
{
public:
    virtual ~SessionHost() = default;
    // `mnuH_setting` and `mnuH_setSys` of the settings sub-menu.
    virtual void setSettingsMenus(bool settingEnabled, bool setSysEnabled) = 0;
    virtual bool isForegroundWindow() const = 0;
    virtual void RaiseAttention() = 0;
    virtual void StopAttention() = 0;
    // The exit question behind its guard (the page's "loginout" signal).
    virtual void ConfirmExitGuarded() = 0;
    // The program unloads itself after a failure: shutdown with logout.
    virtual void unloadAfterFailure() = 0;
};
