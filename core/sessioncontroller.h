#pragma once

#include "browser/browser.h"
#include "browser/pages/consolesnapshot.h"
#include "browser/pages/settingspage.h"
#include "core/mainpageretry.h"
#include "settings/rememberedpassword.h"

#include <QElapsedTimer>
#include <QObject>

class Dialogs;
class QTimer;
class SessionHost;

// Turns the events of `WB1` into the client's actions: the settings page, the
// login fill and capture, the console injection, the attention signal and the
// exit question. Keeps no state beyond the server address; everything else is
// read from the current document when an event arrives.
class SessionController : public QObject, public BrowserEvents
{
    Q_OBJECT
public:
    // `vault` is the keyring that keeps a remembered password; `keyringWaitMs`
    // bounds every wait for its answer.
    SessionController(Browser &wb1, SessionHost &host, Dialogs &dialogs, PasswordVault &vault,
                      QObject *parent = nullptr,
                      int keyringWaitMs = RememberedPassword::DefaultAnswerWaitMs);

    void StartSession();
    void RequestSettingsPage();

    // Menu commands.
    void refresh();               // `mnuF_fresh`
    void openConsoleSettings();   // `mnuH_setSys`
    void openSettingsPage();      // `mnuH_setting`
    // The lists may be as old as a sleep or a network break: the console,
    // where there is one, runs a cycle at once.
    void pollConsoleNow();

    const ServerAddress &serverAddress() const { return m_address; }

    void documentComplete(const QString &address) override;
    void frameComplete(const QString &address) override;
    bool windowComplete(const QString &address) override;
    bool beforeNavigate(const QString &address) override;
    void titleChange(const QString &title) override;
    void consoleMessage(const QString &detail) override;
    WindowRoute newWindow(const QString &address) override;

signals:
    // What the console in the server's main page said at the end of a cycle
    // (or when the agent's state, the connection or the session changed).
    // Only the configured server's documents are heard, as for the titles.
    void consoleSnapshot(const ConsoleSnapshot &snapshot);
    // The main document no longer holds the console that spoke last (another
    // page completed): nobody is known to wait any more.
    void consoleEnded();
    // The agent submitted the login form.
    void loginSubmitted();

private:
    void ShowSettingsPage();
    void SaveServerAddress();
    void showErrorPageMessage();
    void checkLoginPage(const QString &document);
    void failDocumentComplete(const QString &description);
    void failTitleHandling();
    void tellSessionLost();
    void judgeMainPage(const QString &document, bool hasMark, bool hasConsolePlaces);
    void claimIncompleteMainPage(const QString &document);
    void mainPageIncomplete(const QString &document);
    void loseSession();

    Browser &m_wb1;
    SessionHost &m_host;
    Dialogs &m_dialogs;
    ServerAddress m_address;
    RememberedPassword m_passwords;
    // The console found the session gone; the login page is on its way.
    bool m_sessionLost = false;
    // The attention signal runs for that until the agent is back on the main page.
    bool m_sessionLostAttention = false;
    // A message that was no snapshot has been logged; said again after a good one.
    bool m_badSnapshotLogged = false;
    // The login went off: the next page of the server is the main page.
    bool m_mainPageExpected = false;
    // Where the main page was last (lower-cased, without fragment).
    QString m_mainPageAddress;
    // A main page that came incomplete is loaded again from here.
    MainPageRetry m_mainPageRetry;
    QElapsedTimer m_clock;
    QTimer *m_mainPageReload;
    QString m_mainPageReloadAddress;
    // A console has spoken since the main page last completed.
    bool m_consoleHeard = false;
};
