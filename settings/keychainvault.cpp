#include "settings/keychainvault.h"

#include "settings/settingslog.h"

#include <qt6keychain/keychain.h>

namespace {

PasswordVault::Answer answerOf(const QKeychain::Job &job)
{
    PasswordVault::Answer answer;
    switch (job.error()) {
    case QKeychain::NoError:
        answer.outcome = PasswordVault::Outcome::Done;
        break;
    case QKeychain::EntryNotFound:
        answer.outcome = PasswordVault::Outcome::NotFound;
        break;
    default:
        answer.outcome = PasswordVault::Outcome::Unavailable;
        answer.error = job.errorString();
        break;
    }
    return answer;
}

// Jobs belong to the vault, so that none answers after the vault is gone.
template <typename JobType>
JobType *startJob(KeychainVault *vault, const QString &account,
                  std::function<void(JobType &)> prepare, PasswordVault::Callback done,
                  std::function<void(JobType &, PasswordVault::Answer &)> collect = {})
{
    auto *job = new JobType(KeychainVault::serviceName(), vault);
    job->setAutoDelete(true);
    job->setInsecureFallback(false);
    job->setKey(account);
    if (prepare)
        prepare(*job);
    QObject::connect(job, &QKeychain::Job::finished, vault, [job, done, collect] {
        PasswordVault::Answer answer = answerOf(*job);
        if (collect && answer.outcome == PasswordVault::Outcome::Done)
            collect(*job, answer);
        if (done)
            done(answer);
    });
    job->start();
    return job;
}

} // namespace

KeychainVault::KeychainVault(QObject *parent)
    : QObject(parent)
{
}

void KeychainVault::read(const QString &account, Callback done)
{
    startJob<QKeychain::ReadPasswordJob>(this, account, {}, std::move(done),
        [](QKeychain::ReadPasswordJob &job, Answer &answer) { answer.password = job.textData(); });
}

void KeychainVault::write(const QString &account, const QString &password, Callback done)
{
    startJob<QKeychain::WritePasswordJob>(this, account,
        [password](QKeychain::WritePasswordJob &job) { job.setTextData(password); }, std::move(done));
}

void KeychainVault::remove(const QString &account, Callback done)
{
    startJob<QKeychain::DeletePasswordJob>(this, account, {}, std::move(done));
}
