#include "core/form1.h"

#include "browser/downloads.h"
#include "core/chatwindows.h"
#include "browser/pages/pagezoom.h"
#include "browser/webenginebrowser.h"
#include "core/clientalerts.h"
#include "core/clientwaitrecord.h"
#include "core/consolestatedriver.h"
#include "core/dialogs.h"
#include "core/sessioncontroller.h"
#include "settings/keychainvault.h"
#include "settings/settingsstore.h"
#include "shell/away/autoaway.h"
#include "shell/away/idlewatch.h"
#include "shell/away/screenlockwatch.h"
#include "shell/framegeometry.h"
#include "shell/productnames.h"
#include "shell/shellmenus.h"
#include "shell/wake/wakesignals.h"
#include "shell/waitrecord/waitrecordwindow.h"

#include <QAction>
#include <QCloseEvent>
#include <QLoggingCategory>
#include <QTimer>

// Warnings by default; debug and info when a rule enables them.
Q_LOGGING_CATEGORY(lcApp, "quva.app", QtWarningMsg)

namespace {
const QString DownloadFolderKey = QStringLiteral("Software\\QuvaKF\\download");

bool isBlankPage(const QUrl &url)
{
    return url.scheme() == QLatin1String("about");
}
}

Form1::Form1(Dialogs &dialogs, QWidget *parent)
    : FramedWindow(parent),
      m_dialogs(dialogs),
      m_browserSession(new BrowserSession(this)),
      m_wb1(std::make_unique<WebEngineBrowser>(m_browserSession, WebEngineBrowser::Kind::Visible)),
      m_wb2(std::make_unique<WebEngineBrowser>(m_browserSession, WebEngineBrowser::Kind::Hidden)),
      m_vault(new KeychainVault(this)),
      m_session(new SessionController(*m_wb1, *this, dialogs, *m_vault, this)),
      m_downloads(new Downloads(m_browserSession->profile(),
                                [this](const QString &text) { m_dialogs.inform(text); }, this)),
      m_alerts(new ClientAlerts(*this)),
      m_waits(new ClientWaitRecord(
          [this](const QString &text) {
              // Said from the event loop, never from inside the step that failed.
              QTimer::singleShot(0, this, [this, text] { m_dialogs.inform(text); });
          },
          WaitRecordStore::defaultPath(), this)),
      m_stateDriver(std::make_unique<ConsoleStateDriver>(*m_wb1, this)),
      m_autoAway(std::make_unique<AutoAway>(*m_stateDriver, [this](const QString &text) {
          m_alerts->tellStateChange(text);
          updatePresence();
      })),
      m_screenLock(new ScreenLockWatch(this)),
      m_idle(new IdleWatch(IdleTimeSource::forThisDesktop(), this)),
      m_shutdown(*m_wb1, *m_wb2),
      m_shutdownTimer(new QTimer(this))
{
    m_wb1->setEvents(m_session);
    // Opens where it was when the client last ended, as far as that screen
    // is still there.
    setGeometry(m_place.startPlace(StartSize, MinimumTrackSize));
    connect(this, &FramedWindow::normalBoundsSaved, this, [this] { m_place.remember(normalBounds().toPixels()); });
    connect(m_session, &SessionController::consoleSnapshot, m_alerts, &ClientAlerts::snapshotArrived);
    connect(m_session, &SessionController::consoleEnded, m_alerts, &ClientAlerts::consoleEnded);
    m_shutdownTimer->setSingleShot(true);
    connect(m_shutdownTimer, &QTimer::timeout, this, [this] {
        m_shutdown.advance(m_shutdownClock.elapsed());
        continueShutdown();
    });
    // Only the blank page that replaces the server's ends the unload, and
    // only a load of the logout page ends the logout: the sequence ignores
    // what arrives before it waits for either.
    connect(m_wb1.get(), &WebEngineBrowser::loadEnded, this, [this](const QUrl &url) {
        if (m_unloading && isBlankPage(url)) {
            m_shutdown.unloadEnded(m_shutdownClock.elapsed());
            continueShutdown();
        }
    });
    connect(m_wb2.get(), &WebEngineBrowser::loadEnded, this, [this](const QUrl &url) {
        if (m_unloading && !isBlankPage(url)) {
            m_shutdown.logoutEnded();
            continueShutdown();
        }
    });

    // Said once the page has said it too; the agent decides when to try again.
    connect(m_wb1.get(), &WebEngineBrowser::rendererCrashLoop, this, [this] {
        m_dialogs.inform(QStringLiteral("显示页面的进程反复意外结束,客户端已停止自动重新加载。"
                                        "请点击页面上的“重新加载页面”或菜单中的“刷 新”再试。"));
    }, Qt::QueuedConnection);

    connect(m_session, &SessionController::loginSubmitted, m_alerts, &ClientAlerts::loggedIn);

    // After a sleep or a break of the network the lists are as old as the
    // break: the console looks again at once.
    connect(new WakeSignals(this), &WakeSignals::wokeUp, m_session, &SessionController::pollConsoleNow);

    // The folder a file was saved in last is where the next save dialog starts.
    m_downloads->setFolderMemory(
        [] { return APIREG::ReadSettingOrEmpty(DownloadFolderKey, QStringLiteral("Folder")); },
        [](const QString &folder) { APIREG::WriteSetting(DownloadFolderKey, QStringLiteral("Folder"), folder); });
    m_downloads->setAsk([this](const QString &text) { return m_dialogs.askYesNo(text, QStringLiteral("下载文件")); });

    // Chat rooms open beside the console, zoomed as the console is.
    m_wb1->setPageWindowSetUp([this](QWebEngineView *view, int openBefore) { setUpChatWindow(view, openBefore, this); });
    // A slip of the mouse must not leave the console for the login page.
    m_wb1->setBackAllowed([this] { return !m_consoleShown; });

    setContent(m_wb1->view());
    new PageZoomControl(m_wb1->view(), this);
    setInform([this](const QString &text, const QString &caption) { m_dialogs.inform(text, caption); });
    connectMenus();
    connectAway();
}

void Form1::connectAway()
{
    connect(m_screenLock, &ScreenLockWatch::lockedChanged, this, [this](bool locked) {
        m_autoAway->setLocked(locked);
        updatePresence();
    });
    connect(m_idle, &IdleWatch::idleChanged, this, [this](bool idle) { m_autoAway->setIdle(idle); });
    connect(m_alerts, &ClientAlerts::settingsApplied, this, &Form1::applyAwayChoices);
    applyAwayChoices(m_alerts->settings());
    connect(m_session, &SessionController::consoleSnapshot, this, &Form1::consoleSnapshot);
    // The record window follows what is written, and costs nothing on a quiet cycle.
    connect(m_waits, &ClientWaitRecord::written, this, [this] {
        if (m_waitWindow && m_waitWindow->isVisible())
            m_waitWindow->reload();
    });
    connect(menus(), &ShellMenus::waitRecordRequested, this, &Form1::openWaitRecord);
}

void Form1::applyAwayChoices(const AlertSettings &settings)
{
    m_autoAway->setChoices({settings.awayOnLock, settings.awayWhenIdle, settings.idleMinutes});
    m_idle->setThresholdMs(qint64(settings.idleMinutes) * 60 * 1000);
    // The desktop is asked for its idle time only while the agent wants it.
    m_idle->setEnabled(settings.awayWhenIdle);
}

void Form1::consoleSnapshot(const ConsoleSnapshot &snapshot)
{
    m_consoleSaysAway = snapshot.agentAway;
    m_autoAway->consoleSaid(snapshot.agentAway);
    updatePresence();
    m_waits->snapshot(snapshot);
}

void Form1::updatePresence()
{
    m_waits->setPresence({m_consoleSaysAway || m_autoAway->clientSetAway(), m_screenLock->isLocked(),
                          !isVisible()});
}

void Form1::showEvent(QShowEvent *event)
{
    FramedWindow::showEvent(event);
    updatePresence();
    if (m_shownOnce)
        return;
    m_shownOnce = true;
    // At start the agent types at once: the keys go to the page (its login
    // form puts the caret in the first empty field), and the window asks for
    // the keyboard once it is on the screen.
    m_wb1->view()->setFocus(Qt::ActiveWindowFocusReason);
    QTimer::singleShot(0, this, [this] {
        if (isVisible() && !m_unloading)
            focusWindow();
    });
}

void Form1::hideEvent(QHideEvent *event)
{
    FramedWindow::hideEvent(event);
    updatePresence();
}

void Form1::openWaitRecord()
{
    if (!m_waitWindow) {
        m_waitWindow = new WaitRecordWindow(m_waits->store(), this);
        m_waitWindow->setAttribute(Qt::WA_DeleteOnClose);
    } else {
        m_waitWindow->reload();
    }
    m_waitWindow->show();
    m_waitWindow->raise();
    m_waitWindow->activateWindow();
}

Form1::~Form1()
{
    // Pages go before the browser session that holds their profile.
    m_wb1.reset();
    m_wb2.reset();
}

void Form1::connectMenus()
{
    connect(this, &FramedWindow::refreshRequested, m_session, &SessionController::refresh);
    connect(this, &FramedWindow::serverSettingsRequested, m_session, &SessionController::openSettingsPage);
    connect(this, &FramedWindow::consoleSettingsRequested, m_session, &SessionController::openConsoleSettings);
    connect(this, &FramedWindow::exitRequested, this, &Form1::ConfirmExit);
}

QAction *Form1::menuAction(const QString &objectName) const
{
    return menus()->action(objectName);
}

void Form1::load()
{
    m_exitGuard = 0;
    loadFrame([this] { m_session->StartSession(); },
              [this] { m_wb2->navigate(QStringLiteral("about:blank")); });
    m_waits->start();
    m_screenLock->start();
}

void Form1::setSettingsMenus(bool settingEnabled, bool setSysEnabled)
{
    menuAction(QStringLiteral("mnuH_setting"))->setEnabled(settingEnabled);
    menuAction(QStringLiteral("mnuH_setSys"))->setEnabled(setSysEnabled);
    // Enabled exactly while the console's main page is shown.
    m_consoleShown = setSysEnabled;
}

bool Form1::isForegroundWindow() const
{
    return FramedWindow::isForegroundWindow();
}

void Form1::RaiseAttention()
{
    // The agent may keep the window where it is, or the tray icon still;
    // with both on (the default) this is the signal as it always was.
    m_alerts->customerWaits(isForegroundWindow());
}

void Form1::StopAttention()
{
    FramedWindow::StopAttention();
}

bool Form1::askExit()
{
    return m_dialogs.askYesNo(QStringLiteral("确定要退出") + ProductNames::Title + QStringLiteral("吗?"),
                              QStringLiteral("提示"));
}

void Form1::ConfirmExit()
{
    if (askExit())
        unload(UnloadMode::Program);
}

void Form1::ConfirmExitGuarded()
{
    // Titles keep arriving while the question is open; a second "loginout"
    // must not ask again.
    if (m_exitGuard != 0)
        return;
    ++m_exitGuard;
    const bool yes = askExit();
    m_exitGuard = 0;
    if (yes)
        unload(UnloadMode::Program);
}

void Form1::unloadAfterFailure()
{
    unload(UnloadMode::Program);
}

void Form1::closeEvent(QCloseEvent *event)
{
    if (m_unloading) {
        event->accept();
        return;
    }
    // The user's close only hides the window; the session goes on.
    event->ignore();
    HideWindow();
}

void Form1::unload(UnloadMode mode)
{
    if (m_unloading)
        return;
    m_unloading = true;
    qCDebug(lcApp) << "shutdown, mode" << int(mode);
    // Where the window is now is where the next start opens it.
    SaveNormalBounds();
    if (windowFlags().testFlag(Qt::WindowStaysOnTopHint))
        setWindowFlag(Qt::WindowStaysOnTopHint, false);
    RemoveTrayIcon();
    m_alerts->withdraw();
    m_waits->clientEnded();
    // The console's unload handler tells the server the agent has left; it
    // needs the session, so the page unloads before the logout goes out.
    m_wb1->setEvents(nullptr);
    // Nobody answers a page's question any more; leaving the page must not
    // wait for one.
    m_wb1->answerDialogsForExit();
    m_shutdownClock.start();
    m_shutdown.start(m_session->serverAddress().baseUrl(), m_shutdownClock.elapsed());
    continueShutdown();
}

void Form1::continueShutdown()
{
    if (m_shutdown.finished()) {
        finishUnload();
        return;
    }
    if (const std::optional<qint64> deadline = m_shutdown.nextDeadline())
        m_shutdownTimer->start(int(qMax<qint64>(0, *deadline - m_shutdownClock.elapsed())));
}

void Form1::finishUnload()
{
    if (m_unloaded)
        return;
    m_unloaded = true;
    m_shutdownTimer->stop();
    qCDebug(lcApp) << "unloaded";
    emit unloaded();
}
