#include "core/form1.h"

#include "browser/webenginebrowser.h"
#include "core/dialogs.h"
#include "core/sessioncontroller.h"

#include <QAction>
#include <QApplication>
#include <QCloseEvent>
#include <QLoggingCategory>
#include <QMenu>
#include <QTimer>
#include <QVBoxLayout>

Q_LOGGING_CATEGORY(lcApp, "quva.app", QtFatalMsg)

namespace {
// The logout request may take this long before the program ends anyway.
constexpr int LogoutWaitMs = 2000;
// The page's last requests (the agent's state 0, sent while it unloads) are
// still in flight when the unload completes; the logout must not overtake them.
constexpr int UnloadGraceMs = 400;
}

Form1::Form1(Dialogs &dialogs, QWidget *parent)
    : QWidget(parent),
      m_dialogs(dialogs),
      m_browserSession(new BrowserSession(this)),
      m_wb1(std::make_unique<WebEngineBrowser>(m_browserSession, WebEngineBrowser::Kind::Visible)),
      m_wb2(std::make_unique<WebEngineBrowser>(m_browserSession, WebEngineBrowser::Kind::Hidden)),
      m_session(new SessionController(*m_wb1, *this, dialogs, this)),
      m_unloadDeadline(new QTimer(this))
{
    m_wb1->setEvents(m_session);
    m_unloadDeadline->setSingleShot(true);
    connect(m_unloadDeadline, &QTimer::timeout, this, &Form1::finishUnload);

    auto *layout = new QVBoxLayout(this);
    layout->setContentsMargins(3, 3, 3, 8);
    layout->addWidget(m_wb1->view());
    resize(702, 769);
    createMenus();
}

Form1::~Form1()
{
    // Pages go before the browser session that holds their profile.
    m_wb1.reset();
    m_wb2.reset();
}

void Form1::createMenus()
{
    auto add = [this](const QString &name, const QString &caption, auto slot) {
        auto *action = new QAction(caption, this);
        action->setObjectName(name);
        connect(action, &QAction::triggered, this, slot);
        addAction(action);
        return action;
    };
    add(QStringLiteral("mnuF_fresh"), QStringLiteral("刷 新(&R)"), [this] { m_session->refresh(); });
    add(QStringLiteral("mnuH_setting"), QStringLiteral("设置系统目录(&W)"), [this] { m_session->openSettingsPage(); });
    add(QStringLiteral("mnuH_setSys"), QStringLiteral("设置客服系统(&S)"), [this] { m_session->openConsoleSettings(); })
        ->setEnabled(false);
    add(QStringLiteral("mnuF_Exit"), QStringLiteral("退 出(&X)"), [this] { ConfirmExit(); });
    add(QStringLiteral("mnuTrayClose"), QStringLiteral("退 出(&C)"), [this] { ConfirmExit(); });
}

QAction *Form1::menuAction(const QString &objectName) const
{
    return findChild<QAction *>(objectName);
}

void Form1::load()
{
    m_exitGuard = 0;
    setAutoFillBackground(true);
    QPalette colours = palette();
    colours.setColor(QPalette::Window, QColor(156, 197, 249));
    setPalette(colours);
    m_session->StartSession();
    setWindowTitle(productTitle());
    m_wb2->navigate(QStringLiteral("about:blank"));
}

void Form1::setSettingsMenus(bool settingEnabled, bool setSysEnabled)
{
    menuAction(QStringLiteral("mnuH_setting"))->setEnabled(settingEnabled);
    menuAction(QStringLiteral("mnuH_setSys"))->setEnabled(setSysEnabled);
}

bool Form1::isForegroundWindow() const
{
    return isActiveWindow();
}

void Form1::RaiseAttention()
{
    showNormal();
    raise();
    activateWindow();
}

void Form1::StopAttention()
{
}

bool Form1::askExit()
{
    return m_dialogs.askYesNo(QStringLiteral("确定要退出") + productTitle() + QStringLiteral("吗?"),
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

void Form1::HideWindow()
{
    hide();
}

void Form1::unload(UnloadMode mode)
{
    if (m_unloading)
        return;
    m_unloading = true;
    qCDebug(lcApp) << "shutdown, mode" << int(mode);
    m_unloadDeadline->start(LogoutWaitMs);
    // The console's unload handler tells the server the agent has left; it
    // needs the session, so the page unloads before the logout goes out.
    connect(m_wb1.get(), &WebEngineBrowser::loadEnded, this,
            [this] { QTimer::singleShot(UnloadGraceMs, this, &Form1::sendLogout); }, Qt::SingleShotConnection);
    m_wb1->setEvents(nullptr);
    m_wb1->navigate(QStringLiteral("about:blank"));
}

void Form1::sendLogout()
{
    const QString baseUrl = m_session->serverAddress().baseUrl();
    if (baseUrl.isEmpty()) {
        finishUnload();
        return;
    }
    connect(m_wb2.get(), &WebEngineBrowser::loadEnded, this, &Form1::finishUnload, Qt::SingleShotConnection);
    m_wb2->navigate(baseUrl + QStringLiteral("QuvaSysPage/Quvalogout.asp"));
}

void Form1::finishUnload()
{
    if (m_unloaded)
        return;
    m_unloaded = true;
    m_unloadDeadline->stop();
    qCDebug(lcApp) << "unloaded";
    emit unloaded();
}
