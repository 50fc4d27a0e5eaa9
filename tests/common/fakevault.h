#pragma once

// A keyring for logic tests: entries in memory, a log of every call, answers
// from the event loop; `available = false` answers as a desktop without a
// Secret Service, `silent = true` never answers (a keyring waiting for an
// unlock).

#include "settings/passwordvault.h"

#include <QMap>
#include <QStringList>
#include <QTimer>

#include <memory>

class FakeVault : public PasswordVault
{
public:
    QMap<QString, QString> entries;
    QStringList calls;  // "read a", "write a", "remove a"
    bool available = true;
    bool silent = false;

    // Answers given but not yet handled, with whatever their handler did
    // (a silent keyring's unanswered calls are not counted: they never end).
    int unanswered() const { return *m_unanswered; }

    void read(const QString &account, Callback done) override
    {
        calls << QStringLiteral("read ") + account;
        Answer answer = availability();
        if (answer.outcome == Outcome::Done) {
            if (entries.contains(account))
                answer.password = entries.value(account);
            else
                answer.outcome = Outcome::NotFound;
        }
        deliver(answer, done);
    }

    void write(const QString &account, const QString &password, Callback done) override
    {
        calls << QStringLiteral("write ") + account;
        const Answer answer = availability();
        if (answer.outcome == Outcome::Done)
            entries.insert(account, password);
        deliver(answer, done);
    }

    void remove(const QString &account, Callback done) override
    {
        calls << QStringLiteral("remove ") + account;
        Answer answer = availability();
        if (answer.outcome == Outcome::Done && entries.remove(account) == 0)
            answer.outcome = Outcome::NotFound;
        deliver(answer, done);
    }

private:
    Answer availability() const
    {
        if (available)
            return {Outcome::Done, QString(), QString()};
        return {Outcome::Unavailable, QString(), QStringLiteral("The name org.freedesktop.secrets was not provided")};
    }

    void deliver(const Answer &answer, const Callback &done)
    {
        if (silent)
            return;
        ++*m_unanswered;
        QTimer::singleShot(0, [answer, done, unanswered = m_unanswered] {
            if (done)
                done(answer);
            --*unanswered;
        });
    }

    // Shared with the answers on their way, which may outlive the fake.
    std::shared_ptr<int> m_unanswered = std::make_shared<int>(0);
};
