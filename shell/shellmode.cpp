#include "shell/shellmode.h"

#include "shell/framegeometry.h"

#include <cmath>

namespace Twips {
double fromPixels(double px) { return px * PerPixel; }
double toPixels(double twips) { return twips / PerPixel; }
}

QRect NormalBounds::toPixels() const
{
    return QRect(qRound(Twips::toPixels(Left)), qRound(Twips::toPixels(Top)),
                 qRound(Twips::toPixels(Width)), qRound(Twips::toPixels(Height)));
}

NormalBounds normalBoundsFromPixels(const QRect &px)
{
    NormalBounds b;
    b.Width = float(Twips::fromPixels(px.width()));
    b.Height = float(Twips::fromPixels(px.height()));
    // Halves go to even, as the saved bounds always have.
    b.Left = qint32(std::nearbyint(Twips::fromPixels(px.x())));
    b.Top = float(Twips::fromPixels(px.y()));
    return b;
}

QRect WorkArea::toPixels() const
{
    return QRect(qRound(Twips::toPixels(left)), qRound(Twips::toPixels(top)),
                 qRound(Twips::toPixels(width)), qRound(Twips::toPixels(height)));
}

WorkArea GetWorkArea(const QRect &primaryWorkAreaPx)
{
    const auto twips = [](int px) { return qint32(std::lround(Twips::fromPixels(px))); };
    return WorkArea{twips(primaryWorkAreaPx.x()), twips(primaryWorkAreaPx.y()),
                    twips(primaryWorkAreaPx.width()), twips(primaryWorkAreaPx.height())};
}

std::optional<TrayMenuEnabling> trayMenuEnablingFor(ShellMode mode)
{
    switch (mode) {
    case ShellMode::Hidden:
        return TrayMenuEnabling{true, false, true, false};
    case ShellMode::Minimized:
        return TrayMenuEnabling{true, false, true, true};
    case ShellMode::Normal:
        return TrayMenuEnabling{true, true, false, true};
    case ShellMode::Maximized:
        return TrayMenuEnabling{false, true, true, true};
    }
    return std::nullopt;
}

ShellModeMachine::ShellModeMachine(ShellWindowOps &window)
    : m_window(window)
{
}

void ShellModeMachine::RestoreWindow()
{
    m_window.showWindow();
    m_window.setWindowStateNormal();
    // The resize this raises may re-enter through windowStateChanged() while
    // the mode is still Minimized; the nested call sets the same bounds and
    // so ends without another resize. The saved bounds stay as they are: a
    // screen that has since shrunk only cuts them for as long as it is there.
    const QRect saved = m_normalBounds.toPixels();
    m_spread = false;
    m_window.setWindowBounds(
        fitIntoScreen(saved, m_window.availableGeometryAt(saved), m_window.minimumTrackSize()));
    m_window.showWindow();
    m_window.focusWindow();
    m_mode = ShellMode::Normal;
    m_hiddenToTaskbar = false;
    UpdateTrayMenu();
    m_window.resetCaptionButtons();
}

void ShellModeMachine::HideWindow()
{
    m_window.resetCaptionButtons();
    SaveNormalBounds();
    // Without a tray host a hidden window could never be brought back, so it
    // goes to the taskbar instead and a restore from there counts as one of
    // ours. A tray host that appears later works as usual from then on.
    if (m_window.isTrayAvailable()) {
        m_window.hideWindow();
        m_hiddenToTaskbar = false;
    } else {
        m_window.setWindowStateMinimized();
        m_hiddenToTaskbar = true;
    }
    m_mode = ShellMode::Hidden;
    UpdateTrayMenu();
}

void ShellModeMachine::MinimizeWindow()
{
    // No bounds are saved: a later restore puts back those saved last.
    m_window.setWindowStateMinimized();
    m_mode = ShellMode::Minimized;
    m_hiddenToTaskbar = false;
    UpdateTrayMenu();
}

void ShellModeMachine::MaximizeWindow()
{
    SaveNormalBounds();
    m_window.showWindow();
    m_mode = ShellMode::Maximized;
    m_hiddenToTaskbar = false;
    const WorkArea area = GetWorkArea(m_window.primaryWorkArea());
    m_window.setWindowStateNormal();
    m_spread = true;
    m_window.setWindowBounds(area.toPixels());
    m_window.focusWindow();
    UpdateTrayMenu();
    m_window.resetCaptionButtons();
}

void ShellModeMachine::SaveNormalBounds()
{
    // The work area is not the agent's size: restoring to it would leave a
    // "normal" window that the maximize button cannot visibly change.
    if (m_spread)
        return;
    m_normalBounds = normalBoundsFromPixels(m_window.windowBounds());
    if (m_normalBoundsSaved)
        m_normalBoundsSaved();
}

void ShellModeMachine::UpdateTrayMenu()
{
    if (const auto enabling = trayMenuEnablingFor(m_mode))
        m_window.applyTrayMenu(*enabling);
}

void ShellModeMachine::toggleMaximized()
{
    if (m_mode == ShellMode::Maximized)
        RestoreWindow();
    else
        MaximizeWindow();
}

void ShellModeMachine::windowStateChanged()
{
    if (m_window.isWindowStateMinimized())
        return;
    if (m_mode == ShellMode::Minimized || (m_mode == ShellMode::Hidden && m_hiddenToTaskbar))
        RestoreWindow();
}

void ShellModeMachine::trayActivated()
{
    if (m_window.isWindowStateMinimized()) {
        m_window.setWindowStateNormal();
        // Where the state change is reported later (X11), the restore that
        // the layout would run is done here; if it already ran, the mode is
        // Normal by now.
        if (m_mode == ShellMode::Minimized)
            RestoreWindow();
    }
    m_window.showWindow();
    m_window.focusWindow();
    // Shown from hidden at the bounds it had: still spread if it was.
    m_mode = shownMode();
    m_hiddenToTaskbar = false;
}

void ShellModeMachine::raiseForAttention()
{
    m_window.resetCaptionButtons();
    // The window comes back at the bounds it has; a spread window stays
    // Maximized, so that the maximize button restores it.
    m_mode = shownMode();
    m_hiddenToTaskbar = false;
    // Restore first: raising a window that is iconic or unmapped has no
    // effect under X11. Neither step takes the keyboard from the program
    // (or the chat window) the agent is typing in.
    m_window.showWithoutActivating();
    m_window.raiseAboveOthersOnce();
}
