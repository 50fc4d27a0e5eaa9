#include "shell/framedwindow.h"

#include "shell/apitary.h"
#include "shell/captionbutton.h"
#include "shell/productnames.h"
#include "shell/shellartwork.h"
#include "shell/shelllog.h"
#include "shell/shellmenus.h"
#include "shell/x11activation.h"
#include "shell/x11maphints.h"
#include "settings/clientsettings.h"

#include <QApplication>
#include <QLabel>
#include <QMenu>
#include <QMessageBox>
#include <QMouseEvent>
#include <QScreen>
#include <QTimer>
#include <QWindow>

FramedWindow::FramedWindow(QWidget *parent)
    : QWidget(parent, Qt::Window | Qt::FramelessWindowHint)
    , m_modes(*this)
    , m_borderWidth(borderWidthForPixels(ResizeBorderPixels))
{
    setObjectName(QStringLiteral("Form1"));
    setWindowIcon(Picture1());
    setAutoFillBackground(true);
    QPalette back = palette();
    back.setColor(QPalette::Window, QColor(156, 197, 249));
    setPalette(back);
    setMouseTracking(true);

    m_modes.setNormalBoundsSaved([this] { emit normalBoundsSaved(); });
    createTitleBar();
    m_menus = new ShellMenus(this);
    m_menus->setVendorSite([] { return vendorSite(); });
    connectMenus();

    m_tray = new APITary(this);
    connect(m_tray, &APITary::leftClicked, this, [this] { m_modes.trayActivated(); });

    m_timer2 = new QTimer(this);
    m_timer2->setObjectName(QStringLiteral("Timer2"));
    m_timer2->setInterval(AttentionBlink::IntervalMs);
    connect(m_timer2, &QTimer::timeout, this, &FramedWindow::blinkTick);

    m_inform = [this](const QString &text, const QString &caption) {
        QMessageBox box(QMessageBox::NoIcon, caption, text, QMessageBox::Ok, this);
        box.exec();
    };

    // Centred in the primary screen's work area and cut to it: on a screen
    // shorter than the start size (or at a large scale factor) a centred
    // window would have its title bar above the top edge.
    const QScreen *screen = QGuiApplication::primaryScreen();
    setGeometry(startBounds(StartSize, screen ? screen->availableGeometry() : QRect()));
}

FramedWindow::~FramedWindow() = default;

bool FramedWindow::isForegroundWindow() const
{
    return QApplication::activeWindow() != nullptr;
}

void FramedWindow::createTitleBar()
{
    // Created bottom to top: the skin (with its icon and caption) lies below
    // the caption buttons.
    m_tt = new TitleBar(this);
    m_tt->setMovable([this] { return shellMode() == ShellMode::Normal; });
    connect(m_tt, &TitleBar::pointerMoved, this, [this] {
        setCursor(Qt::ArrowCursor);
        ResetCaptionButtons();
    });
    connect(m_tt, &TitleBar::doubleClicked, this, [this] { m_modes.toggleMaximized(); });
    connect(m_tt, &TitleBar::menuRequested, this,
            [this](const QPoint &global) { m_menus->mnuTray()->popup(global); });

    for (int i = 0; i < int(m_cmd.size()); ++i) {
        m_cmd[i] = new CaptionButton(i, m_pictures, this);
        m_cmd[i]->setCursor(Qt::ArrowCursor);
        connect(m_cmd[i], &CaptionButton::clicked, this, &FramedWindow::captionButtonClicked);
    }
}

void FramedWindow::connectMenus()
{
    connect(m_menus, &ShellMenus::hideRequested, this, &FramedWindow::HideWindow);
    connect(m_menus, &ShellMenus::restoreRequested, this, &FramedWindow::RestoreWindow);
    connect(m_menus, &ShellMenus::minimizeRequested, this, &FramedWindow::MinimizeWindow);
    connect(m_menus, &ShellMenus::maximizeRequested, this, &FramedWindow::MaximizeWindow);
    connect(m_menus, &ShellMenus::refreshRequested, this, &FramedWindow::refreshRequested);
    connect(m_menus, &ShellMenus::serverSettingsRequested, this, &FramedWindow::serverSettingsRequested);
    connect(m_menus, &ShellMenus::consoleSettingsRequested, this, &FramedWindow::consoleSettingsRequested);
    connect(m_menus, &ShellMenus::exitRequested, this, &FramedWindow::exitRequested);
    connect(m_menus, &ShellMenus::linkRequested, this, &FramedWindow::openLink);
    // A click on the tray icon or the attention signal shows the window
    // without going through the menu's own updates: the entries are set for
    // the mode the window is in whenever the menu opens.
    connect(m_menus->mnuTray(), &QMenu::aboutToShow, this, &FramedWindow::UpdateTrayMenu);
}

void FramedWindow::loadFrame(const std::function<void()> &startSession, const std::function<void()> &beforeTrayIcon)
{
    setShellMode(ShellMode::Normal);
    QPalette colours = palette();
    colours.setColor(QPalette::Window, QColor(156, 197, 249));
    setPalette(colours);
    LayoutFrame();
    SaveNormalBounds();
    UpdateTrayMenu();
    if (startSession)
        startSession();
    setWindowTitle(ProductNames::Title);
    SetTrackLimits(MinimumTrackSize.width(), MinimumTrackSize.height(), MaximumTrackSize.width(),
                   MaximumTrackSize.height());
    setBorderWidth(borderWidthForPixels(ResizeBorderPixels));
    if (beforeTrayIcon)
        beforeTrayIcon();
    // The tray's normal picture is the window's own icon (Picture1).
    AddTrayIcon();
    SetTrayTip(ProductNames::Title);
}

void FramedWindow::setContent(QWidget *browserView)
{
    if (m_content && m_content != browserView)
        m_content->setParent(nullptr);
    m_content = browserView;
    if (!browserView)
        return;
    browserView->setParent(this);
    // Children take the window's cursor otherwise, and the window's cursor
    // shows the resize arrows of the margins.
    if (!browserView->testAttribute(Qt::WA_SetCursor))
        browserView->setCursor(Qt::ArrowCursor);
    browserView->raise(); // the content lies above the title bar's parts
    browserView->show();
    LayoutFrame();
}

void FramedWindow::setVendorSite(std::function<QString()> vendorSite)
{
    m_menus->setVendorSite(std::move(vendorSite));
}

QIcon FramedWindow::Picture1()
{
    return ShellArtwork::appIcon();
}

QIcon FramedWindow::Picture2()
{
    return ShellArtwork::alertIcon();
}

QIcon FramedWindow::OfflinePicture()
{
    return ShellArtwork::offlineIcon();
}

QIcon FramedWindow::restingPicture() const
{
    return m_serverUnreachable ? OfflinePicture() : Picture1();
}

void FramedWindow::setServerUnreachable(bool unreachable)
{
    m_serverUnreachable = unreachable;
    if (!isAttentionOn())
        m_tray->setPicture(restingPicture());
}

// --- layout -----------------------------------------------------------------

void FramedWindow::LayoutFrame()
{
    // A restore done by the window system (taskbar, tray) reaches the mode
    // machine here.
    if (!isWindowStateMinimized())
        m_modes.windowStateChanged();
    if (isWindowStateMinimized())
        return;

    const FrameLayout layout = ::LayoutFrame(size());
    m_tt->setGeometry(FormUnits::toPixels(layout.TT));
    TT_icon()->setGeometry(FormUnits::toPixels(layout.TT_icon));
    if (m_content)
        m_content->setGeometry(FormUnits::toPixels(layout.WB1));
    TT_caption()->setGeometry(FormUnits::toPixels(layout.TT_caption));
    setMask(roundRectRegion(size(), 6, 6));
    for (int i = 0; i < int(m_cmd.size()); ++i)
        m_cmd[i]->move(qRound(FormUnits::toPixelsX(layout.cmdLeft[i])), 0);
}

void FramedWindow::ResetCaptionButtons()
{
    for (CaptionButton *button : m_cmd)
        button->showPicture(Form3::State::Normal);
}

void FramedWindow::resizeEvent(QResizeEvent *event)
{
    QWidget::resizeEvent(event);
    LayoutFrame();
    ResetCaptionButtons();
}

void FramedWindow::changeEvent(QEvent *event)
{
    QWidget::changeEvent(event);
    // A change of state is a resize as far as the frame is concerned; under
    // X11 it arrives some time after the request.
    if (event->type() == QEvent::WindowStateChange) {
        LayoutFrame();
        ResetCaptionButtons();
    }
}

void FramedWindow::SetTrackLimits(int minWidth, int minHeight, int maxWidth, int maxHeight)
{
    m_trackMinimum = QSize(minWidth, minHeight);
    setMaximumSize(maxWidth, maxHeight);
    applyTrackLimitsFor(geometry());
}

void FramedWindow::applyTrackLimitsFor(const QRect &bounds)
{
    // A minimum taller than the screen would make the window system grow the
    // window past its bottom edge again.
    setMinimumSize(minimumTrackSizeOn(m_trackMinimum, availableGeometryAt(bounds)));
}

// --- mode operations on this window -----------------------------------------

void FramedWindow::showWindow()
{
    if (isHidden() && QGuiApplication::platformName() == QLatin1String("xcb"))
        clearStaleIconicHint();
    show();
}

void FramedWindow::clearStaleIconicHint()
{
    // Under X11 a window that we minimized keeps "start iconic" in its hints
    // to the window manager, also after the window manager restored it; once
    // hidden and shown again it would come back minimized. Passing through
    // another state while unmapped rewrites the hint without mapping it.
    QWindow *window = windowHandle();
    if (!window)
        return;
    const Qt::WindowStates states = window->windowStates() & ~Qt::WindowMinimized;
    window->setWindowStates(Qt::WindowMaximized);
    window->setWindowStates(states);
}

void FramedWindow::hideWindow()
{
    hide();
}

void FramedWindow::setWindowStateNormal()
{
    setWindowState(windowState() & ~(Qt::WindowMinimized | Qt::WindowMaximized | Qt::WindowFullScreen));
}

void FramedWindow::setWindowStateMinimized()
{
    // Shown minimized, so the window keeps its taskbar button.
    showMinimized();
}

bool FramedWindow::isWindowStateMinimized() const
{
    return windowState() & Qt::WindowMinimized;
}

QRect FramedWindow::windowBounds() const
{
    return geometry(); // no frame: the outer bounds
}

void FramedWindow::setWindowBounds(const QRect &bounds)
{
    applyTrackLimitsFor(bounds);
    setGeometry(bounds);
}

void FramedWindow::focusWindow()
{
    activateWindow();
    // Qt's request carries the time of the last event Qt saw, older than the
    // agent's latest input elsewhere; a window manager that prevents focus
    // stealing may refuse it. This one carries the server's time of now,
    // sent once the window is on the screen (before that it is ignored).
    QWindow *window = windowHandle();
    if (!window || !X11MapHints::available())
        return;
    if (window->isExposed()) {
        X11Activation::activate(winId());
    } else {
        m_activateAfterMap = true;
        window->installEventFilter(this);
    }
}

void FramedWindow::showWithoutActivating()
{
    const bool fromIcon = isWindowStateMinimized() && X11MapHints::available();
    if (fromIcon)
        restoreFromIconAsNewWindow();
    else if (isWindowStateMinimized())
        setWindowStateNormal();
    if (!isHidden())
        return;
    // Qt reads Qt::WA_ShowWithoutActivating only when it creates the native
    // window; the window's own property of the same meaning is what the
    // platform looks at on every show (under X11 it sets _NET_WM_USER_TIME
    // to 0, "do not focus").
    QWindow *window = windowHandle();
    setAttribute(Qt::WA_ShowWithoutActivating, true);
    if (window)
        window->setProperty("_q_showWithoutActivating", true);
    if (fromIcon)
        show(); // the hints are already those of a plain map
    else
        showWindow();
    if (window) {
        m_attentionAfterMap = true;
        window->installEventFilter(this);
    }
    setAttribute(Qt::WA_ShowWithoutActivating, false);
    if (window)
        window->setProperty("_q_showWithoutActivating", false);
}

void FramedWindow::restoreFromIconAsNewWindow()
{
    // An X11 window manager focuses a window it restores from its icon,
    // whatever the window's hints say (openbox does). Withdrawn instead, the
    // window is taken on anew when it is mapped again, and a new window that
    // asks not to be focused is not. Qt maps the window as soon as it leaves
    // the minimized state, and writes the hints for a plain map only after
    // that: they are written before.
    hide();
    X11MapHints::setStartsNormal(winId());
    X11MapHints::setNoUserTime(winId());
    setWindowStateNormal();
}

void FramedWindow::raiseAboveOthersOnce()
{
    raise();
#ifdef Q_OS_WIN
    // Windows lets a background program bring its window to the front only
    // through the topmost band; leaving it again at once does not keep the
    // window on top.
    if (QWindow *window = windowHandle()) {
        window->setFlag(Qt::WindowStaysOnTopHint, true);
        window->setFlag(Qt::WindowStaysOnTopHint, false);
    }
#endif
}

QRect FramedWindow::primaryWorkArea() const
{
    const QScreen *screen = QGuiApplication::primaryScreen();
    return screen ? screen->availableGeometry() : geometry();
}

QRect FramedWindow::availableGeometryAt(const QRect &bounds) const
{
    const QScreen *on = QGuiApplication::screenAt(bounds.center());
    if (!on)
        on = screen();
    return on ? on->availableGeometry() : QRect();
}

bool FramedWindow::isTrayAvailable() const
{
    return m_tray->isUsable();
}

void FramedWindow::applyTrayMenu(const TrayMenuEnabling &enabling)
{
    m_menus->applyTrayMenu(enabling);
}

// --- tray and attention -------------------------------------------------------

void FramedWindow::AddTrayIcon()
{
    m_tray->AddTrayIcon(this, m_menus->mnuTray());
}

void FramedWindow::SetTrayTip(const QString &text)
{
    m_tray->SetTrayTip(text);
}

void FramedWindow::RemoveTrayIcon()
{
    m_tray->RemoveTrayIcon();
}

void FramedWindow::RaiseAttention()
{
    m_modes.raiseForAttention();
    demandAttention();
    m_blink.raise();
    // Already blinking: the sequence goes on from the picture shown.
    if (!m_timer2->isActive())
        m_timer2->start();
    m_tray->setAttention(true, Picture2());
}

void FramedWindow::StopAttention()
{
    const bool wasOn = m_timer2->isActive();
    m_timer2->stop();
    m_blink.stop();
    m_tray->setPicture(restingPicture());
    m_tray->setAttention(false);
    if (wasOn && testAttribute(Qt::WA_WState_Created))
        X11Activation::clearDemandsAttention(winId());
}

void FramedWindow::demandAttention()
{
    // Where the window is lifted without the focus, the taskbar marks it
    // (_NET_WM_STATE_DEMANDS_ATTENTION under X11) until the agent activates
    // it. The window manager takes the state only from a window it manages:
    // one that is only now being mapped asks once it is on the screen.
    if (m_attentionAfterMap)
        return;
    QApplication::alert(this, 0);
    // Out to the X server now, not whenever the event loop next flushes.
    QGuiApplication::sync();
}

void FramedWindow::demandAttentionAfterMap()
{
    // Mapped anew, the window is reported focused for a moment before the
    // focus settles where the window manager keeps it, and Qt asks for
    // nothing while it believes the window focused: ask once it has settled.
    QWindow *window = windowHandle();
    if (window && QGuiApplication::focusWindow() == window) {
        connect(qGuiApp, &QGuiApplication::focusWindowChanged, this, [this] {
            if (isAttentionOn())
                demandAttentionAfterMap();
        }, Qt::SingleShotConnection);
        return;
    }
    demandAttention();
}

bool FramedWindow::eventFilter(QObject *watched, QEvent *event)
{
    // The window manager takes the attention state only once the window that
    // showWithoutActivating mapped anew is on the screen.
    if (watched == windowHandle() && event->type() == QEvent::Expose && m_attentionAfterMap
        && windowHandle()->isExposed()) {
        m_attentionAfterMap = false;
        QMetaObject::invokeMethod(this, &FramedWindow::demandAttentionAfterMap, Qt::QueuedConnection);
    }
    if (watched == windowHandle() && event->type() == QEvent::Expose && m_activateAfterMap
        && windowHandle()->isExposed()) {
        m_activateAfterMap = false;
        X11Activation::activate(winId());
    }
    return QWidget::eventFilter(watched, event);
}

bool FramedWindow::isAttentionOn() const
{
    return m_timer2->isActive();
}

void FramedWindow::blinkTick()
{
    m_tray->setPicture(m_blink.tick() == AttentionBlink::Picture2 ? Picture2() : restingPicture());
}

void FramedWindow::startBlinking()
{
    m_blink.raise();
    if (!m_timer2->isActive())
        m_timer2->start();
    m_tray->setAttention(true, Picture2());
}

void FramedWindow::bringToFront()
{
    m_modes.trayActivated();
    raise();
}

// --- caption buttons, menus, links ----------------------------------------------

void FramedWindow::captionButtonClicked(int index)
{
    switch (index) {
    case 0:
        MinimizeWindow();
        break;
    case 1:
        m_modes.toggleMaximized();
        break;
    case 2:
        HideWindow();
        break;
    case 3:
        m_menus->mnuFile()->popup(QCursor::pos());
        break;
    }
}

void FramedWindow::openLink(const QString &address)
{
    LinkOpener *opener = m_linkOpener;
    if (!opener) {
        if (!m_desktopOpener)
            m_desktopOpener = std::make_unique<DesktopLinkOpener>();
        opener = m_desktopOpener.get();
    }
    OpenLink(address, *opener, m_inform);
}

// --- mouse: edges ----------------------------------------------------------------

QPointF FramedWindow::toFormUnits(const QPointF &pos) const
{
    return FormUnits::fromPixels(pos);
}

bool FramedWindow::isOwnSurface(const QPointF &pos) const
{
    // Events that a child ignored arrive here too; only the bare margins
    // resize the window.
    return childAt(pos.toPoint()) == nullptr;
}

void FramedWindow::mousePressEvent(QMouseEvent *event)
{
    if (!isOwnSurface(event->position()))
        return QWidget::mousePressEvent(event);
    const FrameLayout layout = ::LayoutFrame(size());
    const FrameEdge edge =
        edgeHitTest(toFormUnits(event->position()), layout.scaleWidth, layout.scaleHeight, m_borderWidth);
    event->accept();
    if (edge == FrameEdge::None)
        return;
    QWindow *window = windowHandle();
    if (window && window->startSystemResize(toQtEdges(edge))) {
        qCDebug(lcShell) << "system resize" << toQtEdges(edge);
        return;
    }
    // No window manager to do it (or none that supports it): follow the
    // pointer ourselves.
    m_resizing = true;
    m_resizeEdge = edge;
    m_pressGlobal = event->globalPosition().toPoint();
    m_pressBounds = geometry();
}

void FramedWindow::mouseMoveEvent(QMouseEvent *event)
{
    if (m_resizing && event->buttons() != Qt::NoButton) {
        setGeometry(resizedBounds(m_pressBounds, m_resizeEdge,
                                  event->globalPosition().toPoint() - m_pressGlobal,
                                  minimumSize(), maximumSize()));
        event->accept();
        return;
    }
    if (!isOwnSurface(event->position()))
        return QWidget::mouseMoveEvent(event);
    const FrameLayout layout = ::LayoutFrame(size());
    setCursor(edgePointer(toFormUnits(event->position()), layout.scaleWidth, layout.scaleHeight,
                          m_borderWidth));
    event->accept();
}

void FramedWindow::mouseReleaseEvent(QMouseEvent *event)
{
    // No mouse capture is taken here: Qt routes the next press to the widget
    // under the pointer anyway, and grabbing the mouse would take it away
    // from every other window until the next press on the frame.
    m_resizing = false;
    event->accept();
}
