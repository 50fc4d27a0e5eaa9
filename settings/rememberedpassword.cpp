/*
 * Fetches, stores and deletes a login password through a PasswordVault, with the scrambled
 * settings value as the way out when the vault gives no answer. Results come through callbacks,
 * and every vault call goes through ask, which adds the time limit and records the last error for
 * reportKeyringMissing. The password value itself is not written here: keep hands the caller the
 * text to store, and recall gets the stored text from the caller. The one setting touched is the
 * flag for the notice, cleared by keep and set by reportKeyringMissing.
 */
#include "settings/rememberedpassword.h"

#include "settings/scrambler.h"
#include "settings/settingslog.h"
#include "settings/settingsstore.h"

#include <QPointer>
#include <QTimer>

#include <memory>

namespace {
// "1" once the agent has been told that the keyring is missing; cleared when
// a password reaches the keyring again, so that a later loss is told again.
const QString MissingNotedValue = QStringLiteral("KeyringMissingNoted");
}

RememberedPassword::RememberedPassword(PasswordVault &vault, int answerWaitMs)
    : m_vault(vault), m_answerWaitMs(answerWaitMs)
{
}

// Passes `done` the vault's answer or, after m_answerWaitMs, an Unavailable one made here,
// whichever comes first; the flag shared by the copies of `once` drops the other.
void RememberedPassword::ask(const std::function<void(PasswordVault::Callback)> &call, const QString &what,
                             PasswordVault::Callback done)
{
    auto answered = std::make_shared<bool>(false);
    QPointer<QObject> alive(&m_context);
    auto once = [this, alive, answered, what, done](const PasswordVault::Answer &answer) {
        // The QPointer turns null when m_context is destroyed, so a vault answering after that
        // reaches neither `done` nor the members.
        if (*answered || !alive)
            return;
        *answered = true;
        if (answer.outcome == PasswordVault::Outcome::Unavailable) {
            m_lastError = answer.error;
            qCDebug(lcSettings) << "keyring" << what << "failed:" << answer.error;
        }
        done(answer);
    };
    QTimer::singleShot(m_answerWaitMs, &m_context, [once, this] {
        once({PasswordVault::Outcome::Unavailable, QString(),
              QStringLiteral("no answer within %1 ms").arg(m_answerWaitMs)});
    });
    call(once);
}

void RememberedPassword::recall(const QString &account, const QString &scrambled,
                                std::function<void(const Recalled &)> done)
{
    // NotFound and Unavailable both give the unscrambled value, but only Unavailable reports the
    // keyring as missing.
    auto fallBack = [scrambled, done](const PasswordVault::Answer &answer) {
        if (answer.outcome == PasswordVault::Outcome::Done)
            done({answer.password, false});
        else
            done({PW::Unscramble(scrambled), answer.outcome == PasswordVault::Outcome::Unavailable});
    };
    auto readEarlierEntry = [this, account, fallBack] {
        ask([this, account](PasswordVault::Callback earlier) { m_vault.read(QString(), account, earlier); },
            QStringLiteral("read of the earlier entry"), fallBack);
    };
    const QString server = m_server;
    // An empty server is what addresses the earlier entry, so here the first read would be the
    // same as the second.
    if (server.isEmpty()) {
        readEarlierEntry();
        return;
    }
    ask([this, server, account](PasswordVault::Callback answer) { m_vault.read(server, account, answer); },
        QStringLiteral("read"), [fallBack, readEarlierEntry](const PasswordVault::Answer &answer) {
            // Only NotFound leads to the second read; Unavailable goes to the scrambled value at
            // once, so a silent keyring costs one wait (2000 ms by default), not two.
            if (answer.outcome == PasswordVault::Outcome::NotFound)
                readEarlierEntry();
            else
                fallBack(answer);
        });
}

void RememberedPassword::keep(const QString &account, const QString &password,
                              std::function<void(const Kept &)> done)
{
    const QString server = m_server;
    ask([this, server, account, password](PasswordVault::Callback answer) { m_vault.write(server, account, password, answer); },
        QStringLiteral("write"), [password, done](const PasswordVault::Answer &answer) {
            if (answer.outcome == PasswordVault::Outcome::Done) {
                // Reading first spares a settings write at each login while the flag is clear.
                if (APIREG::ReadSettingOrEmpty(APIREG::LoginKey, MissingNotedValue) == QLatin1String("1"))
                    APIREG::WriteSetting(APIREG::LoginKey, MissingNotedValue, QString());
                done({QString(), false});
            } else {
                done({PW::Scramble(password), true});
            }
        });
}

void RememberedPassword::forget(const QString &account)
{
    const QString server = m_server;
    if (!server.isEmpty()) {
        ask([this, server, account](PasswordVault::Callback answer) { m_vault.remove(server, account, answer); },
            QStringLiteral("delete"), [](const PasswordVault::Answer &) {});
    }
    forgetEarlierEntry(account);
}

void RememberedPassword::forgetEarlierEntry(const QString &account)
{
    ask([this, account](PasswordVault::Callback answer) { m_vault.remove(QString(), account, answer); },
        QStringLiteral("delete of the earlier entry"), [](const PasswordVault::Answer &) {});
}

void RememberedPassword::reportKeyringMissing()
{
    if (APIREG::ReadSettingOrEmpty(APIREG::LoginKey, MissingNotedValue) == QLatin1String("1"))
        return;
    APIREG::WriteSetting(APIREG::LoginKey, MissingNotedValue, QStringLiteral("1"));
    qCWarning(lcSettings) << "no system keyring answered (" << m_lastError
                          << "); the remembered password is kept scrambled in" << APIREG::SettingsLocation();
    if (m_missingNotice)
        m_missingNotice();
}
