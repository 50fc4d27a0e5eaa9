#include "core/sessioncontroller.h"

#include "browser/pages/consoleinjection.h"
#include "browser/pages/loginassist.h"
#include "browser/pages/serverpages.h"
#include "core/dialogs.h"
#include "core/sessionhost.h"
#include "core/sessionroutes.h"
#include "settings/settingsstore.h"

#include <QLoggingCategory>
#include <QTimer>

#include <utility>

// Warnings by default; debug and info when a rule enables them.
Q_LOGGING_CATEGORY(lcSession, "quva.session", QtWarningMsg)

namespace {
// The settings value of the server's domain. The store compares names without
// regard to letter case; this is the one spelling the client uses.
const QString DomainValue = QStringLiteral("Domain");

// A write the store refused must not pass for a saved one: the agent would
// find the value gone on the next start. Say what was lost and where it
// should have gone (a file may stand unreadable, or a folder in its place).
QString addressNotStoredMessage()
{
    return QStringLiteral("服务器地址未能保存到 %1,本次仍连接新地址,下次启动时不会记住它")
        .arg(APIREG::SettingsLocation());
}

// The agent chose to have the password remembered and is owed the truth
// about where it went: only scrambled, in a file, instead of the keyring.
QString keyringMissingMessage()
{
    return QStringLiteral("系统密钥环不可用,记住的密码改以扰码形式保存在 %1(扰码不是加密)。"
                          "密钥环可用后,下次登录时密码会移入密钥环。")
        .arg(APIREG::SettingsLocation());
}

QString sessionLostMessage()
{
    return QStringLiteral("与服务器的登录已失效(服务器重新启动、登录超时或在别处退出),请重新登录。"
                          "已打开的聊天窗口不受影响。");
}

// Marks a main page that has been found incomplete, by whichever of its
// completion and its "fresh" title came first.
const QString IncompleteMainPageMark = QStringLiteral("incompleteMainPage");

QString withoutFragment(const QString &address)
{
    return address.section(QLatin1Char('#'), 0, 0);
}

QString loginNotStoredMessage()
{
    return QStringLiteral("登录信息未能保存到 %1,本次登录照常进行,下次不会记住这次的输入")
        .arg(APIREG::SettingsLocation());
}
}

SessionController::SessionController(Browser &wb1, SessionHost &host, Dialogs &dialogs, PasswordVault &vault,
                                     QObject *parent, int keyringWaitMs)
    : QObject(parent), m_wb1(wb1), m_host(host), m_dialogs(dialogs), m_passwords(vault, keyringWaitMs),
      m_mainPageReload(new QTimer(this))
{
    m_passwords.setMissingNotice([this] { m_dialogs.inform(keyringMissingMessage()); });
    m_clock.start();
    m_mainPageReload->setSingleShot(true);
    connect(m_mainPageReload, &QTimer::timeout, this, [this] {
        qCDebug(lcSession) << "main page loaded again" << m_mainPageReloadAddress;
        m_wb1.navigate(m_mainPageReloadAddress);
    });
}

void SessionController::StartSession()
{
    m_address.domain = APIREG::ReadSettingOrEmpty(APIREG::MainKey, DomainValue);
    m_address.systemFolder = APIREG::ReadSettingOrEmpty(APIREG::MainKey, QStringLiteral("QuvaFilePath"));
    m_passwords.setServer(serverOrigin(m_address.baseUrl()));
    qCDebug(lcSession) << "start with" << m_address.baseUrl();
    if (m_address.domain.size() >= 3 && !m_address.systemFolder.isEmpty()) {
        m_wb1.navigate(m_address.pageUrl(ServerPages::LoginPage));
        return;
    }
    m_dialogs.inform(QStringLiteral("第一次运行Quva客服:请先设定服务器目录"));
    RequestSettingsPage();
}

void SessionController::RequestSettingsPage()
{
    m_wb1.navigate(SettingsPageAddress);
}

void SessionController::refresh()
{
    // The agent tries again: an incomplete main page is counted afresh.
    m_mainPageReload->stop();
    m_mainPageRetry.agentRetries();
    m_wb1.refresh();
}

void SessionController::openConsoleSettings()
{
    // The entry is enabled only while the last load found "b8"; if the page
    // has changed since, there is nothing to click and nothing to report.
    m_wb1.run(DomBatch().exists(ServerPages::ConsoleSettingsEntry), [this](const DomResult &found) {
        if (found.ok() && found.flag(0))
            m_wb1.run(DomBatch().click(ServerPages::ConsoleSettingsEntry));
    });
}

void SessionController::pollConsoleNow()
{
    qCDebug(lcSession) << "console polls now";
    PollConsoleNow(m_wb1);
}

void SessionController::openSettingsPage()
{
    ShowSettingsPage();
}

void SessionController::ShowSettingsPage()
{
    ::ShowSettingsPage(m_wb1, m_address.domain, m_address.systemFolder, [this](const QString &error) {
        if (!error.isEmpty())
            m_dialogs.inform(QStringLiteral("注册页显示错误:") + error);
    });
}

void SessionController::documentComplete(const QString &address)
{
    const QString lower = address.toLower();
    // Every step below reads or fills the document that completed: one that
    // follows meanwhile (the agent was quick, the machine slow) has its own
    // completion and must not be judged, or written over, as this one.
    const QString document = m_wb1.currentAddress();
    m_wb1.run(DomBatch().inDocument(document).exists(ServerPages::MainPageMark)
                  .exists(ServerPages::ConsoleHeaderSlot).exists(ServerPages::ConsolePanelSlot),
              [this, address, lower, document](const DomResult &result) {
        if (result.pageGone)
            return;
        if (!result.ok()) {
            failDocumentComplete(result.error);
            return;
        }
        const bool mainPage = result.flag(1);  // the step after the document's
        m_host.setSettingsMenus(!mainPage, mainPage);
        if (!mainPage && m_consoleHeard) {
            m_consoleHeard = false;
            qCDebug(lcSession) << "the console's page is gone";
            emit consoleEnded();
        }
        if (mainPage && m_sessionLostAttention) {
            m_sessionLostAttention = false;
            m_host.StopAttention();
        }
        if (isSettingsPageAddress(lower))
            ShowSettingsPage();
        if (isServerLoginPage(address, m_address.baseUrl()))
            checkLoginPage(document);
        if (withoutFragment(lower) == withoutFragment(document).toLower())
            judgeMainPage(document, mainPage, result.flag(2) && result.flag(3));
    });
}

// The main page is the server's page that the login leads to, or one at the
// address where it was, or one with its console settings entry. Without the
// places the console goes into it came cut short.
void SessionController::judgeMainPage(const QString &document, bool hasMark, bool hasConsolePlaces)
{
    const QString address = withoutFragment(document).toLower();
    const bool expected = std::exchange(m_mainPageExpected, false);
    const bool serverPage = isOnServer(document, m_address.baseUrl()) && !isLoginPageAddress(address);
    if (!serverPage || !(expected || hasMark || address == m_mainPageAddress)) {
        // The agent went elsewhere: nothing to load again.
        m_mainPageReload->stop();
        return;
    }
    m_mainPageAddress = address;
    if (hasConsolePlaces) {
        m_mainPageReload->stop();
        m_mainPageRetry.pageComplete();
        return;
    }
    claimIncompleteMainPage(document);
}

void SessionController::claimIncompleteMainPage(const QString &document)
{
    m_wb1.run(DomBatch().inDocument(document).markOnce(IncompleteMainPageMark),
              [this, document](const DomResult &result) {
        if (result.ok() && result.flag(1))
            mainPageIncomplete(document);
    });
}

// A server fault: the open chat windows and the session stay, and only the
// agent ends the client.
void SessionController::mainPageIncomplete(const QString &document)
{
    const MainPageRetry::Step step = m_mainPageRetry.pageIncomplete(m_clock.elapsed());
    qCWarning(lcSession).noquote() << "main page without the console's places:" << document
                                   << (step.reloadInMs ? QStringLiteral("loading it again in %1 ms").arg(*step.reloadInMs)
                                                       : QStringLiteral("giving up; the agent decides"));
    if (step.reloadInMs) {
        m_mainPageReloadAddress = document;
        m_mainPageReload->start(int(*step.reloadInMs));
    }
    if (step.tellAgent)
        m_dialogs.inform(QStringLiteral("服务器页面不完整,正在重试"));
    if (!step.reloadInMs)
        m_dialogs.inform(QStringLiteral("服务器页面多次不完整,客户端已停止自动重试。请稍后点击菜单中的“刷 新”再试。"));
}

void SessionController::frameComplete(const QString &address)
{
    // A frame never routes: one at "about:blank1" or on a login page must not
    // have the client write over the page it sits in. The page may have
    // changed with it, so the menus are looked at again.
    const QString document = m_wb1.currentAddress();
    m_wb1.run(DomBatch().inDocument(document).exists(ServerPages::MainPageMark),
              [this, address](const DomResult &result) {
        if (!result.ok())
            return;
        const bool mainPage = result.flag(1);  // the step after the document's
        m_host.setSettingsMenus(!mainPage, mainPage);
        // A frame of the main page that the server sent to its login page
        // (the agent opened one while away, when the console does not poll):
        // the session is gone, and the agent is taken to log in again.
        if (mainPage && isServerLoginPath(address, m_address.baseUrl()))
            loseSession();
    });
}

// A chat room window the server sent to its login page (the agent entered a
// room while away, when the console does not poll): the session is gone. The
// login form is of no use there, so the window goes and the agent logs in
// again in the main window.
bool SessionController::windowComplete(const QString &address)
{
    if (!isServerLoginPath(address, m_address.baseUrl()))
        return false;
    const QString shown = m_wb1.currentAddress();
    if (isOnServer(shown, m_address.baseUrl()) && !isLoginPageAddress(shown)) {
        qCDebug(lcSession) << "a window of the server's found the session gone";
        loseSession();
    }
    return true;
}

void SessionController::checkLoginPage(const QString &document)
{
    m_wb1.run(DomBatch().inDocument(document).exists(ServerPages::LoginNameField), [this, document](const DomResult &result) {
        if (result.pageGone)
            return;
        if (!result.ok()) {
            failDocumentComplete(result.error);
            return;
        }
        if (!result.flag(1)) {  // the step after the document's
            m_sessionLost = false;
            m_dialogs.inform(QStringLiteral("无没连接到登录页,请重新设置您的基本信息"));
            ShowSettingsPage();
            return;
        }
        FillLoginForm(m_wb1, m_passwords, document, [this](const QString &error) {
            if (!error.isEmpty())
                failDocumentComplete(error);
            else if (m_sessionLost)
                tellSessionLost();
        });
    });
}

// The login page is filled and showing: now the agent is told, as for a
// waiting customer, since customers go unseen until he logs in again.
void SessionController::tellSessionLost()
{
    m_sessionLost = false;
    m_sessionLostAttention = true;
    qCWarning(lcSession) << "session lost; login page shown";
    if (!m_host.isForegroundWindow())
        m_host.RaiseAttention();
    m_dialogs.inform(sessionLostMessage());
}

void SessionController::failDocumentComplete(const QString &description)
{
    m_dialogs.inform(QStringLiteral("提取结束页信息时错误:") + description);
}

bool SessionController::beforeNavigate(const QString &address)
{
    // Decide now, act from the event loop: this runs inside the engine's
    // navigation decision, where no message box may open.
    switch (routeNavigation(address)) {
    case NavigationRoute::Proceed:
        return false;
    case NavigationRoute::ErrorPage:
        qCDebug(lcSession) << "error page" << address;
        QTimer::singleShot(0, this, &SessionController::showErrorPageMessage);
        return true;
    case NavigationRoute::SubmitSettings:
        QTimer::singleShot(0, this, &SessionController::SaveServerAddress);
        return true;
    }
    return false;
}

void SessionController::showErrorPageMessage()
{
    m_dialogs.inform(QStringLiteral("基本信息设定错误或网络不通!"));
    RequestSettingsPage();
}

void SessionController::SaveServerAddress()
{
    const DomBatch read = DomBatch().isSettingsPage().value(SettingsPage::DomainField).value(SettingsPage::FolderField);
    m_wb1.run(read, [this](const DomResult &fields) {
        // Only the settings page that the client wrote submits this way; any
        // other page that does the same is ignored, also one with fields of
        // the same names (a site could otherwise put itself in as the server
        // and be handed the remembered login).
        if (!fields.ok() || !fields.flag(0)) {
            qCDebug(lcSession) << "submit from another page than the settings page ignored:" << fields.error;
            return;
        }
        const AddressEntry entry = readServerAddress(fields.text(1), fields.text(2));
        if (!entry.ok()) {
            // Nothing is stored and the page stays, for the agent to mend.
            qCDebug(lcSession) << "server address refused:" << entry.refusal;
            m_dialogs.inform(entry.refusal);
            return;
        }
        m_address = entry.address;
        m_passwords.setServer(serverOrigin(m_address.baseUrl()));
        // The page shows what is stored, also where the fields were split.
        m_wb1.run(DomBatch().inDocument(m_wb1.currentAddress())
                      .setValue(SettingsPage::DomainField, m_address.domain)
                      .setValue(SettingsPage::FolderField, m_address.systemFolder));
        bool stored = APIREG::WriteSetting(APIREG::MainKey, DomainValue, m_address.domain);
        stored &= APIREG::WriteSetting(APIREG::MainKey, QStringLiteral("QuvaFilePath"), m_address.systemFolder);
        if (stored)
            m_dialogs.inform(QStringLiteral("基本信息设定结束,确定后连接服务器,若不能显示登录页,请重新设置"));
        else
            m_dialogs.inform(addressNotStoredMessage());
        m_wb1.navigate(m_address.pageUrl(ServerPages::LoginPage));
    });
}

WindowRoute SessionController::newWindow(const QString &address)
{
    const WindowRoute route = routeWindow(address, m_address.baseUrl());
    qCDebug(lcSession) << "window for" << address << "route" << int(route);
    return route;
}

void SessionController::titleChange(const QString &title)
{
    auto trap = [this](const QString &error) {
        if (!error.isEmpty())
            failTitleHandling();
    };
    const QString current = m_wb1.currentAddress();
    switch (routeTitle(title, current, m_address.baseUrl())) {
    case TitleSignal::CaptureLogin:
        // What the agent typed is read only from a document of the server.
        if (!isOnServer(current, m_address.baseUrl())) {
            qCDebug(lcSession) << "capture asked by" << current << "ignored";
            return;
        }
        emit loginSubmitted();
        m_mainPageExpected = true;
        CaptureLogin(m_wb1, m_passwords, current, [this] { m_dialogs.inform(loginNotStoredMessage()); }, trap);
        return;
    case TitleSignal::Fresh: {
        const QString document = m_wb1.currentAddress();
        const DomBatch marks = DomBatch().exists(ServerPages::ConsoleScriptMark)
            .exists(ServerPages::ConsoleHeaderSlot).exists(ServerPages::ConsolePanelSlot);
        m_wb1.run(marks, [this, trap, document](const DomResult &result) {
            if (result.pageGone)
                return;
            if (!result.ok()) {
                failTitleHandling();
                return;
            }
            if (result.flag(0))
                return;
            // A page without the console's places came cut short: the
            // server's fault, which loading it again may mend.
            if (!result.flag(1) || !result.flag(2))
                claimIncompleteMainPage(document);
            else
                InjectConsole(m_wb1, trap);
        });
        return;
    }
    case TitleSignal::HaveKF:
        if (!m_host.isForegroundWindow())
            m_host.RaiseAttention();
        return;
    case TitleSignal::LoginOut:
        m_host.ConfirmExitGuarded();
        return;
    case TitleSignal::Other:
        // The login page's own title must not end the signal it is shown with.
        if (m_sessionLostAttention && isLoginPageAddress(m_wb1.currentAddress()))
            return;
        m_host.StopAttention();
        return;
    }
}

void SessionController::consoleMessage(const QString &detail)
{
    const QString document = m_wb1.currentAddress();
    if (!isOnServer(document, m_address.baseUrl())) {
        qCDebug(lcSession) << "console message from another site ignored:" << document;
        return;
    }
    const std::optional<ConsoleSnapshot> snapshot = parseConsoleSnapshot(detail);
    if (!snapshot) {
        if (!m_badSnapshotLogged)
            qCWarning(lcSession) << "a console message that is no snapshot was ignored:" << detail.size() << "characters";
        m_badSnapshotLogged = true;
        return;
    }
    m_badSnapshotLogged = false;
    m_consoleHeard = true;
    qCDebug(lcSession) << "console snapshot:" << snapshot->waiting.size() << "waiting";
    emit consoleSnapshot(*snapshot);
    if (snapshot->sessionLost)
        loseSession();
}

// The console found the session gone and stopped polling: the login page,
// filled, and then the agent is told (once, however often the console says so
// meanwhile).
void SessionController::loseSession()
{
    if (m_sessionLost)
        return;
    qCDebug(lcSession) << "the console found the session gone";
    m_sessionLost = true;
    m_wb1.navigate(m_address.pageUrl(ServerPages::LoginPage));
}

void SessionController::failTitleHandling()
{
    qCWarning(lcSession) << "title handling failed; shutting down";
    m_dialogs.inform(QStringLiteral("加载错误,请重新启动程序"));
    m_host.unloadAfterFailure();
}
