#pragma once

#include "shell/attentionblink.h"
#include "shell/framegeometry.h"
#include "shell/form3.h"
#include "shell/linkopener.h"
#include "shell/shellmode.h"
#include "shell/titlebar.h"

#include <QPointer>
#include <QWidget>

#include <array>
#include <functional>
#include <memory>

class APITary;
class CaptionButton;
class QLabel;
class QTimer;
class ShellMenus;

// The client's borderless main window: its own title bar (TitleBar: skin
// TT, icon TT_icon, caption TT_caption; and the caption buttons
// CMD(0)..CMD(3)), the content below it (WB1), the layout of all of them,
// edge resizing, the rounded outline, the window modes with their two pop-up
// menus, the tray icon and the attention signal. The main window of the
// client derives from it.
class FramedWindow : public QWidget, private ShellWindowOps
{
    Q_OBJECT
public:
    static constexpr QSize StartSize{702, 769};
    static constexpr QSize MinimumTrackSize{400, 570};
    static constexpr QSize MaximumTrackSize{8000, 6000};
    static constexpr int ResizeBorderPixels = 5;

    explicit FramedWindow(QWidget *parent = nullptr);
    ~FramedWindow() override;

    // The window's part of the start-up, in its order: mode Normal, the
    // colour of the margins, the layout, the bounds kept for a restore and
    // the tray menu; then `startSession` (a first-run message it shows comes
    // before the window and the tray icon); then the caption, the tracking
    // limits, the resize band, `beforeTrayIcon`, and the tray icon with its
    // tip. The window is shown after it.
    void loadFrame(const std::function<void()> &startSession, const std::function<void()> &beforeTrayIcon = {});

    // The content (the browser view) that fills the window below the title bar.
    void setContent(QWidget *browserView);
    QWidget *content() const { return m_content; }

    ShellMode shellMode() const { return m_modes.shellMode(); }
    void setShellMode(ShellMode mode) { m_modes.setShellMode(mode); }
    const NormalBounds &normalBounds() const { return m_modes.normalBounds(); }

    void RestoreWindow() { m_modes.RestoreWindow(); }
    // Also what the user's close request does.
    void HideWindow() { m_modes.HideWindow(); }
    void MinimizeWindow() { m_modes.MinimizeWindow(); }
    void MaximizeWindow() { m_modes.MaximizeWindow(); }
    void SaveNormalBounds() { m_modes.SaveNormalBounds(); }
    void UpdateTrayMenu() { m_modes.UpdateTrayMenu(); }
    void ResetCaptionButtons();
    void LayoutFrame();

    // Tracking limits in device-independent pixels.
    void SetTrackLimits(int minWidth, int minHeight, int maxWidth, int maxHeight);
    qint16 borderWidth() const { return m_borderWidth; }
    void setBorderWidth(qint16 formUnits) { m_borderWidth = formUnits; }

    void AddTrayIcon();
    void SetTrayTip(const QString &text);
    void RemoveTrayIcon();

    void RaiseAttention();
    void StopAttention();
    bool isAttentionOn() const;
    // The agent works in the client: in this window or in any other of the
    // client's own (a chat room, a dialog, a message box). Lifting this
    // window then would cover what he types in.
    bool isForegroundWindow() const;
    // The tray half of the attention signal alone, for an agent who keeps
    // the window where it is.
    void startBlinking();
    QIcon restingPicture() const;
    // What a click on the tray icon does, and above the other windows: the
    // agent chose to go to the client (its notification, for one).
    void bringToFront();

    // The normal icon (the window's own) and the alert icon.
    static QIcon Picture1();
    static QIcon Picture2();
    // The tray's third picture, greyed, while the server does not answer.
    static QIcon OfflinePicture();
    void setServerUnreachable(bool unreachable);

    ShellMenus *menus() const { return m_menus; }
    APITary *tray() const { return m_tray; }
    QTimer *Timer2() const { return m_timer2; }
    CaptionButton *CMD(int index) const { return m_cmd.at(index); }
    TitleBar *TT() const { return m_tt; }
    QLabel *TT_icon() const { return m_tt->TT_icon(); }
    QLabel *TT_caption() const { return m_tt->TT_caption(); }

    // Base address of the help pages (default: the VendorSite setting).
    void setVendorSite(std::function<QString()> vendorSite);
    // How OpenLink reports a browser that cannot be started (default: a
    // message box with OK and no icon).
    void setInform(InformFunction inform) { m_inform = std::move(inform); }
    // Not owned; nullptr for the desktop's default browser.
    void setLinkOpener(LinkOpener *opener) { m_linkOpener = opener; }

signals:
    void refreshRequested();
    void serverSettingsRequested();
    void consoleSettingsRequested();
    void exitRequested();
    // SaveNormalBounds has saved the window's bounds (normalBounds()).
    void normalBoundsSaved();

protected:
    void resizeEvent(QResizeEvent *event) override;
    void changeEvent(QEvent *event) override;
    void mousePressEvent(QMouseEvent *event) override;
    void mouseMoveEvent(QMouseEvent *event) override;
    void mouseReleaseEvent(QMouseEvent *event) override;
    bool eventFilter(QObject *watched, QEvent *event) override;
    // Asks for the keyboard with the X server's time (a window manager that
    // prevents focus stealing refuses Qt's older one).
    void focusWindow() override;

private:
    // ShellWindowOps
    void showWindow() override;
    void hideWindow() override;
    void setWindowStateNormal() override;
    void setWindowStateMinimized() override;
    bool isWindowStateMinimized() const override;
    QRect windowBounds() const override;
    void setWindowBounds(const QRect &bounds) override;
    void showWithoutActivating() override;
    void raiseAboveOthersOnce() override;
    QRect primaryWorkArea() const override;
    QRect availableGeometryAt(const QRect &bounds) const override;
    QSize minimumTrackSize() const override { return m_trackMinimum; }
    bool isTrayAvailable() const override;
    void applyTrayMenu(const TrayMenuEnabling &enabling) override;
    void resetCaptionButtons() override { ResetCaptionButtons(); }

    void clearStaleIconicHint();
    void restoreFromIconAsNewWindow();
    void applyTrackLimitsFor(const QRect &bounds);
    void createTitleBar();
    void connectMenus();
    void captionButtonClicked(int index);
    void demandAttention();
    void demandAttentionAfterMap();
    void blinkTick();
    void openLink(const QString &address);
    bool isOwnSurface(const QPointF &pos) const;
    QPointF toFormUnits(const QPointF &pos) const;

    Form3 m_pictures;
    ShellModeMachine m_modes;
    AttentionBlink m_blink;
    qint16 m_borderWidth;
    QSize m_trackMinimum{0, 0}; // as asked for; the screen may cut it

    TitleBar *m_tt = nullptr;
    std::array<CaptionButton *, 4> m_cmd{};
    QPointer<QWidget> m_content;
    ShellMenus *m_menus = nullptr;
    APITary *m_tray = nullptr;
    QTimer *m_timer2 = nullptr;
    bool m_attentionAfterMap = false;
    bool m_activateAfterMap = false;
    bool m_serverUnreachable = false;  // the tray rests on OfflinePicture()   // the agent asked for the window before it was mapped

    // Set while the window follows the pointer itself, without a window
    // manager to resize it.
    bool m_resizing = false;
    FrameEdge m_resizeEdge = FrameEdge::None;
    QPoint m_pressGlobal;
    QRect m_pressBounds;

    InformFunction m_inform;
    LinkOpener *m_linkOpener = nullptr;
    std::unique_ptr<LinkOpener> m_desktopOpener;
};
