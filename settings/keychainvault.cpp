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

// A job is not the vault's child: the keyring answers a job it has started
// whatever happens meanwhile, and QtKeychain would then finish a job deleted
// with the vault. The job deletes itself once finished; its answer reaches
// the vault only while the vault is there.
template <typename JobType>
JobType *startJob(KeychainVault *vault, const QString &server, const QString &account,
                  std::function<void(JobType &)> prepare, PasswordVault::Callback done,
                  std::function<void(JobType &, PasswordVault::Answer &)> collect = {})
{
    auto *job = new JobType(KeychainVault::serviceFor(server));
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

void KeychainVault::read(const QString &server, const QString &account, Callback done)
{
    startJob<QKeychain::ReadPasswordJob>(this, server, account, {}, std::move(done),
        [](QKeychain::ReadPasswordJob &job, Answer &answer) { answer.password = job.textData(); });
}

void KeychainVault::write(const QString &server, const QString &account, const QString &password, Callback done)
{
    startJob<QKeychain::WritePasswordJob>(this, server, account,
        [password](QKeychain::WritePasswordJob &job) { job.setTextData(password); }, std::move(done));
}

void KeychainVault::remove(const QString &server, const QString &account, Callback done)
{
    startJob<QKeychain::DeletePasswordJob>(this, server, account, {}, std::move(done));
}
