#pragma once

#include <QRect>
#include <QtGlobal>

#include <functional>
#include <optional>

// The main window's own notion of how it is shown. The window system's
// maximized state is never used: Maximized means a normal window that covers
// the primary screen's work area. Stored as a 16-bit value so that an
// out-of-range mode can be represented (it changes no tray entry).
enum class ShellMode : qint16 {
    Hidden = 0,
    Minimized = 1,
    Normal = 2,
    Maximized = 3,
};

// Window geometry on the screen is kept in twips, 15 per device-independent
// pixel, so that the saved bounds round-trip exactly.
namespace Twips {
constexpr int PerPixel = 15;
double fromPixels(double px);
double toPixels(double twips);
}

// The bounds RestoreWindow puts back, in twips. Left is a full 32-bit
// integer: a 16-bit field only reaches about 2184 px, which loses windows
// placed on a monitor to the right of the primary one.
struct NormalBounds {
    float Width = 0;
    float Height = 0;
    float Top = 0;
    qint32 Left = 0;

    QRect toPixels() const;
    friend bool operator==(const NormalBounds &, const NormalBounds &) = default;
};

NormalBounds normalBoundsFromPixels(const QRect &px);

// The primary screen's work area as left, top, width and height in twips.
struct WorkArea {
    qint32 left = 0;
    qint32 top = 0;
    qint32 width = 0;
    qint32 height = 0;

    QRect toPixels() const;
    friend bool operator==(const WorkArea &, const WorkArea &) = default;
};

WorkArea GetWorkArea(const QRect &primaryWorkAreaPx);

// Enabled states of the first four tray-menu entries.
struct TrayMenuEnabling {
    bool maximize = true;
    bool minimize = true;
    bool restore = true;
    bool hide = true;
    friend bool operator==(const TrayMenuEnabling &, const TrayMenuEnabling &) = default;
};

// No value for a mode outside 0..3: the entries are then left as they are.
std::optional<TrayMenuEnabling> trayMenuEnablingFor(ShellMode mode);

// What the mode machine needs from a window. The widget implements it; the
// tests use a recording fake.
class ShellWindowOps
{
public:
    virtual ~ShellWindowOps() = default;

    virtual void showWindow() = 0;
    virtual void hideWindow() = 0;
    virtual void setWindowStateNormal() = 0;
    virtual void setWindowStateMinimized() = 0;
    virtual bool isWindowStateMinimized() const = 0;
    // Device-independent pixels, the window's outer bounds.
    virtual QRect windowBounds() const = 0;
    virtual void setWindowBounds(const QRect &bounds) = 0;
    virtual void focusWindow() = 0;
    // Shows the window, restored from hidden or minimized, without taking
    // the keyboard focus.
    virtual void showWithoutActivating() = 0;
    // Brings the window above all others once, without keeping it on top
    // and without taking the keyboard focus.
    virtual void raiseAboveOthersOnce() = 0;
    virtual QRect primaryWorkArea() const = 0;
    // The available area of the screen that bounds lie on (device-independent
    // pixels), empty when there is no screen.
    virtual QRect availableGeometryAt(const QRect &bounds) const = 0;
    // The smallest size the window may have where the screen has room.
    virtual QSize minimumTrackSize() const = 0;
    virtual bool isTrayAvailable() const = 0;
    virtual void applyTrayMenu(const TrayMenuEnabling &enabling) = 0;
    virtual void resetCaptionButtons() = 0;
};

// The four mode operations and the events that change ShellMode.
class ShellModeMachine
{
public:
    explicit ShellModeMachine(ShellWindowOps &window);

    ShellMode shellMode() const { return m_mode; }
    void setShellMode(ShellMode mode) { m_mode = mode; }
    const NormalBounds &normalBounds() const { return m_normalBounds; }
    // True while "hidden" means minimized to the taskbar because no tray
    // host was there to bring the window back from.
    bool isHiddenToTaskbar() const { return m_hiddenToTaskbar; }

    void RestoreWindow();
    void HideWindow();
    void MinimizeWindow();
    void MaximizeWindow();
    void SaveNormalBounds();
    // Told after every SaveNormalBounds that saved bounds (so that they can
    // be kept beyond this run); runs at start-up, hide and maximize, never
    // while the window is dragged.
    void setNormalBoundsSaved(std::function<void()> saved) { m_normalBoundsSaved = std::move(saved); }
    void UpdateTrayMenu();
    // True while the window covers the work area by our own maximize, also
    // while it is hidden or minimized from there.
    bool isSpreadOverWorkArea() const { return m_spread; }

    // The maximize/restore caption button and the title-bar double click.
    void toggleMaximized();
    // The layout found the window no longer minimized: a restore the window
    // system performed (taskbar, tray) reaches the mode machine here.
    void windowStateChanged();
    // Left click on the tray icon.
    void trayActivated();
    // The window-side steps of the attention signal; the caller starts the
    // blinking afterwards.
    void raiseForAttention();

private:
    ShellWindowOps &m_window;
    ShellMode m_mode = ShellMode::Normal;
    NormalBounds m_normalBounds;
    bool m_hiddenToTaskbar = false;
    bool m_spread = false;
    std::function<void()> m_normalBoundsSaved;

    // The mode a window shown again at its current bounds is in.
    ShellMode shownMode() const { return m_spread ? ShellMode::Maximized : ShellMode::Normal; }
};
