/*
 * Fills the login page's form from the stored settings and, on the way back, stores what the agent
 * typed before submitting it. Both directions go through DomBatch steps that the browser runs in
 * the page, with the outcome arriving later in a callback. The two flags, kept as "1" or another
 * text, decide what is filled in and whether the password is stored.
 */
#include "browser/loginassist.h"

#include "browser/browser.h"
#include "settings/scrambler.h"
#include "settings/settingsstore.h"

namespace {

QString readLogin(const QString &name)
{
    return APIREG::ReadSettingOrEmpty(APIREG::LoginKey, name);
}

// Turns the caller's callback into one that takes a DomResult. A page that went away meanwhile is
// reported as an empty error, the same as success; an empty callback is allowed.
auto finish(std::function<void(const QString &)> done)
{
    return [done](const DomResult &result) {
        if (done)
            done(result.pageGone ? QString() : result.error);
    };
}

} // namespace

void FillLoginForm(Browser &browser, std::function<void(const QString &error)> done)
{
    const QString name = readLogin(QStringLiteral("admin"));
    const QString password = readLogin(QStringLiteral("userpassword"));
    const QString nameFlag = readLogin(QStringLiteral("namebox"));
    const QString passwordFlag = readLogin(QStringLiteral("pwbox"));

    DomBatch batch;
    if (nameFlag == QLatin1String("1")) {
        batch.setValue(QStringLiteral("admin"), name)
             .setChecked(QStringLiteral("namebox"), true);
    }
    // A remembered password brings the name with it, so this branch sets the name and its box even
    // when the name flag is not "1". Focus then goes to the passcode, which is not filled in here.
    if (passwordFlag == QLatin1String("1")) {
        batch.setValue(QStringLiteral("admin"), name)
             .setValue(QStringLiteral("userpassword"), PW::Unscramble(password))
             .setChecked(QStringLiteral("namebox"), true)
             .setDisabled(QStringLiteral("namebox"), false)
             .setChecked(QStringLiteral("pwbox"), true)
             .focus(QStringLiteral("passcode"));
    }
    // With neither flag set there is nothing to run, and done is called at once, before this
    // function returns.
    if (batch.steps().isEmpty()) {
        if (done)
            done(QString());
        return;
    }
    browser.run(batch, finish(done));
}

void CaptureLogin(Browser &browser, std::function<void()> notStored,
                  std::function<void(const QString &error)> done)
{
    const DomBatch read = DomBatch().value(QStringLiteral("admin"))
                                    .value(QStringLiteral("userpassword"))
                                    .value(QStringLiteral("namebox"))
                                    .value(QStringLiteral("pwbox"));
    // The browser is captured by reference and used again for the submit, so it must still exist
    // when the result arrives.
    browser.run(read, [&browser, notStored, done](const DomResult &result) {
        if (!result.ok()) {
            finish(done)(result);
            return;
        }
        // The indexes follow the order of the value steps above; a step added or moved there
        // shifts them.
        const QString name = result.text(0);
        const QString password = result.text(1);
        QString nameFlag = result.text(2);
        QString passwordFlag = result.text(3);
        if (nameFlag.isEmpty())
            nameFlag = QStringLiteral("0");
        if (passwordFlag.isEmpty())
            passwordFlag = QStringLiteral("0");

        // The &= operator does not short-circuit, so the remaining settings are written even after
        // one write fails. A failure is told through notStored, but the form is submitted all the
        // same.
        bool stored = APIREG::WriteSetting(APIREG::LoginKey, QStringLiteral("PWBox"), passwordFlag);
        stored &= APIREG::WriteSetting(APIREG::LoginKey, QStringLiteral("NameBox"), nameFlag);
        stored &= APIREG::WriteSetting(APIREG::LoginKey, QStringLiteral("admin"), name);
        // Only a remembered password is kept; nothing reads it otherwise.
        stored &= APIREG::WriteSetting(APIREG::LoginKey, QStringLiteral("UserPassword"),
                                       passwordFlag == QLatin1String("1") ? PW::Scramble(password) : QString());
        if (!stored && notStored)
            notStored();

        browser.run(DomBatch().submit(QStringLiteral("form1")), finish(done));
    });
}
