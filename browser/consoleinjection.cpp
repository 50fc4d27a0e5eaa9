#include "browser/consoleinjection.h"

#include "browser/browser.h"

void InjectConsole(Browser &browser, std::function<void(const QString &error)> done)
{
    // Placeholder until the console resources land.
    Q_UNUSED(browser);
    if (done)
        done(QString());
}
