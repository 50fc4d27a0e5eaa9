#pragma once

// The main window as the session controller sees it, for tests: a log of
// every call and the menu states it was given.

#include "core/sessionhost.h"

#include <QStringList>

class FakeHost : public SessionHost
{
public:
    QStringList calls;
    bool foreground = false;
    bool settingEnabled = true;
    bool setSysEnabled = false;

    void setSettingsMenus(bool setting, bool setSys) override
    {
        settingEnabled = setting;
        setSysEnabled = setSys;
    }
    bool isForegroundWindow() const override { return foreground; }
    void RaiseAttention() override { calls << QStringLiteral("raise"); }
    void StopAttention() override { calls << QStringLiteral("stop"); }
    void ConfirmExitGuarded() override { calls << QStringLiteral("confirmExit"); }
    void unloadAfterFailure() override { calls << QStringLiteral("unload"); }
};
