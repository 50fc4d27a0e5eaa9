#pragma once

#include "settings/passwordvault.h"

#include <QObject>
#include <QString>

#include <functional>

// Where the agent's remembered password lives: in the desktop's keyring when
// one answers, the settings value "UserPassword" then holding "". Where none
// answers the password is kept scrambled in "UserPassword" as before, and the
// agent is told once. Every keyring call is bounded: a keyring that never
// answers (waiting for an unlock nobody gives) counts as missing, so that the
// login page is never held up by it.
class RememberedPassword
{
public:
    static constexpr int DefaultAnswerWaitMs = 2000;

    explicit RememberedPassword(PasswordVault &vault, int answerWaitMs = DefaultAnswerWaitMs);

    // The server (scheme, host and port) whose entries are read and written:
    // a password is only ever given back for the server it was kept for.
    void setServer(const QString &server) { m_server = server; }
    QString server() const { return m_server; }

    struct Recalled
    {
        QString password;
        bool keyringMissing = false;
    };
    // The password to fill in for `account`: the keyring's entry for the
    // server; without one, an earlier version's entry of that login name
    // (kept without a server: it came from the server the settings name, the
    // only one it is ever read for); without that, `scrambled` unscrambled (a
    // value left by an earlier version, or kept there because no keyring
    // answered at the last login).
    void recall(const QString &account, const QString &scrambled, std::function<void(const Recalled &)> done);

    struct Kept
    {
        QString userPasswordValue;  // what "UserPassword" is to hold now
        bool keyringMissing = false;
    };
    // Puts the password into the keyring. Once it is there "UserPassword" is
    // to hold "", which also clears a value of an earlier version; else the
    // scrambled form.
    void keep(const QString &account, const QString &password, std::function<void(const Kept &)> done);

    // Deletes the keyring's entry of `account` for the server, and an earlier
    // version's entry of that name; nothing waits for it.
    void forget(const QString &account);
    // Deletes only the earlier version's entry of `account`, once the server's
    // own entry has taken its place.
    void forgetEarlierEntry(const QString &account);

    // Runs `notice` when the keyring is found missing for the first time since
    // it last took a password (remembered in the settings store across runs),
    // after logging it. Called by the login assistance once the page is done.
    void reportKeyringMissing();
    void setMissingNotice(std::function<void()> notice) { m_missingNotice = std::move(notice); }

private:
    void ask(const std::function<void(PasswordVault::Callback)> &call, const QString &what,
             PasswordVault::Callback done);

    PasswordVault &m_vault;
    int m_answerWaitMs;
    std::function<void()> m_missingNotice;
    QString m_server;
    QString m_lastError;
    // Context of the bounding timers and guard of late answers.
    QObject m_context;
};
