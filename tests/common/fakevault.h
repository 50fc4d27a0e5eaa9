#pragma once

// A keyring for logic tests: entries in memory, a log of every call, answers
// from the event loop; `available = false` answers as a desktop without a
// Secret Service, `silent = true` never answers (a keyring waiting for an
// unlock).

#include "settings/passwordvault.h"

#include <QMap>
#include <QStringList>
#include <QTimer>

#include <functional>
#include <memory>

class FakeVault : public PasswordVault
{
public:
    // Keyed by entryName(): "account@server", or the bare login name for an
    // entry of an earlier version (no server).
    QMap<QString, QString> entries;
    QStringList calls;  // "read a@s", "write a@s", "remove a" (by entryName())
    bool available = true;
    bool silent = false;
    // Runs at every moment a kill could part: as a call arrives, once it has
    // changed the entries, and as its answer is delivered.
    std::function<void()> atEveryMoment;

    // Answers given but not yet handled, with whatever their handler did
    // (a silent keyring's unanswered calls are not counted: they never end).
    int unanswered() const { return *m_unanswered; }

    static QString entryName(const QString &server, const QString &account)
    {
        return server.isEmpty() ? account : account + QLatin1Char('@') + server;
    }

    void read(const QString &server, const QString &account, Callback done) override
    {
        const QString name = arrive(QStringLiteral("read "), server, account);
        Answer answer = availability();
        if (answer.outcome == Outcome::Done) {
            if (entries.contains(name))
                answer.password = entries.value(name);
            else
                answer.outcome = Outcome::NotFound;
        }
        deliver(answer, done);
    }

    void write(const QString &server, const QString &account, const QString &password, Callback done) override
    {
        const QString name = arrive(QStringLiteral("write "), server, account);
        const Answer answer = availability();
        if (answer.outcome == Outcome::Done)
            entries.insert(name, password);
        deliver(answer, done);
    }

    void remove(const QString &server, const QString &account, Callback done) override
    {
        const QString name = arrive(QStringLiteral("remove "), server, account);
        Answer answer = availability();
        if (answer.outcome == Outcome::Done && entries.remove(name) == 0)
            answer.outcome = Outcome::NotFound;
        deliver(answer, done);
    }

private:
    QString arrive(const QString &op, const QString &server, const QString &account)
    {
        const QString name = entryName(server, account);
        calls << op + name;
        moment();
        return name;
    }

    void moment()
    {
        if (atEveryMoment)
            atEveryMoment();
    }

    Answer availability() const
    {
        if (available)
            return {Outcome::Done, QString(), QString()};
        return {Outcome::Unavailable, QString(), QStringLiteral("The name org.freedesktop.secrets was not provided")};
    }

    void deliver(const Answer &answer, const Callback &done)
    {
        moment();
        if (silent)
            return;
        ++*m_unanswered;
        // The hook as it stands now: the vault may be gone by the answer.
        QTimer::singleShot(0, [hook = atEveryMoment, answer, done, unanswered = m_unanswered] {
            if (hook)
                hook();
            if (done)
                done(answer);
            --*unanswered;
        });
    }

    // Shared with the answers on their way, which may outlive the fake.
    std::shared_ptr<int> m_unanswered = std::make_shared<int>(0);
};
