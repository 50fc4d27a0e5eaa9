#pragma once

#include <QString>

#include <functional>

// The desktop's secret store as the client uses it: one password per server
// and login name, under a service name of the client's own. `server` is the
// server's address (scheme, host and port); an empty one names an entry of an
// earlier version, kept for the login name alone. Every call answers once,
// later, from the event loop; an answer may never come (a keyring waiting for
// an unlock that nobody gives), so callers bound their wait.
class PasswordVault
{
public:
    enum class Outcome {
        Done,         // read: the password is in `password`; write, remove: done
        NotFound,     // no entry for that login name
        Unavailable,  // no store answered: no session bus, no service, locked, refused
    };
    struct Answer
    {
        Outcome outcome = Outcome::Unavailable;
        QString password;
        QString error;  // the store's own words, for the log
    };
    using Callback = std::function<void(const Answer &)>;

    virtual ~PasswordVault() = default;
    virtual void read(const QString &server, const QString &account, Callback done) = 0;
    virtual void write(const QString &server, const QString &account, const QString &password, Callback done) = 0;
    virtual void remove(const QString &server, const QString &account, Callback done) = 0;
};
