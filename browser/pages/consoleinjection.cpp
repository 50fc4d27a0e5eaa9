#include "browser/pages/consoleinjection.h"

#include "browser/browser.h"
#include "browser/dombatch.h"
#include "browser/pages/serverpages.h"
#include "browser/resourcetext.h"

#include <QLoggingCategory>

Q_DECLARE_LOGGING_CATEGORY(lcBrowser)

QString ConsoleHeader()
{
    static const QString text = resourceText(QStringLiteral(":/console/console-header.html"));
    return text;
}

QString ConsolePanel()
{
    static const QString text = resourceText(QStringLiteral(":/console/console-panel.html"));
    return text;
}

QString ConsoleScript()
{
    // The list renderer comes first in the same script element: the console
    // draws its lists with it as soon as it starts.
    static const QString text = resourceText(QStringLiteral(":/console/table-renderer.js")) + u'\n'
        + resourceText(QStringLiteral(":/console/console.js"));
    return text;
}

void InjectConsole(Browser &browser, std::function<void(const QString &error)> done)
{
    // The console script travels with the client instead of being fetched
    // from the vendor's site: code downloaded at run time would run unchecked
    // with the agent's session. The appended script element carries the
    // bundled text; everything else about the injection is unchanged, so the
    // script's "checkJS" marker still decides whether a page is injected again.
    DomBatch batch;
    batch.setInnerHtml(ServerPages::ConsoleHeaderSlot, ConsoleHeader())
        .setInnerHtml(ServerPages::ConsolePanelSlot, ConsolePanel())
        .appendScript(ConsoleScript(), QStringLiteral("UTF-8"));
    qCDebug(lcBrowser) << "inject console";
    browser.run(batch, [done](const DomResult &result) {
        if (!done)
            return;
        // A page that went away needs no console; the next one announces itself.
        done(result.pageGone ? QString() : result.error);
    });
}

void PollConsoleNow(Browser &browser)
{
    browser.run(DomBatch().dispatchEvent(QStringLiteral("quva-poll-now")));
}
