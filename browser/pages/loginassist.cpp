#include "browser/pages/loginassist.h"

#include "browser/browser.h"
#include "browser/pages/serverpages.h"
#include "settings/rememberedpassword.h"
#include "settings/settingsstore.h"

namespace {

QString readLogin(const QString &name)
{
    return APIREG::ReadSettingOrEmpty(APIREG::LoginKey, name);
}

auto finish(std::function<void(const QString &)> done)
{
    return [done](const DomResult &result) {
        if (done)
            done(result.pageGone ? QString() : result.error);
    };
}

} // namespace

void FillLoginForm(Browser &browser, RememberedPassword &passwords, const QString &document,
                   std::function<void(const QString &error)> done)
{
    const QString name = readLogin(QStringLiteral("admin"));
    const QString scrambled = readLogin(QStringLiteral("userpassword"));
    const QString nameFlag = readLogin(QStringLiteral("namebox"));
    const QString passwordFlag = readLogin(QStringLiteral("pwbox"));

    auto fill = [&browser, &passwords, document, name, nameFlag, passwordFlag, done](const RememberedPassword::Recalled &recalled) {
        const bool fillName = nameFlag == QLatin1String("1");
        const bool fillPassword = passwordFlag == QLatin1String("1");
        if (!fillName && !fillPassword) {
            // Nothing to fill: the caret waits in the name field, where the
            // agent types first.
            browser.run(DomBatch().inDocument(document).focus(ServerPages::LoginNameField), finish(done));
            return;
        }
        DomBatch batch;
        batch.inDocument(document);
        if (fillName) {
            batch.setValue(ServerPages::LoginNameField, name)
                 .setChecked(ServerPages::RememberNameBox, true);
            // The caret leaves the filled name for the empty password, where
            // the agent types next (and never types his password into the name).
            if (!fillPassword && !name.isEmpty())
                batch.focus(ServerPages::PasswordField);
        }
        if (fillPassword) {
            batch.setValue(ServerPages::LoginNameField, name)
                 .setValue(ServerPages::PasswordField, recalled.password)
                 .setChecked(ServerPages::RememberNameBox, true)
                 .setDisabled(ServerPages::RememberNameBox, false)
                 .setChecked(ServerPages::RememberPasswordBox, true)
                 .focus(ServerPages::FocusAfterFill);
        }
        const bool keyringMissing = recalled.keyringMissing;
        browser.run(batch, [&passwords, keyringMissing, done](const DomResult &result) {
            finish(done)(result);
            // Told only once the page is filled: the notice never holds it up.
            if (keyringMissing && (result.ok() || result.pageGone))
                passwords.reportKeyringMissing();
        });
    };
    // Only a ticked password box asks the keyring: nothing else fills from it.
    if (passwordFlag == QLatin1String("1"))
        passwords.recall(name, scrambled, fill);
    else
        fill({});
}

void CaptureLogin(Browser &browser, RememberedPassword &passwords, const QString &document,
                  std::function<void()> notStored, std::function<void(const QString &error)> done)
{
    const DomBatch read = DomBatch().inDocument(document)
                                    .value(ServerPages::LoginNameField)
                                    .value(ServerPages::PasswordField)
                                    .value(ServerPages::RememberNameBox)
                                    .value(ServerPages::RememberPasswordBox);
    browser.run(read, [&browser, &passwords, document, notStored, done](const DomResult &result) {
        if (!result.ok()) {
            finish(done)(result);
            return;
        }
        // The values follow the document's step.
        const QString name = result.text(1);
        const QString password = result.text(2);
        QString nameFlag = result.text(3);
        QString passwordFlag = result.text(4);
        if (nameFlag.isEmpty())
            nameFlag = QStringLiteral("0");
        if (passwordFlag.isEmpty())
            passwordFlag = QStringLiteral("0");
        const bool remember = passwordFlag == QLatin1String("1");
        const QString previousName = readLogin(QStringLiteral("admin"));

        auto storeAndSubmit = [&browser, &passwords, document, notStored, done, name, nameFlag, passwordFlag,
                               previousName, remember](const RememberedPassword::Kept &kept) {
            const bool stored = APIREG::WriteSettings(APIREG::LoginKey, {
                {QStringLiteral("PWBox"), passwordFlag},
                {QStringLiteral("NameBox"), nameFlag},
                {QStringLiteral("admin"), name},
                {QStringLiteral("UserPassword"), kept.userPasswordValue},
            });
            // Only what the settings no longer point at goes: the store
            // remembers one login, and an entry of the name it held before
            // would otherwise stay behind, unreachable.
            if (stored) {
                if (!previousName.isEmpty() && previousName != name)
                    passwords.forget(previousName);
                if (!remember)
                    passwords.forget(name);
                else if (!kept.keyringMissing)
                    passwords.forgetEarlierEntry(name);
            } else if (notStored) {
                notStored();
            }
            const bool keyringMissing = kept.keyringMissing;
            browser.run(DomBatch().inDocument(document).submit(ServerPages::LoginForm),
                        [&passwords, keyringMissing, done](const DomResult &r) {
                finish(done)(r);
                // Told once the login is under way: the notice never holds it up.
                if (keyringMissing && (r.ok() || r.pageGone))
                    passwords.reportKeyringMissing();
            });
        };
        // Only a remembered password is kept; nothing reads it otherwise, and
        // "" clears a value an earlier version left.
        if (remember)
            passwords.keep(name, password, storeAndSubmit);
        else
            storeAndSubmit({});
    });
}
